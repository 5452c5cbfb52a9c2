#pragma once

#include "design/Kit.h"
#include "design/PresenceFade.h"
#include "runtime/CancelToken.h"
#include "runtime/Published.h"
#include "runtime/Subscription.h"

#include <QPointer>
#include <QWidget>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmo::windows {

// A toast over the Sneaky Apps tab. The feed watches what the toast reports (a pending undo, a
// helper that is unavailable) and hands the sink a new toast each time that changes, or none
// once there is nothing to report; the sink owns what it is handed. The feed's subscription
// lives as long as the settings view.
using ToastSink = std::function<void(std::unique_ptr<QWidget> toast)>;
using ToastFeed = std::function<runtime::Subscription(ToastSink sink)>;

// The feed of a published optional value: `make` builds the toast for each value it takes, none
// while it is empty. A value assigned again unchanged keeps the toast that shows it.
template <class T, class Make>
ToastFeed toastFeed(runtime::Published<std::optional<T>>& value, Make make) {
    return [&value, make](ToastSink sink) {
        auto last = std::make_shared<std::optional<std::optional<T>>>();
        return value.subscribe([sink = std::move(sink), make, last](const std::optional<T>& v) {
            if constexpr (std::equality_comparable<T>) {
                if (*last && **last == v) {
                    return;
                }
            }
            *last = v;
            sink(v ? std::unique_ptr<QWidget>(make(*v)) : nullptr);
        });
    };
}

// The toasts stacked at the top of the tab's scroll area, centred, 10 points apart, in the order
// of their feeds. A toast comes in from the top edge as it fades in and leaves the same way; a
// toast handed over while one shows takes its place at once. Hidden (`setShown(false)`), the
// stack shows nothing and keeps what the feeds last handed it.
class SettingsToastStack {
public:
    static constexpr int kTopPadding = 14;
    static constexpr int kSpacing = 10;

    // Toast widgets become children of `host`, above its other children.
    SettingsToastStack(design::Kit& kit, QWidget& host, std::vector<ToastFeed> feeds);
    ~SettingsToastStack();
    SettingsToastStack(const SettingsToastStack&) = delete;
    SettingsToastStack& operator=(const SettingsToastStack&) = delete;

    // Shows or hides every toast (a change of tab), with `animation` or at once.
    void setShown(bool shown, std::optional<design::Animation> animation);
    bool shown() const { return shown_; }
    // The host changed size.
    void relayout();

    // The toast each feed handed last (null where none), whether shown or not.
    std::vector<QWidget*> toasts() const;

    // Changes of what the feeds report move the toasts with this spring.
    static design::Animation feedAnimation() { return design::Animation::spring(0.42, 0.82); }

private:
    struct Entry;
    struct Slot {
        runtime::Subscription subscription;
        Entry* current = nullptr;
        bool heard = false; // the feed has delivered at least once
    };

    void receive(std::size_t slot, std::unique_ptr<QWidget> toast);
    Entry& add(std::unique_ptr<QWidget> toast, double top, double presence);
    void leave(Entry& entry, const design::Animation& animation);
    // Moves the toasts that stay to their places in the stack.
    void arrange(std::optional<design::Animation> animation);
    void place(Entry& entry) const;
    QSize sizeOf(const QWidget& toast) const;
    void purge();

    design::Kit* kit_;
    QWidget* host_;
    bool shown_ = false;
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<Entry>> entries_;
    runtime::Lifetime lifetime_;
};

} // namespace velmo::windows
