#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace velmo::windows {

// The small window of Velmo's companion screens (onboarding, the crash report): decorated by the
// window manager, titled "Velmo", with a close button only, fixed at 460 × 600 logical pixels,
// and moved by a drag that starts anywhere on its background (a press no control takes). It
// shows one content widget at a time.
//
// Lifetime: closing it (its close button, the window manager, or close()) tells its owner
// through onClosed, once, and then deletes it on a later pass of the loop, never at once, since
// the close may come from inside one of its own handlers. An owner keeps it in a QPointer, or
// forgets it in onClosed. Content that is replaced is hidden at once and deleted on a later pass
// too, so a screen may replace itself from its own button.
class CompanionWindow final : public QWidget {
public:
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 600;
    static constexpr const char* kTitle = "Velmo";

    CompanionWindow();
    ~CompanionWindow() override;
    CompanionWindow(const CompanionWindow&) = delete;
    CompanionWindow& operator=(const CompanionWindow&) = delete;

    // Shows `content` in place of the current one, filling the window. `defaultAction` is what
    // Return and Enter do when no control with focus takes them (the window's default button);
    // none by default.
    void setContent(std::unique_ptr<QWidget> content, std::function<void()> defaultAction = {});
    QWidget* content() const { return content_; }
    bool hasDefaultAction() const { return static_cast<bool>(defaultAction_); }

    // Runs once, when the window closes; it is deleted on a later pass.
    void setOnClosed(std::function<void()> closed) { onClosed_ = std::move(closed); }

    // Centres it on the primary screen's available area, shows it (restoring it when the user
    // minimised it), raises it and asks for the focus, which brings the app forward.
    void present();
    void centreOnScreen();

    // What a drag on the background does once the pointer has moved past the platform's drag
    // distance with the button held: asks the window manager to move the window with the
    // pointer. False where the platform cannot (offscreen, some Wayland compositors).
    bool startMove();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* content_ = nullptr;
    std::function<void()> defaultAction_;
    std::function<void()> onClosed_;
    bool closed_ = false;
    // Where a press on the background went down, until it becomes a move or is released.
    std::optional<QPoint> movePress_;
};

} // namespace velmo::windows
