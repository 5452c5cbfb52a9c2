#include "platform/AppUnitName.h"

namespace velmo::platform {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The path of the hierarchy that carries systemd's units, from one cgroup file.
std::optional<std::string_view> systemdPath(std::string_view text) {
    std::optional<std::string_view> named;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            nl = text.size();
        }
        const auto line = text.substr(start, nl - start);
        start = nl + 1;
        if (line.starts_with("0::") && line.size() > 4) {
            return line.substr(3);
        }
        const auto first = line.find(':');
        const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second != std::string_view::npos &&
            line.substr(first + 1, second - first - 1) == "name=systemd") {
            named = line.substr(second + 1);
        }
    }
    return named;
}

} // namespace

std::string unescapeUnitName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int hi = hexValue(name[i + 2]);
            const int lo = hexValue(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

std::optional<AppUnit> parseAppUnitName(std::string_view unit) {
    if (!unit.starts_with("app-")) {
        return std::nullopt;
    }
    std::string_view body;
    if (unit.ends_with(".service")) {
        body = unit.substr(4, unit.size() - 4 - 8);
        if (const auto at = body.find('@'); at != std::string_view::npos) {
            body = body.substr(0, at);
        }
    } else if (unit.ends_with(".scope")) {
        body = unit.substr(4, unit.size() - 4 - 6);
        const auto dash = body.rfind('-');
        if (dash == std::string_view::npos || dash + 1 == body.size()) {
            return std::nullopt;
        }
        body = body.substr(0, dash);
    } else {
        return std::nullopt;
    }
    // Dashes inside the id are escaped, so the first bare dash ends the launcher's name.
    AppUnit result;
    if (const auto dash = body.find('-'); dash != std::string_view::npos) {
        result.launcher = unescapeUnitName(body.substr(0, dash));
        body = body.substr(dash + 1);
    }
    result.appId = unescapeUnitName(body);
    if (result.appId.empty() || result.appId.find('/') != std::string::npos ||
        result.appId.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string_view> systemdCgroupPath(std::string_view cgroupText) {
    return systemdPath(cgroupText);
}

std::optional<AppUnit> appUnitFromCgroup(std::string_view cgroupText) {
    const auto path = systemdPath(cgroupText);
    if (!path) {
        return std::nullopt;
    }
    // Innermost first: an app may create sub-groups inside its own unit.
    auto rest = *path;
    while (!rest.empty()) {
        const auto slash = rest.rfind('/');
        const auto component = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (auto unit = parseAppUnitName(component)) {
            return unit;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        rest = rest.substr(0, slash);
    }
    return std::nullopt;
}

} // namespace velmo::platform
