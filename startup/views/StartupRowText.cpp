/*
 * Lays out and paints the text block of one startup row: a title line holding the elided name
 * followed by tags, the wrapped description, and a meta line child below it. The title line is as
 * tall as the name font or its tallest tag, and heightForWidth, layoutChildren and paintEvent all
 * stack the same pieces with the same gaps, so the measured height and the drawn layout agree. The
 * description paragraph is built lazily and dropped whenever the item or the look changes, and the
 * tags are recreated from the item's flags on each item change.
 */
#include "startup/views/StartupRowText.h"

#include "startup/views/StartupRowTexts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace velmo::startup {

using design::Color;
using design::VelmoTheme;
using design::Weight;

namespace {
// Font size and line spacing of the description paragraph.
constexpr double kDescriptionPx = 11.5;
constexpr double kDescriptionSpacing = 1.5;
} // namespace

StartupRowText::StartupRowText(design::Kit& kit, StartupItem item, QWidget* parent)
    : KitWidget(kit, parent), item_(std::move(item)), meta_(new MetaLine(kit, item_, this)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Tags exist from construction, so the first height query already counts their size.
    rebuildTags();
}

// Equal items return early; otherwise the cached paragraph is dropped so the next description()
// call builds it from the new text.
void StartupRowText::setItem(StartupItem item) {
    if (item == item_) {
        return;
    }
    item_ = std::move(item);
    description_.reset();
    meta_->setItem(item_);
    rebuildTags();
    updateGeometry();
    update();
}

// The cached paragraph's colour depends on isDark, so a look change must discard it.
void StartupRowText::lookChanged() {
    description_.reset();
    update();
}

// The summary is taken against the scheduler's current wall time at each call.
QString StartupRowText::accessibleName() const {
    return accessibilitySummary(item_, kit().clock.scheduler().wallNow());
}

Color StartupRowText::titleColor() const {
    if (item_.isLeftover) {
        return isDark() ? Color::white(0.55) : VelmoTheme::inkMuted;
    }
    return VelmoTheme::primaryInk(isDark());
}

std::vector<const CapsuleTag*> StartupRowText::tags() const {
    return {tags_.begin(), tags_.end()};
}

// Old tags are deleted before new ones are made; a leftover shows only its badge, never the new or
// disabled tags, and other items show new before disabled. Each tag is shown explicitly and then
// positioned by layoutChildren.
void StartupRowText::rebuildTags() {
    for (auto* tag : tags_) {
        delete tag;
    }
    tags_.clear();
    if (item_.isLeftover) {
        tags_.push_back(new LeftoverBadge(kit(), this));
    } else {
        if (item_.isNewSinceLastVisit) {
            tags_.push_back(new NewBadge(kit(), this));
        }
        if (!item_.isEnabled) {
            tags_.push_back(new DisabledTag(kit(), this));
        }
    }
    for (auto* tag : tags_) {
        tag->show();
    }
    layoutChildren();
}

// A const accessor that fills the cache on first use; the colour is read from isDark at that
// moment.
const Paragraph& StartupRowText::description() const {
    if (!description_) {
        description_ = std::make_unique<Paragraph>(
            std::vector<TextRun>{{QString::fromStdString(item_.description),
                                  geist(kDescriptionPx, Weight::regular),
                                  isDark() ? Color::white(0.58) : VelmoTheme::inkMuted}},
            kDescriptionSpacing);
    }
    return *description_;
}

int StartupRowText::descriptionLineCount() const {
    return description().lineCount(width());
}

// A tag taller than the name font makes the whole title line taller, which moves the description
// and meta line down.
double StartupRowText::titleLineHeight() const {
    double h = QFontMetricsF(geist(kNamePx, Weight::regular)).height();
    for (const auto* tag : tags_) {
        h = std::max(h, static_cast<double>(tag->height()));
    }
    return h;
}

int StartupRowText::heightForWidth(int width) const {
    const double h = titleLineHeight() + kLineGap + description().height(width) + kLineGap +
                     kMetaTop + meta_->lineHeight();
    return static_cast<int>(std::ceil(h));
}

// The room for the name is the width minus, for each tag, kTagGap plus its width; for example, at
// width 200 with tags of 40 and 50, the name gets 200 − 90 − 2·kTagGap, clamped at zero and elided
// on the right.
QString StartupRowText::shownName() const {
    // A name too long for the line gives way to its tags.
    double tagsW = 0;
    for (const auto* tag : tags_) {
        tagsW += kTagGap + tag->width();
    }
    const QFontMetricsF fm(geist(kNamePx, Weight::regular));
    return fm.elidedText(QString::fromStdString(item_.displayName), Qt::ElideRight,
                         std::max(0.0, width() - tagsW));
}

// Tags start where the shown, possibly elided, name ends, each after kTagGap, and are centred
// vertically on the title line.
void StartupRowText::layoutChildren() {
    const QFontMetricsF fm(geist(kNamePx, Weight::regular));
    const double lineH = titleLineHeight();
    double x = fm.horizontalAdvance(shownName());
    for (auto* tag : tags_) {
        x += kTagGap;
        tag->move(static_cast<int>(std::round(x)),
                  static_cast<int>(std::round((lineH - tag->height()) / 2)));
        x += tag->width();
    }
    // The same sum as heightForWidth, so the meta line sits on the last line of the reported
    // height.
    const double metaTop = lineH + kLineGap + description().height(width()) + kLineGap + kMetaTop;
    meta_->setGeometry(0, static_cast<int>(std::round(metaTop)), width(), meta_->lineHeight());
}

void StartupRowText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont nameFont = geist(kNamePx, Weight::regular);
    const QFontMetricsF fm(nameFont);
    const QString name = shownName();
    const double nameW = fm.horizontalAdvance(name);
    const double lineH = titleLineHeight();
    const QRectF nameRect(0, (lineH - fm.height()) / 2, nameW + 1, fm.height());
    const Color title = titleColor();
    p.setFont(nameFont);
    p.setPen(title.toQColor());
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (item_.isLeftover) {
        // The strike is fainter than the letters it crosses.
        const double y = nameRect.top() + fm.ascent() - fm.strikeOutPos();
        p.setPen(QPen(title.faded(0.4).toQColor(), std::max(1.0, fm.lineWidth())));
        p.drawLine(QPointF(0, y), QPointF(nameW, y));
    }
    // The description starts below the title line and one kLineGap.
    description().draw(p, QRectF(0, lineH + kLineGap, width(), height()));
}

} // namespace velmo::startup
