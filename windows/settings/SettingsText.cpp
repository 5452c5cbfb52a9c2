/*
 * Provides two kinds of settings text. `SettingsHeading` wraps a `LetterpressText` child that does
 * all the drawing, while the heading itself carries the size hint and the heading role.
 * `SettingsSectionTitle` paints its own uppercased, letter-spaced text and sizes itself from the
 * same font and text.
 */
#include "windows/settings/SettingsText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace velmo::windows {

using design::Color;
using design::VelmoTheme;

// `content` is copied into `content_` before it is moved into the child, so `content_` must be
// initialised before `text_`, or the heading's accessible name would be empty.
SettingsHeading::SettingsHeading(design::Kit& kit, QString content, design::FaceSize font,
                                 QWidget* parent)
    : KitWidget(kit, parent), content_(content),
      text_(new design::LetterpressText(kit, std::move(content), std::move(font), std::nullopt,
                                        this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Gives the child a size before the first resize event arrives.
    text_->resize(text_->sizeHint());
}

QSize SettingsHeading::sizeHint() const {
    return text_->sizeHint();
}

void SettingsHeading::resizeEvent(QResizeEvent*) {
    // The child is never narrower than its own hint, so text wider than the heading runs past its
    // right edge instead of being squeezed.
    text_->setGeometry(0, 0, std::max(width(), text_->sizeHint().width()), height());
}

SettingsSectionTitle::SettingsSectionTitle(design::Kit& kit, QString title, QWidget* parent)
    : KitWidget(kit, parent), title_(std::move(title)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

Color SettingsSectionTitle::color() const {
    return isDark() ? Color::white(0.42) : VelmoTheme::inkFaint;
}

QFont SettingsSectionTitle::font() const {
    // 10-point regular type with 2.2 points of absolute tracking between letters.
    QFont f = geist(10, design::Weight::regular);
    f.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return f;
}

QSize SettingsSectionTitle::sizeHint() const {
    const QFontMetricsF fm(font());
    // Measures the uppercased text in the tracked font, so the hint matches what `paintEvent`
    // draws, plus the 4-point leading padding.
    return {static_cast<int>(std::ceil(kLeadingPadding + fm.horizontalAdvance(shownText()))),
            static_cast<int>(std::ceil(fm.height()))};
}

void SettingsSectionTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(color().toQColor());
    // Indented by the same leading padding the size hint includes, and centred vertically.
    p.drawText(QRectF(rect()).adjusted(kLeadingPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               shownText());
}

} // namespace velmo::windows
