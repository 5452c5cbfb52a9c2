/*
 * Hands out the build's VELMO_VERSION and VELMO_BUILD macros as string views.
 */
#include "core/BuildInfo.h"

namespace velmo::core {

std::string_view buildVersion() {
    return VELMO_VERSION;
}

std::string_view buildNumber() {
    return VELMO_BUILD;
}

} // namespace velmo::core
