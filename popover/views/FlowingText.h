#pragma once

#include <QLayout>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace velmo::popover {

// Runs of text and chips that wrap into rows, each row centred on its own. Children are never
// split or squeezed: a child wider than the room stays whole on its row and overflows both sides
// alike.
namespace flowing {

struct Arrangement {
    QSizeF size;                // what the children ask for together
    std::vector<QRectF> frames; // each child's frame, in the order given
    bool operator==(const Arrangement&) const = default;
};

// Breaks `sizes` into rows no wider than `width` (unlimited when none) and centres each row in
// that width, or in the widest row when none is given. A row breaks before a child when the row
// is not empty and the child would take it past the width; the gap is not counted in that test.
// The height is the rows' heights (each its tallest child) with `lineSpacing` between them; the
// width is the widest row, but no more than `width`. Each child is centred vertically in its row.
Arrangement arrange(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing,
                    double lineSpacing);

} // namespace flowing

// The thin layout over flowing::arrange. It has a height for each width; children of the kit are
// measured and placed by their frames, so what they paint beyond them (a chip's tint and hover
// scale) never pushes a neighbour away.
class FlowingTextLayout final : public QLayout {
public:
    FlowingTextLayout(double spacing, double lineSpacing, QWidget* parent = nullptr);
    ~FlowingTextLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

    // The children's frames, measured now.
    std::vector<QSizeF> childSizes() const;
    flowing::Arrangement arrangement(std::optional<double> width) const;

private:
    double spacing_;
    double lineSpacing_;
    std::vector<QLayoutItem*> items_;
};

} // namespace velmo::popover
