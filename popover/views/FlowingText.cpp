/*
 * Lays children out in centred rows: breakRows groups child indices greedily into rows, arrange
 * turns rows into a total size and one frame per child, and FlowingTextLayout feeds it each
 * child's size hint minus its bleed, then places each widget at its frame with the bleed added
 * back. sizeHint arranges with no width limit, so everything sits on one row; heightForWidth and
 * setGeometry arrange within the given width, so the height they report matches the placement.
 */
#include "popover/views/FlowingText.h"

#include "design/Kit.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace velmo::popover {

namespace flowing {

namespace {

// One row: indices into the sizes, its width with gaps between children, and the height of its
// tallest child.
struct Row {
    std::vector<std::size_t> children;
    double width = 0;
    double height = 0;
};

std::vector<Row> breakRows(const std::vector<QSizeF>& sizes, std::optional<double> width,
                           double spacing) {
    // Starts with one empty row so rows.back() is always valid.
    std::vector<Row> rows(1);
    double x = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double w = sizes[i].width();
        // The gap is left out of the test: with width 100, spacing 4, x 60 and a child 40 wide, 60
        // + 40 is not over 100, so the child stays and the row measures 104.
        if (x > 0 && width && x + w > *width) {
            rows.emplace_back();
            // A new row starts with the child itself, so a child wider than the width sits alone
            // on its row.
            x = w;
        } else {
            x += (x > 0 ? spacing : 0) + w;
        }
        rows.back().children.push_back(i);
    }
    for (Row& row : rows) {
        for (std::size_t k = 0; k < row.children.size(); ++k) {
            const QSizeF& s = sizes[row.children[k]];
            row.width += s.width() + (k > 0 ? spacing : 0);
            row.height = std::max(row.height, s.height());
        }
    }
    return rows;
}

} // namespace

Arrangement arrange(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing,
                    double lineSpacing) {
    // Frames are sized up front so frames[i] always matches sizes[i], even when empty.
    Arrangement result{QSizeF(0, 0), std::vector<QRectF>(sizes.size())};
    if (sizes.empty()) {
        return result;
    }
    const std::vector<Row> rows = breakRows(sizes, width, spacing);
    double widest = 0;
    double height = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        widest = std::max(widest, rows[r].width);
        height += rows[r].height + (r > 0 ? lineSpacing : 0);
    }
    // Rows of 80 and 120 in a width of 100 report a width of 100 while the second row still spans
    // 120.
    result.size = {width ? std::min(widest, *width) : widest, height};

    const double bounds = width ? *width : widest;
    double top = 0;
    for (const Row& row : rows) {
        // A row wider than the bounds gets a negative x: 120 in 100 starts at −10 and overflows 10
        // on each side.
        double x = (bounds - row.width) / 2;
        for (const std::size_t i : row.children) {
            const QSizeF& s = sizes[i];
            // A child 14 high in a row 20 high sits 3 below the row's top.
            result.frames[i] = QRectF(QPointF(x, top + (row.height - s.height()) / 2), s);
            x += s.width() + spacing;
        }
        top += row.height + lineSpacing;
    }
    return result;
}

} // namespace flowing

namespace {

// A kit view is laid out by its frame; what it paints around the frame is its own affair.
QMargins bleedOf(const QLayoutItem* item) {
    // Spacer items have no widget and other widgets are not kit views; both get no bleed.
    const auto* view = dynamic_cast<const design::KitWidget*>(item->widget());
    return view ? view->bleed() : QMargins();
}

} // namespace

FlowingTextLayout::FlowingTextLayout(double spacing, double lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowingTextLayout::~FlowingTextLayout() {
    for (QLayoutItem* item : items_) {
        delete item; // the layout owns its items (not their widgets)
    }
}

void FlowingTextLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

QLayoutItem* FlowingTextLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowingTextLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    // The item is removed but not deleted; the caller owns it from here.
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<QSizeF> FlowingTextLayout::childSizes() const {
    std::vector<QSizeF> sizes;
    sizes.reserve(items_.size());
    for (const QLayoutItem* item : items_) {
        // A kit view's size hint includes its bleed; shrinking by it leaves the frame that the
        // rows are built from.
        sizes.emplace_back(item->sizeHint().shrunkBy(bleedOf(item)));
    }
    return sizes;
}

flowing::Arrangement FlowingTextLayout::arrangement(std::optional<double> width) const {
    return flowing::arrange(childSizes(), width, spacing_, lineSpacing_);
}

QSize FlowingTextLayout::sizeHint() const {
    const QSizeF s = arrangement(std::nullopt).size;
    return QSize(static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height())))
        .grownBy(contentsMargins());
}

QSize FlowingTextLayout::minimumSize() const {
    // Children overflow rather than shrink, so any width will do: the owner decides.
    const QMargins m = contentsMargins();
    // Only the margins, so the owner alone decides how narrow the sentence may get.
    return {m.left() + m.right(), m.top() + m.bottom()};
}

int FlowingTextLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // A width below the margins becomes 0; then every child after the first breaks, one per row.
    const double inner = std::max(0, width - m.left() - m.right());
    return static_cast<int>(std::ceil(arrangement(inner).size.height())) + m.top() + m.bottom();
}

void FlowingTextLayout::setGeometry(const QRect& rect) {
    // The base call records the rect before children are placed.
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const flowing::Arrangement a = arrangement(inner.width());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const QRectF f = a.frames[i].translated(inner.topLeft());
        const QRect frame(
            static_cast<int>(std::lround(f.x())), static_cast<int>(std::lround(f.y())),
            static_cast<int>(std::lround(f.width())), static_cast<int>(std::lround(f.height())));
        // The bleed goes back on so a kit view's frame lands exactly on the arranged frame.
        const QRect geometry = frame.marginsAdded(bleedOf(items_[i]));
        if (QWidget* w = items_[i]->widget()) {
            w->setGeometry(geometry); // exactly there: the item would align it within its size
        } else {
            // Items without a widget, such as spacers, are placed through the item itself.
            items_[i]->setGeometry(geometry);
        }
    }
}

} // namespace velmo::popover
