/*
 * Fills SettingsLinks from macros the build defines. Compilation stops with an error if any of the
 * three is undefined.
 */
#include "windows/settings/SettingsLinks.h"

#if !defined(VELMO_FEEDBACK_URL) || !defined(VELMO_MAKER_URL) || !defined(VELMO_MAKER_SITE_NAME)
#error "The settings' web addresses come from the build (cmake/Velmo.cmake)"
#endif

namespace velmo::windows {

SettingsLinks SettingsLinks::forThisBuild() {
    return {VELMO_FEEDBACK_URL, VELMO_MAKER_URL, VELMO_MAKER_SITE_NAME};
}

} // namespace velmo::windows
