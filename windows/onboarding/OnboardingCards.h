#pragma once

#include "design/Kit.h"
#include "windows/common/OnboardingTheme.h"
#include "windows/onboarding/OnboardingCardTypes.h"

#include <functional>
#include <vector>

namespace velmo::windows {

class SecondaryButton;
class TextBlock;

// The line between rows of an explainer card; it starts where the row texts start.
class CardDivider final : public design::KitWidget {
public:
    static constexpr double kIndent = 42; // the tile (30) and the gap after it (12)

    CardDivider(design::Kit& kit, const OnboardingTheme& theme, QWidget* parent = nullptr);
    design::Color color() const { return theme_.look(isDark()).divider; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    OnboardingTheme theme_;
};

// One row of an explainer card: its tile, then the title over the body. Assistive technologies
// read the row as one element, "title. body".
class ExplainerRowView final : public design::KitWidget {
public:
    static constexpr double kTile = 30;
    static constexpr double kTileRadius = 8;
    static constexpr double kTileTop = 1;
    static constexpr double kGap = 12;
    static constexpr double kTitleGap = 3;

    ExplainerRowView(design::Kit& kit, ExplainerRow row, QWidget* parent = nullptr);

    const ExplainerRow& row() const { return row_; }
    double heightFor(double width) const;
    QRectF tileRect() const { return {0, kTileTop, kTile, kTile}; }
    TextBlock& body() const { return *body_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override;
    bool accessibleChildrenHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    ExplainerRow row_;
    TextBlock* title_;
    TextBlock* body_;
};

// The last line of an explainer card: a dot in the tone's colour with a faint ring, and the
// status. Read as "Status: " and the text.
class StatusLine final : public design::KitWidget {
public:
    static constexpr double kLeading = 12;
    static constexpr double kDot = 7;
    static constexpr double kGap = 10;
    // The ring is the dot's outline, 2 wide, scaled by 1.6 about the dot's centre.
    static constexpr double kRingScale = 1.6;

    StatusLine(design::Kit& kit, StatusTone tone, QString text, QWidget* parent = nullptr);

    StatusTone tone() const { return tone_; }
    const QString& text() const { return text_; }
    double heightFor(double width) const;
    QPointF dotCentre() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return QStringLiteral("Status: ") + text_; }
    bool accessibleChildrenHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    double textX() const { return kLeading + kDot + kGap; }

    StatusTone tone_;
    QString text_;
    TextBlock* label_;
};

// A card whose frame height follows its width; its widget is larger by the reach of what it
// casts (shadows).
class OnboardingCard : public design::KitWidget {
public:
    using KitWidget::KitWidget;
    virtual double frameHeightFor(double frameWidth) const = 0;
};

// The card that explains a step: its rows, divided, and a status line at the end.
class ExplainerCard final : public OnboardingCard {
public:
    static constexpr double kPadding = 16;
    static constexpr double kSpacing = 14;
    static constexpr double kCornerRadius = 14;

    ExplainerCard(design::Kit& kit, const OnboardingTheme& theme, std::vector<ExplainerRow> rows,
                  StatusTone tone, QString status, QWidget* parent = nullptr);

    const std::vector<ExplainerRowView*>& rows() const { return rows_; }
    const std::vector<CardDivider*>& dividers() const { return dividers_; }
    StatusLine& statusLine() const { return *status_; }
    // First drawn first.
    std::vector<design::Shadow> shadows() const;

    double frameHeightFor(double frameWidth) const override;
    QMargins bleed() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // The children top to bottom, as laid out.
    std::vector<QWidget*> stack() const;
    double childHeight(QWidget* child, double width) const;

    OnboardingTheme theme_;
    std::vector<ExplainerRowView*> rows_;
    std::vector<CardDivider*> dividers_;
    StatusLine* status_;
};

// A button of the problem card.
struct CardButton {
    QString title;
    std::function<void()> action;
    QString accessibleHint;
};

// The orange card that says what stands in the way and what to do: a warning header, the steps
// and, when there are any, a row of buttons.
class ProblemCard final : public OnboardingCard {
public:
    static constexpr double kPadding = 14;
    static constexpr double kSpacing = 8;
    static constexpr double kButtonsTop = 4; // above the button row, besides the spacing
    static constexpr double kCornerRadius = 10;

    ProblemCard(design::Kit& kit, QString title, std::vector<QString> steps,
                std::vector<CardButton> buttons, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    QWidget& header() const { return *header_; }
    const std::vector<TextBlock*>& steps() const { return steps_; }
    const std::vector<SecondaryButton*>& buttons() const { return buttons_; }

    double frameHeightFor(double frameWidth) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    double headerHeight() const;
    double buttonRowHeight() const;

    QString title_;
    design::KitWidget* header_;
    std::vector<TextBlock*> steps_;
    std::vector<SecondaryButton*> buttons_;
};

} // namespace velmo::windows
