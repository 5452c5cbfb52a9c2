#pragma once

#include "core/AppSettings.h"
#include "design/HotkeyRow.h"
#include "design/SettingsCard.h"
#include "design/SettingsRows.h"
#include "runtime/Subscription.h"
#include "windows/settings/SettingsViewDependencies.h"

#include <QWidget>
#include <memory>

namespace velmo::windows {

class SettingsColumnLayout;

// The body of a settings tab: titled sections, each a card of rows, 18 points apart. Rows bound
// to a setting write it the moment they change and follow it while the body lives.
class SettingsTabBody : public QWidget {
public:
    static constexpr int kSpacing = 18;

    explicit SettingsTabBody(design::Kit& kit, QWidget* parent = nullptr);
    ~SettingsTabBody() override;

    design::Kit& kit() const { return *kit_; }

    // A section title and the card under it; the body owns the card.
    void addSection(const QString& title, design::SettingsCard* card);
    // A view that is not in a card.
    void addView(QWidget* view);

    // A switch row bound to `setting`; the texts pass through the platform words.
    design::ToggleRow* boundToggle(core::StoredSetting<bool>& setting, std::string icon,
                                   const char* label, const char* description);
    // The shortcut recorder bound to the hot key setting.
    design::HotkeyRow* boundHotkey(core::StoredSetting<std::string>& setting,
                                   core::HotkeyRecordingGate& gate);

protected:
    void keep(runtime::Subscription subscription) { subscriptions_.add(std::move(subscription)); }

private:
    design::Kit* kit_;
    SettingsColumnLayout* layout_;
    runtime::SubscriptionBag subscriptions_;
};

// The bodies of the General, Notifications, Screen and Community tabs.
std::unique_ptr<SettingsTabBody> makeGeneralBody(const SettingsViewDependencies& deps);
std::unique_ptr<SettingsTabBody> makeNotificationsBody(const SettingsViewDependencies& deps);
std::unique_ptr<SettingsTabBody> makeScreenBody(const SettingsViewDependencies& deps);
std::unique_ptr<SettingsTabBody> makeCommunityBody(const SettingsViewDependencies& deps);

} // namespace velmo::windows
