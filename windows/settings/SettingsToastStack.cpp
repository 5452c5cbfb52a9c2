/*
 * Stacks toasts from several feeds, one slot per feed, each slot pointing at the entry it shows
 * now. `entries_` owns every entry, including replaced or retired ones that are still fading out.
 * A feed's delivery goes to `receive`, which adds, replaces or retires an entry and then calls
 * `arrange` to work out each current toast's top. `place` sets a widget's geometry from that top
 * and its fade presence. Entries that have fully faded while leaving are dropped in `purge`, and
 * `lifetime_` tokens stop callbacks that arrive after the stack is destroyed.
 */
#include "windows/settings/SettingsToastStack.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmo::windows {

namespace {

// A kit view's shadow room lies outside the size the stack lays out.
QMargins bleedOf(const QWidget& toast) {
    // Widgets that are not kit views have no bleed.
    const auto* view = dynamic_cast<const design::KitWidget*>(&toast);
    return view ? view->bleed() : QMargins{};
}

} // namespace

struct SettingsToastStack::Entry {
    Entry(design::Kit& kit, std::unique_ptr<QWidget> toast, double presence)
        : view(std::move(toast)),
          fade(std::make_unique<design::PresenceFade>(kit.clock, *view, presence)),
          top(kit.clock, 0) {}

    std::unique_ptr<QWidget> view; // last to go: the fade still refers to it
    std::unique_ptr<design::PresenceFade> fade;
    design::AnimatedValue top;
    bool placed = false;  // its first place in the stack is taken at once
    bool leaving = false; // handed back or replaced: dropped once it has faded out
};

// One slot per feed, so a feed's index is its slot; a null feed keeps an empty slot that never
// takes a toast.
SettingsToastStack::SettingsToastStack(design::Kit& kit, QWidget& host,
                                       std::vector<ToastFeed> feeds)
    : kit_(&kit), host_(&host), slots_(feeds.size()) {
    const auto alive = lifetime_.token();
    for (std::size_t i = 0; i < feeds.size(); ++i) {
        if (!feeds[i]) {
            continue;
        }
        // Each sink captures its slot's index and the lifetime token, so a delivery after
        // destruction is ignored.
        slots_[i].subscription = feeds[i]([this, i, alive](std::unique_ptr<QWidget> toast) {
            if (!alive.cancelled()) {
                receive(i, std::move(toast));
            }
        });
    }
}

SettingsToastStack::~SettingsToastStack() {
    // Cancelling first makes any delivery that comes while the subscriptions are released a no-op.
    lifetime_.cancel();
    for (auto& slot : slots_) {
        slot.subscription.reset();
    }
}

std::vector<QWidget*> SettingsToastStack::toasts() const {
    std::vector<QWidget*> out;
    for (const auto& slot : slots_) {
        out.push_back(slot.current ? slot.current->view.get() : nullptr);
    }
    return out;
}

QSize SettingsToastStack::sizeOf(const QWidget& toast) const {
    // The bleed is taken off the hint; a hint width of zero or less falls back to the host's
    // width, and the result is capped at the host's width, so a 520-wide hint in a 400-wide host
    // gives 400.
    const QSize hint = toast.sizeHint().shrunkBy(bleedOf(toast));
    const int width = std::clamp(hint.width() > 0 ? hint.width() : host_->width(), 0,
                                 std::max(0, host_->width()));
    const int height = toast.hasHeightForWidth() ? toast.heightForWidth(width) : hint.height();
    return {width, std::max(0, height)};
}

void SettingsToastStack::place(Entry& entry) const {
    const QSize size = sizeOf(*entry.view);
    const double presence = entry.fade->presence();
    // Coming in from the top edge: a toast that is not there yet sits one height higher.
    const double y = entry.top.value() - (1 - presence) * size.height();
    // Centred horizontally: a 300-wide toast in a 400-wide host sits at x = 50. The rect is then
    // grown by the bleed so the shadow room lies outside the laid-out size.
    entry.view->setGeometry(QRect((host_->width() - size.width()) / 2,
                                  static_cast<int>(std::lround(y)), size.width(), size.height())
                                .marginsAdded(bleedOf(*entry.view)));
}

