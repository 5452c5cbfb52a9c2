#pragma once

#include "shell/UpdaterManager.h"

#include <QPointer>

class QMessageBox;

namespace velmo::platform {
class Desktop;
}

namespace velmo::app {

// The small window that tells of a newer release, or that there is none, with a "Download"
// button that opens the release's https page. One window at a time.
class UpdateWindow final : public shell::UpdatePresenter {
public:
    UpdateWindow(platform::Desktop& desktop, std::string currentVersion)
        : desktop_(desktop), currentVersion_(std::move(currentVersion)) {}
    ~UpdateWindow() override;

    void showUpdate(const platform::UpdateInfo& update) override;
    void showNoUpdate() override;

private:
    QMessageBox* freshBox();

    platform::Desktop& desktop_;
    std::string currentVersion_;
    QPointer<QMessageBox> box_;
};

} // namespace velmo::app
