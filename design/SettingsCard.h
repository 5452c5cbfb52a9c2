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
