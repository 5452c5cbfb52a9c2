/*
 * A vertical layout that stacks its non-empty items at the full content width and lets KitWidgets
 * reach past the column by their bleed, for example to leave room for shadows. arrange does both
 * the measuring and the placing: heightForWidth calls it without applying anything, and
 * setGeometry calls it and applies the result. Bleed widens each item and shifts it up and left,
 * but it is left out of the vertical step, so the visible frames sit exactly spacing apart.
 */
#include "windows/settings/SettingsColumnLayout.h"

#include "design/Kit.h"

#include <QWidget>
#include <algorithm>

namespace velmo::windows {

namespace {

QMargins bleedOf(const QLayoutItem& item) {
    // Items that are not KitWidgets have no bleed.
    if (const auto* view = dynamic_cast<const design::KitWidget*>(item.widget())) {
        return view->bleed();
    }
    return {};
}

} // namespace

SettingsColumnLayout::SettingsColumnLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

SettingsColumnLayout::~SettingsColumnLayout() {
    // Deletes only the layout items; the widgets are not deleted here.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void SettingsColumnLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* SettingsColumnLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* SettingsColumnLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize SettingsColumnLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    int width = 0;
    for (const QLayoutItem* item : items_) {
        const QMargins bleed = bleedOf(*item);
        // Bleed is subtracted so that shadow room does not widen the column's hint.
        width = std::max(width, item->sizeHint().width() - bleed.left() - bleed.right());
    }
    width += m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize SettingsColumnLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    // The minimum width is just the margins, so items may be squeezed to any width.
    return {m.left() + m.right(), heightForWidth(m.left() + m.right())};
}

int SettingsColumnLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

void SettingsColumnLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int SettingsColumnLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const int frameWidth = std::max(0, rect.width() - m.left() - m.right());
    int y = m.top();
    bool first = true;
    for (QLayoutItem* item : items_) {
        // Empty items, such as hidden widgets, take no space and add no spacing.
        if (item->isEmpty()) {
            continue;
        }
        if (!first) {
            y += spacing();
        }
        first = false;
        const QMargins bleed = bleedOf(*item);
        // For example, a 400 px frame with 10 px bleed on each side gives a 420 px item, placed 10
        // px left of the margin.
        const int width = frameWidth + bleed.left() + bleed.right();
        const int height =
            item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        if (apply) {
            const QRect geometry(rect.x() + m.left() - bleed.left(), rect.y() + y - bleed.top(),
                                 width, height);
            // A widget is placed directly: its layout item would keep it inside the parent's
            // left edge and cut a card's shadow room there.
            if (QWidget* w = item->widget()) {
                w->setGeometry(geometry);
            } else {
                item->setGeometry(geometry);
            }
        }
        // For example, a 120 px item with 10 px bleed above and below advances y by 100, so the
        // next item's spacing is measured from its frame.
        y += std::max(0, height - bleed.top() - bleed.bottom());
    }
    return y + m.bottom();
}

} // namespace velmo::windows
