#pragma once

#include "design/Kit.h"
#include "design/Paint.h"
#include "design/PressBehaviour.h"
#include "startup/views/Paragraph.h"

#include <QUuid>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::startup {

// What a banner's button does, which picks its colours.
enum class BannerRole { destructive, pauseAll };

// The capsule button of a bulk banner: a warm gradient, the same in both looks.
class BannerActionButton final : public design::KitWidget {
public:
    BannerActionButton(design::Kit& kit, QString label, std::optional<QString> accessibilityLabel,
                       BannerRole role, std::function<void()> action, QWidget* parent = nullptr);

    // The fill from top to bottom.
    static std::array<design::Color, 2> gradientColors(BannerRole role);
    static design::Shadow shadow(BannerRole role);

    const QString& label() const { return label_; }
    BannerRole role() const { return role_; }
    bool pressed() const { return press_.pressed(); }
    // The label's baseline below the capsule's top.
    double baseline() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return accessibilityLabel_.value_or(label_); }

    QMargins bleed() const override { return {5, 4, 5, 6}; }
    QSizeF frameSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QString label_;
    std::optional<QString> accessibilityLabel_;
    BannerRole role_;
    std::function<void()> action_;
    design::PressBehaviour press_;
};

// A tinted banner over the list offering one bulk action for a kind of item. It keeps no state:
// the screen builds it afresh with fresh action ids whenever it redraws. Its title, subtitle and
// each button are separate accessibility elements.
class BulkBanner final : public design::KitWidget {
public:
    enum class Kind { leftover, updater };
    using Role = BannerRole;

    struct Action {
        QUuid id = QUuid::createUuid();
        QString label;
        std::optional<QString> accessibilityLabel;
        Role role = Role::destructive;
        std::function<void()> action;
    };

    BulkBanner(design::Kit& kit, Kind kind, QString title, QString subtitle,
               std::vector<Action> actions, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    design::Color tint() const;
    std::string symbol() const;
    design::Color symbolColor() const;
    design::Color borderColor() const;
    design::Color fillColor() const;

    const ParagraphView& title() const { return *title_; }
    const ParagraphView& subtitle() const { return *subtitle_; }
    const std::vector<BannerActionButton*>& buttons() const { return buttons_; }
    QRectF iconTileRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

    static constexpr double kPad = 14;
    static constexpr double kTile = 28;
    static constexpr double kRadius = 12;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { layoutChildren(); }

private:
    struct Layout {
        QRectF title;
        std::vector<QRectF> buttons;
        QRectF subtitle;
        double height = 0;
    };
    Layout layoutFor(int width) const;
    void layoutChildren();

    Kind kind_;
    ParagraphView* title_;
    ParagraphView* subtitle_;
    std::vector<BannerActionButton*> buttons_;
};

} // namespace velmo::startup
