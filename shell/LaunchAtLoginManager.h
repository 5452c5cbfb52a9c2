#pragma once

#include "platform/LoginItem.h"

namespace velmo::core {
class AppSettings;
}

namespace velmo::shell {

// Keeps the app's login item in line with the launch-at-login setting. Never writes the
// setting: the user's wish stays, and the next sync tries again when the system differs.
class LaunchAtLoginManager {
public:
    LaunchAtLoginManager(platform::LoginItem& item, const core::AppSettings& settings)
        : item_(item), settings_(settings) {}

    void sync();
    void apply(bool enabled);

private:
    platform::LoginItem& item_;
    const core::AppSettings& settings_;
};

} // namespace velmo::shell
