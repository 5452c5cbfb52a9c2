#pragma once

#include <string_view>

namespace velmo::core {

// The version the build was made as (the CMake cache's VELMO_VERSION and VELMO_BUILD).
std::string_view buildVersion();
std::string_view buildNumber();

} // namespace velmo::core
