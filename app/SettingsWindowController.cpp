#include "app/SettingsWindowController.h"

#include "core/NotificationNames.h"
#include "runtime/NotificationCenter.h"
#include "windows/common/WindowFront.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace velmo::app {
namespace {

// Tells its controller the moment the user closes it, before Qt deletes it on a later pass, so
// a show() in between already builds a new window.
class SettingsWindow final : public QWidget {
public:
    explicit SettingsWindow(std::function<void()> closed) : closed_(std::move(closed)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        if (closed_) {
            closed_();
        }
        event->accept();
    }

private:
    std::function<void()> closed_;
};

} // namespace

SettingsWindowController::SettingsWindowController(runtime::NotificationCenter& notifications,
                                                   ViewFactory makeView)
    : notifications_(notifications), makeView_(std::move(makeView)) {}

SettingsWindowController::~SettingsWindowController() {
    delete window_.data();
}

void SettingsWindowController::show(core::VelmoSettingsTab tab) {
    if (window_) {
        // The open view switches tabs itself; a fresh one starts on its tab instead.
        notifications_.post(core::kSwitchVelmoSettingsTab, tab);
        windows::bringToFront(*window_);
        return;
    }
    build(tab);
}

void SettingsWindowController::build(core::VelmoSettingsTab tab) {
    auto* window = new SettingsWindow([this] { window_ = nullptr; });
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Native decorations: the window manager draws the title bar, so the title is the desktop's
    // way of naming the window in its task list.
    window->setWindowTitle(kTitle);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint);
    window->setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (makeView_) {
        if (auto view = makeView_(tab)) {
            layout->addWidget(view.release());
        }
    }
    windows::centreOnPrimaryScreen(*window);
    window_ = window;
    windows::bringToFront(*window);
}

} // namespace velmo::app
