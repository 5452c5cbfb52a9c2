/*
 * Runs core::platformText on the text before and after the name separately, leaving the name
 * itself untouched.
 */
#include "startup/NamedText.h"

#include "core/PlatformWords.h"

namespace velmo::startup {

std::string platformTextAround(std::string_view before, std::string_view name,
                               std::string_view after) {
    return core::platformText(before) + std::string(name) + core::platformText(after);
}

} // namespace velmo::startup
