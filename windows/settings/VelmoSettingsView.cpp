/*
 * Builds the settings window's root view: the sidebar of tab buttons, the header, the content area
 * with its toast stack, and a carved frame drawn over them all. Sidebar presses and the switch-tab
 * notification both go through `changeTab`, which ignores the current tab and any tab not offered
 * before `showTab` updates the buttons, header, body and toasts. The view keeps the one hovered
 * tab and pushes it to every button. It also lays out its children and starts the helper reinstall
 * on request from the About body.
 */
#include "windows/settings/VelmoSettingsView.h"

#include "helperclient/HelperManager.h"
#include "platform/Announcer.h"
#include "runtime/NotificationCenter.h"
#include "windows/settings/CarvedSettingsFrame.h"
#include "windows/settings/SettingsAboutBody.h"
#include "windows/settings/SettingsContentArea.h"
#include "windows/settings/SettingsHeader.h"
#include "windows/settings/SettingsSidebar.h"
#include "windows/settings/SettingsTabs.h"

#include <QPainter>
#include <algorithm>

namespace velmo::windows {

using core::VelmoSettingsTab;
using design::Color;

// `selected_` calls `offers`, which reads `tabs_`, so the offered tabs must be worked out first; a
// requested tab that is not offered falls back to General. The toast feeds are moved out of
// `deps_` into the content area.
VelmoSettingsView::VelmoSettingsView(SettingsViewDependencies deps, VelmoSettingsTab selectedTab,
                                     QWidget* parent)
    : KitWidget(deps.kit, parent), deps_(std::move(deps)), tabs_(offeredTabs(deps_.links)),
      selected_(offers(selectedTab) ? selectedTab : VelmoSettingsTab::general),
      sidebar_(new SettingsSidebar(
          kit(), tabs_,
          {[this](VelmoSettingsTab tab) { selectTab(tab); },
           [this](VelmoSettingsTab tab, bool hovering) { setHoveredTab(tab, hovering); }},
          this)),
      header_(new SettingsHeader(kit(), selected_, this)),
      content_(new SettingsContentArea(kit(), std::move(deps_.sneakyApps.toasts), this)),
      frame_(new CarvedSettingsFrame(kit(), kFrameRadius, kFrameInset, this)) {
    setFixedSize(kWidth, kHeight);
    // The first tab is shown with no animation and no announcement; the header was already built
    // with it.
    showTab(selected_, std::nullopt, std::nullopt);
    // Raised so the frame is drawn over the sidebar, header and content.
    frame_->raise();
    switchTab_ = deps_.notifications.observe<VelmoSettingsTab>(
        core::kSwitchVelmoSettingsTab,
        [this](const VelmoSettingsTab& tab) { handleSwitchTab(tab); });
}

VelmoSettingsView::~VelmoSettingsView() {
    // The notification subscription goes first, so no switch reaches a view being torn down, and
    // then the reinstall task's token is cancelled.
    switchTab_.reset();
    lifetime_.cancel();
}

bool VelmoSettingsView::offers(VelmoSettingsTab tab) const {
    return std::find(tabs_.begin(), tabs_.end(), tab) != tabs_.end();
}

SettingsTabButton& VelmoSettingsView::tabButton(VelmoSettingsTab tab) const {
    return sidebar_->button(tab);
}

QWidget* VelmoSettingsView::tabContent() const {
    return content_->body();
}

Color VelmoSettingsView::backgroundColor() const {
    return isDark() ? Color::srgb(0.09, 0.09, 0.082) : Color::srgb(0.988, 0.984, 0.976);
}

void VelmoSettingsView::selectTab(VelmoSettingsTab tab) {
    changeTab(tab, sidebarAnimation());
}

void VelmoSettingsView::handleSwitchTab(VelmoSettingsTab tab) {
    changeTab(tab, notificationAnimation());
}

void VelmoSettingsView::setHoveredTab(VelmoSettingsTab tab, bool hovering) {
    // A leave clears the hover only if it names the hovered tab, so a late leave from the previous
    // tab, after entering the next one, does not wipe the new hover.
    if (hovering) {
        hovered_ = tab;
    } else if (hovered_ == tab) {
        hovered_.reset();
    }
    for (const auto t : tabs_) {
        tabButton(t).setHovered(hovered_ == t);
    }
}

void VelmoSettingsView::changeTab(VelmoSettingsTab tab, const design::Animation& animation) {
    if (tab == selected_ || !offers(tab)) {
        return;
    }
    showTab(tab, animation, contentAnimation());
    // Only real changes are announced, with the text from `tabAnnouncement`.
    deps_.announcer.announce(tabAnnouncement(tab).toStdString());
}

void VelmoSettingsView::showTab(VelmoSettingsTab tab,
                                std::optional<design::Animation> sidebarAnimation,
                                std::optional<design::Animation> contentAnimation) {
    selected_ = tab;
    for (const auto t : tabs_) {
        tabButton(t).setSelected(t == tab, sidebarAnimation);
    }
    // The header is only told about animated changes; the one call with no sidebar animation is
    // the constructor's, after which the header already shows the tab.
    if (sidebarAnimation) {
        header_->setTab(tab, sidebarAnimation);
    }
    // A fresh body is built on every change of tab.
    content_->showBody(makeBody(tab), contentAnimation);
    // The toasts show only on the Sneaky Apps tab and hide, keeping their state, on every other.
    content_->toasts().setShown(tab == VelmoSettingsTab::sneakyApps, contentAnimation);
}

std::unique_ptr<QWidget> VelmoSettingsView::makeBody(VelmoSettingsTab tab) {
    switch (tab) {
    case VelmoSettingsTab::general:
        return makeGeneralBody(deps_);
    case VelmoSettingsTab::sneakyApps:
        // A missing factory or a null body gives an empty widget, so the content area always
        // receives a body.
        if (deps_.sneakyApps.makeBody) {
            if (auto body = deps_.sneakyApps.makeBody()) {
                return body;
            }
        }
        return std::make_unique<QWidget>();
    case VelmoSettingsTab::notifications:
        return makeNotificationsBody(deps_);
    case VelmoSettingsTab::screen:
        return makeScreenBody(deps_);
    case VelmoSettingsTab::community:
        return makeCommunityBody(deps_);
    case VelmoSettingsTab::about:
        return std::make_unique<SettingsAboutBody>(deps_, [this] { launchReinstallTask(); });
    }
    return std::make_unique<QWidget>();
}

void VelmoSettingsView::launchReinstallTask() {
    // The view's token goes to the task so it can tell whether the view is still alive after it
    // resumes.
    reinstall(&deps_.helper, lifetime_.token());
}

runtime::Task<> VelmoSettingsView::reinstall(helperclient::HelperManager* helper,
                                             runtime::CancelToken alive) {
    // The row follows the helper's published state; the outcome needs nothing more from here.
    co_await helper->reinstallIfStale(true);
    if (alive.cancelled()) {
        co_return;
    }
}

void VelmoSettingsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), backgroundColor().toQColor());
}

void VelmoSettingsView::resizeEvent(QResizeEvent*) {
    // The sidebar takes its fixed width on the left, the header sits at its hint height across the
    // rest, the content fills what is left below it, and the frame covers the whole view.
    const int sidebarWidth = SettingsSidebar::kWidth;
    sidebar_->setGeometry(0, 0, sidebarWidth, height());
    const int mainWidth = std::max(0, width() - sidebarWidth);
    const int headerHeight = header_->sizeHint().height();
    header_->setGeometry(sidebarWidth, 0, mainWidth, headerHeight);
    content_->setGeometry(sidebarWidth, headerHeight, mainWidth,
                          std::max(0, height() - headerHeight));
    frame_->setGeometry(rect());
}

} // namespace velmo::windows
