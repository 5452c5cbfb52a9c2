/*
 * Grabs one global hot key on a separate X connection opened from DISPLAY. A socket notifier on
 * that connection's descriptor drives `processEvents`, which passes each queued event to
 * `Impl::handle`. `grab` first reads which modifier bits carry Alt, Super and NumLock. It then
 * grabs every keycode of the keysym in four lock variants and keeps the grab only if all of them
 * succeed. `handle` calls the press handler once per physical press, suppressing the server's
 * auto-repeat.
 */
#include "platform/linux/XcbHotkeyBackend.h"
#include "platform/linux/XcbReply.h"

#include "platform/linux/EwmhWindowList.h"
#include "runtime/Log.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace velmo::platform {

namespace {

using runtime::Log;
using runtime::logcat::hotkey;

// This is the X error a key grab gets when another client already holds the same combination. It
// is mapped to a readable message in `grab`.
constexpr int kBadAccess = 10;

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* k) const { xcb_key_symbols_free(k); }
};

// Keysyms of the modifier keys, from X11's keysymdef.
constexpr xcb_keysym_t kAltL = 0xffe9, kAltR = 0xffea, kSuperL = 0xffeb, kSuperR = 0xffec,
                       kMetaL = 0xffe7, kMetaR = 0xffe8, kNumLock = 0xff7f;

// These defaults stand when the modifier map cannot be read or a key is not found in it.
struct ModifierBits {
    std::uint16_t alt = XCB_MOD_MASK_1;
    std::uint16_t super = XCB_MOD_MASK_4;
    std::uint16_t numLock = XCB_MOD_MASK_2;
};

} // namespace

struct XcbHotkeyBackend::Impl {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    // What is grabbed now.
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> grabbed;
    std::vector<xcb_keycode_t> keycodes;
    std::uint16_t wantedMods = 0;
    std::uint16_t ignoredMods = 0;
    std::function<void()> onPress;
    bool down = false;
    std::optional<xcb_timestamp_t> lastRelease;

    ~Impl() {
        notifier.reset(); // before the descriptor it watches goes away
        if (conn != nullptr) {
            xcb_disconnect(conn);
        }
    }

    // Which modifier bits carry Alt, Super and NumLock on this server.
    ModifierBits readModifierMap(xcb_key_symbols_t* symbols) const {
        ModifierBits bits;
        XReply<xcb_get_modifier_mapping_reply_t> reply(
            xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
        if (!reply) {
            return bits;
        }
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int perModifier = reply->keycodes_per_modifier;
        bool foundAlt = false, foundSuper = false, foundNum = false;
        // Indices 0 to 2 are Shift, Lock and Control. Index `mod` uses bit 1<<mod, so mod 3 is
        // 0x08 (Mod1). The keycodes are stored modifier by modifier: with 4 per modifier, Mod1's
        // keycodes are entries 12 to 15.
        for (int mod = 3; mod < 8; ++mod) { // Mod1..Mod5
            const auto bit = static_cast<std::uint16_t>(1u << mod);
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[mod * perModifier + i];
                if (code == 0) {
                    continue;
                }
                // The first four keysym columns of each keycode are searched. For each role, the
                // first modifier found wins.
                for (int col = 0; col < 4; ++col) {
                    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, code, col);
                    if (!foundAlt &&
                        (sym == kAltL || sym == kAltR || sym == kMetaL || sym == kMetaR)) {
                        bits.alt = bit;
                        foundAlt = true;
                    } else if (!foundSuper && (sym == kSuperL || sym == kSuperR)) {
                        bits.super = bit;
                        foundSuper = true;
                    } else if (!foundNum && sym == kNumLock) {
                        bits.numLock = bit;
                        foundNum = true;
                    }
                }
            }
        }
        return bits;
    }

    void ungrabAll() {
        for (const auto& [code, mods] : grabbed) {
            xcb_ungrab_key(conn, code, root, mods);
        }
        grabbed.clear();
        keycodes.clear();
        onPress = nullptr;
        down = false;
        lastRelease.reset();
        if (conn != nullptr) {
            xcb_flush(conn);
        }
    }

    bool ours(xcb_keycode_t code, std::uint16_t state) const {
        // Lock, NumLock and the pointer-button bits above 0xff are dropped before the exact
        // comparison. For example, wanted Control|Mod1 = 0x0C matches state 0x11C (NumLock 0x10,
        // Button1 0x100).
        return std::find(keycodes.begin(), keycodes.end(), code) != keycodes.end() &&
               (state & ~ignoredMods & 0xff) == wantedMods;
    }

    void handle(xcb_generic_event_t* event) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (!ours(e->detail, e->state)) {
                return;
            }
            // The server repeats a held key as a release and a press with one time stamp.
            const bool repeat = down || (lastRelease && *lastRelease == e->time);
            down = true;
            if (!repeat && onPress) {
                onPress();
            }
        } else if (type == XCB_KEY_RELEASE) {
            auto* e = reinterpret_cast<xcb_key_release_event_t*>(event);
            // A release clears `down` for any of our keycodes, whatever the modifiers. This covers
            // the case where a modifier was let go first.
            if (std::find(keycodes.begin(), keycodes.end(), e->detail) != keycodes.end()) {
                down = false;
                lastRelease = e->time;
            }
        }
    }
};

