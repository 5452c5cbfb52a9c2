/*
 * Two widgets for onboarding and crash-report screens. The first is a heading that leaves its
 * drawing to a LetterpressText child sized to fill it. The second is an overlay that paints a
 * snapshot over new content while a clock-driven value falls from 1 to 0, then hides and drops the
 * snapshot once the value comes to rest.
 */
#include "windows/common/ScreenParts.h"

#include "design/LetterpressText.h"

#include <QPainter>

namespace velmo::windows {

ScreenTitle::ScreenTitle(design::Kit& kit, QString title, QWidget* parent, double px)
    : KitWidget(kit, parent), title_(std::move(title)),
      text_(new design::LetterpressText(kit, title_,
                                        design::FaceSize::fraunces(px, design::Weight::regular),
                                        std::nullopt, this)) {}

QSize ScreenTitle::sizeHint() const {
    return text_->sizeHint();
}

void ScreenTitle::resizeEvent(QResizeEvent*) {
    // The child always covers this widget's whole rect, so its size follows the layout.
    text_->setGeometry(rect());
}

CrossFade::CrossFade(design::Kit& kit, QWidget* parent)
    : KitWidget(kit, parent), fade_(kit.clock, 0) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    // Each change of the value lands here: while the value moves the overlay repaints, and once it
    // stops the overlay cleans up.
    fade_.setOnChange([this] {
        if (!fade_.animating()) {
            // At rest: nothing is left to show, and nothing repaints.
            hide();
            before_ = QImage();
            return;
        }
        update();
    });
}

void CrossFade::start(QImage before, const design::Animation& animation) {
    fade_.set(1); // a jump: it clears what an earlier fade left
    before_ = std::move(before);
    fade_.animate(0, animation);
    show();
    // Raising puts the overlay above its siblings, so the snapshot covers the new content.
    raise();
    update();
}

void CrossFade::paintEvent(QPaintEvent*) {
    if (before_.isNull()) {
        return;
    }
    QPainter p(this);
    // The value is clamped, so a value carried past 0 or 1 still gives a valid opacity.
    p.setOpacity(std::clamp(fade_.value(), 0.0, 1.0));
    p.drawImage(QRectF(rect()), before_);
}

} // namespace velmo::windows
