#pragma once

#include "core/NotificationNames.h"
#include "design/Kit.h"
#include "windows/settings/SettingsTabButton.h"
#include "windows/settings/SettingsText.h"

#include <array>
#include <functional>
#include <vector>

namespace velmo::windows {

// The tab buttons, read by screen readers as one group.
class SettingsTabList final : public design::KitWidget {
public:
    using KitWidget::KitWidget;
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QString accessibleName() const override { return QStringLiteral("Settings tabs"); }
};

// The settings window's left column: the brand title over the tab buttons, on a faint wash that
// fades toward the bottom, with a hairline along its trailing edge.
class SettingsSidebar final : public design::KitWidget {
public:
    struct Actions {
        std::function<void(core::VelmoSettingsTab)> select;
        std::function<void(core::VelmoSettingsTab, bool)> hover;
    };

    // A button for each of `tabs`, in that order.
    SettingsSidebar(design::Kit& kit, const std::vector<core::VelmoSettingsTab>& tabs,
                    const Actions& actions, QWidget* parent = nullptr);

    // The button of a tab the sidebar offers.
    SettingsTabButton& button(core::VelmoSettingsTab tab) const;
    SettingsHeading& brand() const { return *brand_; }
    SettingsTabList& tabList() const { return *list_; }

    design::Color edgeColor() const;
    // The wash at the top; it fades to clear at the bottom.
    design::Color washColor() const;

    static constexpr int kWidth = 204;
    static constexpr int kPadTop = 22;
    static constexpr int kPadSide = 6;
    static constexpr int kBrandLeading = 14;
    static constexpr int kBrandBottom = 20;
    static constexpr int kTabSpacing = 2;
    static constexpr double kEdgeWidth = 0.5;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    SettingsHeading* brand_;
    SettingsTabList* list_;
    // Indexed by tab; null for a tab not offered.
    std::array<SettingsTabButton*, core::kAllSettingsTabs.size()> buttons_{};
};

} // namespace velmo::windows
