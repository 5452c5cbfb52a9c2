#pragma once

#include "platform/LoginItem.h"

namespace velmo::app {

class AppSettings;

// Keeps the app's login item in line with the launch-at-login setting. Never writes the
// setting: the user's wish stays, and the next sync tries again when the system differs.
class LaunchAtLoginManager {
public:
    LaunchAtLoginManager(platform::LoginItem& item, const AppSettings& settings)
        : item_(item), settings_(settings) {}

    void sync();
    void apply(bool enabled);

private:
    platform::LoginItem& item_;
    const AppSettings& settings_;
};

} // namespace velmo::app
