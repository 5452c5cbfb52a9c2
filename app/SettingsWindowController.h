#pragma once

#include "core/SettingsPresenter.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace velmo::runtime {
class NotificationCenter;
}

namespace velmo::app {

// The one settings window. A second show() only brings the open window forward (restoring it
// when minimised) and tells its view which tab to switch to; a closed window is gone, and the
// next show() builds a new one on the tab asked for.
class SettingsWindowController final : public core::SettingsPresenter {
public:
    static constexpr int kWidth = 880;
    static constexpr int kHeight = 620;
    static constexpr const char* kTitle = "Velmo Settings";

    // Builds the settings view, already on `tab`.
    using ViewFactory = std::function<std::unique_ptr<QWidget>(core::VelmoSettingsTab tab)>;

    SettingsWindowController(runtime::NotificationCenter& notifications, ViewFactory makeView);
    ~SettingsWindowController() override;
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    void show(core::VelmoSettingsTab tab) override;

    // The open window; null once it has been closed.
    QWidget* window() const { return window_; }

private:
    void build(core::VelmoSettingsTab tab);

    runtime::NotificationCenter& notifications_;
    ViewFactory makeView_;
    QPointer<QWidget> window_;
};

} // namespace velmo::app
