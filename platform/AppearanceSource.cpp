#include "platform/AppearanceSource.h"

namespace velmo::platform {

std::optional<bool> AppearanceSource::darkFromColorScheme(std::uint32_t scheme) {
    switch (scheme) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

} // namespace velmo::platform