SettingsToastStack::Entry& SettingsToastStack::add(std::unique_ptr<QWidget> toast, double top,
                                                   double presence) {
    toast->setParent(host_);
    auto entry = std::make_unique<Entry>(*kit_, std::move(toast), presence);
    Entry& e = *entry;
    e.top.set(top);
    const auto alive = lifetime_.token();
    // Capturing `e` by reference holds because each entry lives behind its own pointer, so growing
    // `entries_` never moves it.
    e.top.setOnChange([this, &e] { place(e); });
    e.fade->setOnStep([this, &e, alive] {
        place(e);
        // When a fade ends at nothing, a leaving entry is purged on a posted task rather than
        // here, since purging erases the entry whose fade is running this callback; an entry that
        // only faded because the stack was hidden is just hidden and kept.
        if (!e.fade->gone()) {
            return;
        }
        if (e.leaving) {
            kit_->clock.scheduler().post([this, alive] {
                if (!alive.cancelled()) {
                    purge();
                }
            });
        } else {
            e.view->hide();
        }
    });
    entries_.push_back(std::move(entry));
    // A toast that starts hidden with no presence stays hidden until `setShown` or its fade brings
    // it in; a shown one is raised above the host's other children.
    if (shown_ || presence > 0) {
        e.view->show();
        e.view->raise();
    } else {
        e.view->hide();
    }
    return e;
}

void SettingsToastStack::leave(Entry& entry, const design::Animation& animation) {
    entry.leaving = true;
    // A toast with no presence has nothing to fade, so it is set to zero directly.
    if (entry.fade->presence() <= 0) {
        entry.fade->jumpTo(0);
    } else {
        entry.fade->animateTo(0, animation);
    }
}

void SettingsToastStack::receive(std::size_t index, std::unique_ptr<QWidget> toast) {
    Slot& slot = slots_.at(index);
    // What the feed holds when the view opens is there from the start, as the rest of the tab.
    const bool opening = !std::exchange(slot.heard, true);
    if (!toast) {
        if (slot.current) {
            leave(*slot.current, feedAnimation());
            // Clearing the slot first lets `arrange` close up the gap while the old toast fades
            // out.
            slot.current = nullptr;
            arrange(feedAnimation());
        }
        return;
    }
    if (Entry* old = slot.current) {
        // The same toast with news: the new one takes the old one's place as it stands.
        Entry& e = add(std::move(toast), old->top.value(), old->fade->presence());
        e.placed = old->placed;
        // A fade that was under way carries on toward the same end in the new toast.
        if (old->fade->animating()) {
            e.fade->animateTo(old->fade->target(), feedAnimation());
        }
        slot.current = &e;
        // The old entry is erased at once, with no fade of its own, which also destroys its
        // widget.
        entries_.erase(std::find_if(entries_.begin(), entries_.end(),
                                    [old](const auto& p) { return p.get() == old; }));
        arrange(feedAnimation());
        place(e);
        return;
    }
    // A first delivery while shown appears fully at once; any later one starts at zero and fades
    // in if the stack is shown, and a hidden stack keeps it at zero.
    Entry& e = add(std::move(toast), 0, opening && shown_ ? 1 : 0);
    slot.current = &e;
    arrange(feedAnimation());
    if (shown_ && !opening) {
        e.fade->animateTo(1, feedAnimation());
    }
    place(e);
}

void SettingsToastStack::arrange(std::optional<design::Animation> animation) {
    // Tops add up from the padding: toasts 40 and 60 high get tops 14 and 64. Empty slots take no
    // room.
    double y = kTopPadding;
    for (auto& slot : slots_) {
        Entry* e = slot.current;
        if (!e) {
            continue;
        }
        // A toast placed for the first time, or any toast when there is no animation, jumps
        // straight to its place.
        if (!e->placed || !animation) {
            e->top.set(y);
            e->placed = true;
        } else if (e->top.target() != y) {
            e->top.animate(y, *animation);
        }
        y += sizeOf(*e->view).height() + kSpacing;
    }
}

void SettingsToastStack::setShown(bool shown, std::optional<design::Animation> animation) {
    shown_ = shown;
    for (auto& slot : slots_) {
        Entry* e = slot.current;
        if (!e) {
            continue;
        }
        // Showing comes before the fade-in so the toast is visible while it fades in; on hiding,
        // the fade's last step hides it.
        if (shown) {
            e->view->show();
            e->view->raise();
        }
        if (animation) {
            e->fade->animateTo(shown ? 1 : 0, *animation);
        } else {
            e->fade->jumpTo(shown ? 1 : 0);
        }
    }
}

void SettingsToastStack::relayout() {
    // Places every entry, including those still fading out, after resetting the current ones' tops
    // at once.
    arrange(std::nullopt);
    for (auto& e : entries_) {
        place(*e);
    }
}

void SettingsToastStack::purge() {
    // Drops only entries that are leaving and have fully faded; a hidden, kept toast is never
    // purged.
    std::erase_if(entries_, [](const auto& e) { return e->leaving && e->fade->gone(); });
}

} // namespace velmo::windows
