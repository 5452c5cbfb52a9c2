#include "platform/Desktop.h"

#include <algorithm>
#include <cctype>

namespace velmo::platform {

bool Desktop::isOpenableUrl(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool hasControl =
        std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    if (hasControl) {
        return false;
    }
    if (scheme == "mailto") {
        return url.size() > colon + 1;
    }
    return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0 &&
           url.size() > colon + 3;
}

} // namespace velmo::platform
