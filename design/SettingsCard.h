#pragma once

#include "design/Kit.h"

class QVBoxLayout;

namespace velmo::design {

// The rounded card that groups settings rows. Rows are stacked with no spacing; the card adds
// no room around them (its widget is larger only by the reach of its shadows).
class SettingsCard final : public KitWidget {
public:
    explicit SettingsCard(Kit& kit, QWidget* parent = nullptr);

    // Appends a row; the card owns it.
    void addRow(QWidget* row);
    // Appends a row with a hairline above it when it is not the first.
    void addRowWithHairline(QWidget* row);

    QMargins bleed() const override { return {12, 8, 12, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* layout_;
};

// A card's shadow under its frame (a continuous rounded rectangle of `radius`). Away from its
// corners every row of such a shape's blurred mask is alike, so a tall card's mask is blurred
// once at a short height and drawn with its middle row stretched: a card holding a long list
// costs what a short one does, whatever height a search leaves it, and each paint tints only
// the short mask. Short cards are drawn as any shape's shadow is.
void drawCardShadow(QPainter& p, BlurCache& cache, const QRectF& frame, double radius,
                    const Shadow& shadow);

// The 1-point divider between rows of a card, starting 58 points in from the leading edge.
class CardHairline final : public KitWidget {
public:
    explicit CardHairline(Kit& kit, QWidget* parent = nullptr);
    static constexpr double kIndent = 58;
    Color color() const { return isDark() ? Color::white(0.06) : Color::black(0.06); }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace velmo::design
