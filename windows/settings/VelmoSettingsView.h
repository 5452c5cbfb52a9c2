#pragma once

#include "core/NotificationNames.h"
#include "design/Kit.h"
#include "runtime/CancelToken.h"
#include "runtime/Subscription.h"
#include "runtime/Task.h"
#include "windows/settings/SettingsViewDependencies.h"

#include <optional>
#include <vector>

namespace velmo::helperclient {
class HelperManager;
}

namespace velmo::windows {

class CarvedSettingsFrame;
class SettingsContentArea;
class SettingsHeader;
class SettingsSidebar;
class SettingsTabButton;

// The settings window's whole content, 880 by 620 points: the sidebar of six tabs (five when the
// build names no feedback board: Community would hold nothing), the selected tab's header and
// its scrolling body, the Sneaky Apps toasts and the carved frame over it all. The tab changes by
// a click in the sidebar or by "SwitchVelmoSettingsTab" while the view lives; each change is
// announced to screen readers, the first tab shown is not. A tab not offered is never shown: the
// view opens on General instead, and a switch to it is ignored.
class VelmoSettingsView final : public design::KitWidget {
public:
    static constexpr int kWidth = 880;
    static constexpr int kHeight = 620;
    static constexpr double kFrameRadius = 14;
    static constexpr double kFrameInset = 4;

    static design::Animation sidebarAnimation() { return design::Animation::easeInOut(0.22); }
    static design::Animation notificationAnimation() { return design::Animation::easeInOut(0.25); }
    static design::Animation contentAnimation() { return design::Animation::easeInOut(0.28); }

    VelmoSettingsView(SettingsViewDependencies deps, core::VelmoSettingsTab selectedTab,
                      QWidget* parent = nullptr);
    ~VelmoSettingsView() override;

    core::VelmoSettingsTab selectedTab() const { return selected_; }
    const std::vector<core::VelmoSettingsTab>& tabs() const { return tabs_; }
    bool offers(core::VelmoSettingsTab tab) const;
    std::optional<core::VelmoSettingsTab> hoveredTab() const { return hovered_; }

    // A click on a tab in the sidebar.
    void selectTab(core::VelmoSettingsTab tab);
    // "SwitchVelmoSettingsTab" with its tab.
    void handleSwitchTab(core::VelmoSettingsTab tab);
    // The pointer entered (true) or left (false) a tab's button. Leaving clears the hover only
    // when that tab holds it, so moving straight to the next button leaves the next one hovered
    // whichever of the two events comes first.
    void setHoveredTab(core::VelmoSettingsTab tab, bool hovering);
    // Both helper rows' action: a forced reinstall, joined to one already running.
    void launchReinstallTask();

    design::Color backgroundColor() const;

    SettingsSidebar& sidebar() const { return *sidebar_; }
    // The button of a tab the view offers.
    SettingsTabButton& tabButton(core::VelmoSettingsTab tab) const;
    SettingsHeader& header() const { return *header_; }
    SettingsContentArea& contentArea() const { return *content_; }
    // The selected tab's body.
    QWidget* tabContent() const;
    CarvedSettingsFrame& frame() const { return *frame_; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void changeTab(core::VelmoSettingsTab tab, const design::Animation& sidebarAnimation);
    void showTab(core::VelmoSettingsTab tab, std::optional<design::Animation> sidebarAnimation,
                 std::optional<design::Animation> contentAnimation);
    std::unique_ptr<QWidget> makeBody(core::VelmoSettingsTab tab);
    static runtime::Task<> reinstall(helperclient::HelperManager* helper,
                                     runtime::CancelToken alive);

    SettingsViewDependencies deps_;
    std::vector<core::VelmoSettingsTab> tabs_;
    core::VelmoSettingsTab selected_;
    std::optional<core::VelmoSettingsTab> hovered_;
    SettingsSidebar* sidebar_;
    SettingsHeader* header_;
    SettingsContentArea* content_;
    CarvedSettingsFrame* frame_;
    runtime::Subscription switchTab_;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::windows
