#pragma once

#include "design/GlassPillButton.h"
#include "design/GlassToggle.h"
#include "design/PressBehaviour.h"
#include "design/QuitButton.h"
#include "design/RowLayout.h"
#include "platform/Desktop.h"

#include <functional>

namespace velmo::design {

// A row that is one button: a click anywhere on it (empty space included), or Space, Return or
// Enter while focused, activates it. Tracks hover and press for its highlight.
class ClickableRow : public RowLayout {
public:
    ClickableRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
                 std::optional<QString> description, QWidget* parent = nullptr);

    bool hovered() const { return hovered_; }
    bool pressed() const { return press_.pressed(); }
    void setHovered(bool hovered);
    bool accessibleChildrenHidden() const override { return true; }

protected:
    virtual void activate() = 0;
    virtual void hoverChanged() {}

    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    bool hovered_ = false;
    PressBehaviour press_;
};

// A row with a switch; only the switch reacts, and accessibility sees only the switch.
class ToggleRow final : public RowLayout {
public:
    ToggleRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
              std::optional<QString> description, bool isOn, QWidget* parent = nullptr);

    GlassToggle& toggle() const { return *toggle_; }
    void setOn(bool on) { toggle_->setOn(on); }
    void setOnToggled(std::function<void(bool)> fn) { toggle_->setOnToggled(std::move(fn)); }

private:
    GlassToggle* toggle_;
};

// A row that opens something: the whole row is the button, with a chevron at its end.
class ActionRow final : public ClickableRow {
public:
    ActionRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
              std::optional<QString> description, std::function<void()> action,
              QWidget* parent = nullptr);

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return label(); }
    QString accessibleHint() const override;

protected:
    void activate() override;
    Color background() const override;
    QSizeF paintedControlSize() const override;
    void paintControl(QPainter& p, const QRectF& frame) override;

private:
    std::function<void()> action_;
};

// A row with a pill button; only the pill reacts.
class PrimaryActionRow final : public RowLayout {
public:
    PrimaryActionRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
                     std::optional<QString> description, QString buttonTitle,
                     std::function<void()> action, QWidget* parent = nullptr);

    GlassPillButton& button() const { return *button_; }
    void setButtonTitle(QString title);

private:
    void updateAccessibleTexts();
    GlassPillButton* button_;
};

// A row that only tells; read as one element.
class StatusRow final : public RowLayout {
public:
    StatusRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
              std::optional<QString> description, QWidget* parent = nullptr);

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override;
    bool accessibleChildrenHidden() const override { return true; }
};

// A row that opens a web address in the browser. Only http and https addresses are opened.
class ExternalLinkRow final : public ClickableRow {
public:
    ExternalLinkRow(Kit& kit, platform::Desktop& desktop, std::string icon, IconTileKind kind,
                    QString label, std::optional<QString> description, std::string url,
                    QWidget* parent = nullptr);

    static bool isWebAddress(const std::string& url);
    Color accentColor() const;
    double hoverProgress() const { return hover_.value(); }

    QAccessible::Role accessibleRole() const override { return QAccessible::Link; }
    QString accessibleName() const override { return QStringLiteral("Open ") + label(); }
    QString accessibleHint() const override;

protected:
    void activate() override;
    void hoverChanged() override;
    Color background() const override;
    QSizeF paintedControlSize() const override;
    void paintControl(QPainter& p, const QRectF& frame) override;

private:
    QFont markFont() const;
    platform::Desktop* desktop_;
    std::string url_;
    AnimatedValue hover_;
};

} // namespace velmo::design
