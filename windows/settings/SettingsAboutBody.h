#pragma once

#include "design/QuitButton.h"
#include "windows/settings/MakerLink.h"
#include "windows/settings/SettingsHelperRow.h"
#include "windows/settings/SettingsTabBody.h"

#include <functional>

namespace velmo::windows {

// The About tab: the app's mark and name, the helper's row (which follows the helper's state),
// update checks and the diagnostics log, and the maker's link (when the build names the maker's
// site) beside the quit button.
class SettingsAboutBody final : public SettingsTabBody {
public:
    // `reinstall` runs for the helper row's button.
    SettingsAboutBody(const SettingsViewDependencies& deps, std::function<void()> reinstall);

    design::PrimaryActionRow& helperRow() const { return *helperRow_; }
    const HelperRowContent& helperContent() const { return helperContent_; }
    // Null when this build checks for no updates.
    design::PrimaryActionRow* updatesRow() const { return updatesRow_; }
    design::ActionRow& diagnosticsRow() const { return *diagnosticsRow_; }
    // Null when this build names no maker's site.
    MakerLink* makerLink() const { return makerLink_; }
    design::QuitButton& quitButton() const { return *quitButton_; }

private:
    QWidget* makeHeaderRow();
    QWidget* makeMadeByRow(const SettingsViewDependencies& deps);
    // Builds the helper row afresh when what it shows changed.
    void showHelperState();

    helperclient::HelperManager& helper_;
    std::function<void()> reinstall_;
    design::SettingsCard* helperCard_ = nullptr;
    design::PrimaryActionRow* helperRow_ = nullptr;
    HelperRowContent helperContent_;
    design::PrimaryActionRow* updatesRow_ = nullptr;
    design::ActionRow* diagnosticsRow_ = nullptr;
    MakerLink* makerLink_ = nullptr;
    design::QuitButton* quitButton_ = nullptr;
};

} // namespace velmo::windows