// Each early return leaves `conn` null, so `available()` is false and `grab` reports an error.
XcbHotkeyBackend::XcbHotkeyBackend(const Env& env) : impl_(std::make_unique<Impl>()) {
    if (isWaylandSession(env)) {
        Log::info(hotkey, "Wayland session: global hot key unavailable");
        return;
    }
    const auto display = env("DISPLAY");
    if (!display || display->empty()) {
        Log::info(hotkey, "no X display: global hot key unavailable");
        return;
    }
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(display->c_str(), &screenNumber);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        Log::warning(hotkey, "cannot connect to the X display: global hot key unavailable");
        return;
    }
    impl_->conn = conn;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    impl_->root = it.data->root;
    // The notifier fires whenever the connection's socket becomes readable. It is reset in `~Impl`
    // before the disconnect.
    impl_->notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn), QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated,
                     [this] { processEvents(); });
}

XcbHotkeyBackend::~XcbHotkeyBackend() {
    // Ungrabbing happens here, while `Impl` still holds the connection. `Impl`'s own destructor
    // disconnects afterwards.
    if (available()) {
        impl_->ungrabAll();
    }
}

bool XcbHotkeyBackend::available() const {
    return impl_->conn != nullptr && !xcb_connection_has_error(impl_->conn);
}

std::optional<HotkeyGrabError> XcbHotkeyBackend::grab(HotkeyKey key,
                                                      std::function<void()> onPress) {
    if (!available()) {
        return HotkeyGrabError{-1, "no X11 connection"};
    }
    // A new grab replaces the old one, and this also drops the old press handler.
    impl_->ungrabAll();
    auto* conn = impl_->conn;
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(conn));
    const ModifierBits bits = impl_->readModifierMap(symbols.get());

    std::uint16_t mods = 0;
    if (key.modifiers & hotkeymod::control) {
        mods |= XCB_MOD_MASK_CONTROL;
    }
    if (key.modifiers & hotkeymod::shift) {
        mods |= XCB_MOD_MASK_SHIFT;
    }
    if (key.modifiers & hotkeymod::alt) {
        mods |= bits.alt;
    }
    if (key.modifiers & hotkeymod::super) {
        mods |= bits.super;
    }
    XReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), key.keysym));
    std::vector<xcb_keycode_t> keycodes;
    // The keycode list ends at XCB_NO_SYMBOL. A keysym can appear in several columns of the same
    // keycode, hence the duplicate check.
    for (const xcb_keycode_t* c = codes.get(); c != nullptr && *c != XCB_NO_SYMBOL; ++c) {
        if (std::find(keycodes.begin(), keycodes.end(), *c) == keycodes.end()) {
            keycodes.push_back(*c);
        }
    }
    if (keycodes.empty()) {
        return HotkeyGrabError{-1, fmt::format("no key for keysym {:#x}", key.keysym)};
    }

    const std::uint16_t ignored = XCB_MOD_MASK_LOCK | bits.numLock;
    // Grabs match the modifier state exactly, so each keycode is grabbed with neither, either, or
    // both of CapsLock and NumLock. Two keycodes therefore make eight grabs.
    const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, bits.numLock, ignored};
    // All the checked grabs are sent before the first check waits, so the server answers them
    // together.
    std::vector<std::pair<xcb_void_cookie_t, std::pair<xcb_keycode_t, std::uint16_t>>> cookies;
    for (const auto code : keycodes) {
        for (const auto extra : variants) {
            const auto m = static_cast<std::uint16_t>(mods | extra);
            cookies.push_back({xcb_grab_key_checked(conn, 1, impl_->root, m, code,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                               {code, m}});
        }
    }
    std::optional<HotkeyGrabError> failure;
    // Only the first error is reported. The grabs that succeeded are recorded so they can be
    // undone below.
    for (const auto& [cookie, grab] : cookies) {
        XReply<xcb_generic_error_t> error(xcb_request_check(conn, cookie));
        if (error) {
            if (!failure) {
                failure = HotkeyGrabError{error->error_code,
                                          error->error_code == kBadAccess
                                              ? "the combination is held by another client"
                                              : fmt::format("X error {}", error->error_code)};
            }
        } else {
            impl_->grabbed.push_back(grab);
        }
    }
    // It is all or nothing: a partial grab is undone, and the press state was already cleared by
    // `ungrabAll`.
    if (failure) {
        impl_->ungrabAll();
        return failure;
    }
    impl_->keycodes = std::move(keycodes);
    impl_->wantedMods = mods;
    impl_->ignoredMods = ignored;
    impl_->onPress = std::move(onPress);
    // Events xcb queued while waiting for the grab replies would otherwise sit there until the
    // socket next turns readable.
    processEvents();
    return std::nullopt;
}

void XcbHotkeyBackend::ungrab() {
    if (available()) {
        impl_->ungrabAll();
    }
}

void XcbHotkeyBackend::processEvents() {
    if (!available()) {
        // A broken connection stays readable forever: stop watching it, or the loop would spin.
        if (impl_->notifier && impl_->notifier->isEnabled()) {
            impl_->notifier->setEnabled(false);
            Log::warning(hotkey, "lost the X connection: global hot key unavailable");
        }
        return;
    }
    // Drains every event already received, without blocking. `xcb_poll_for_event` returns null
    // when none are left.
    while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(impl_->conn)}) {
        impl_->handle(event.get());
    }
}

} // namespace velmo::platform
