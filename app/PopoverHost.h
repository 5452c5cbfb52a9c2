#pragma once

#include "app/PopoverWindow.h"
#include "popover/PopoverPlacement.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace velmo::platform {
class Compositor;
class StatusItemHost;
} // namespace velmo::platform

namespace velmo::app {

// The popover as a frameless Qt::Popup: its pointer grab turns a click outside into a close
// request, as Escape is; both are refused and handed to the choreography. Translucent where a
// compositor runs at the moment it shows, else opaque with rounded corners cut by a mask.
class PopoverHost final : public PopoverWindow {
public:
    static constexpr int kCornerRadius = 12;

    using Env = std::function<std::optional<std::string>(const char*)>;

    PopoverHost(platform::StatusItemHost& statusItem, platform::Compositor& compositor, Env env);
    ~PopoverHost() override;
    PopoverHost(const PopoverHost&) = delete;
    PopoverHost& operator=(const PopoverHost&) = delete;

    // The popover's content: a later piece of work fills this slot.
    void setContent(std::unique_ptr<QWidget> content);
    // Told at each show whether the window is translucent.
    void setCompositorHandler(std::function<void(bool translucent)> handler);

    bool isShown() const override;
    void open(QSize size) override;
    void resize(QSize size) override;
    QSize size() const override;
    QSize maximumSize() const override;
    void close() override;
    void setCloseRequestHandler(std::function<void()> handler) override;
    void setHiddenHandler(std::function<void()> handler) override;
    ActivePopup activePopup() const override;
    bool applicationActive() const override;

    QWidget* widget() const;
    bool translucent() const { return translucent_; }

private:
    class Surface;
    popover::PlacementInput placementInput() const;
    void applyShape();
    void activateFocusedWindow();

    platform::StatusItemHost& statusItem_;
    platform::Compositor& compositor_;
    Env env_;
    std::unique_ptr<Surface> surface_;
    QPointer<QWidget> content_;
    std::function<void(bool)> compositorHandler_;
    popover::PlacementInput placement_;
    bool translucent_ = false;
};

} // namespace velmo::app
