#pragma once

#include <QDBusConnection>

namespace velmo::app {

// One Velmo per session: the app owns the session-bus name com.qv.velmo.
class SingleInstance {
public:
    static constexpr const char* kBusName = "com.qv.velmo";
    enum class Claim { owned, alreadyRunning, noBus };

    // Asks for the name without queueing or replacing. Without a bus, or on a bus error, it
    // logs one line and answers noBus: the app runs on alone.
    static Claim claim(const QDBusConnection& bus);
};

} // namespace velmo::app
