#pragma once

#include <QPointer>
#include <string>

class QDialog;

namespace velmo::app {

// The About box of the tray menu's "About Velmo", as desktop apps show theirs: the app's icon,
// its name and its version over one "OK" button, wide enough for its title to read whole in the
// window manager's title bar. One at a time.
class AboutBox {
public:
    static constexpr int kWidth = 320;
    static constexpr int kIconSide = 64;
    static constexpr const char* kTitle = "About Velmo";

    AboutBox(std::string version, std::string build)
        : version_(std::move(version)), build_(std::move(build)) {}
    ~AboutBox();
    AboutBox(const AboutBox&) = delete;
    AboutBox& operator=(const AboutBox&) = delete;

    // Shows the box, or brings the one on screen to the front. Returns at once.
    void show();

    // The box on screen, if any.
    QDialog* current() const;

private:
    std::string version_;
    std::string build_;
    QPointer<QDialog> box_;
};

} // namespace velmo::app
