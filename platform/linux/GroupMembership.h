#pragma once

#include <string>
#include <sys/types.h>

namespace velmo::platform {

// Whether the user `uid` belongs to `group`, read afresh from the user and group databases (so a
// membership granted during this login counts at once, unlike the process's own groups).
bool isUserInGroup(uid_t uid, const std::string& group);

} // namespace velmo::platform
