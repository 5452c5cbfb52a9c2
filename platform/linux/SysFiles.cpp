#include "platform/linux/SysFiles.h"

#include "runtime/Files.h"

#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <memory>

namespace velmo::platform::sysfiles {

std::optional<std::string> read(const std::string& path) {
    return runtime::readFile(path, 1 << 20);
}

std::optional<std::string> readLine(const std::string& path) {
    auto text = read(path);
    if (!text) {
        return std::nullopt;
    }
    if (const auto nl = text->find('\n'); nl != std::string::npos) {
        text->resize(nl);
    }
    while (!text->empty() && (text->back() == ' ' || text->back() == '\t')) {
        text->pop_back();
    }
    return text;
}

std::optional<long long> readInteger(const std::string& path) {
    const auto line = readLine(path);
    if (!line || line->empty()) {
        return std::nullopt;
    }
    long long v = 0;
    const auto* end = line->data() + line->size();
    const auto [ptr, ec] = std::from_chars(line->data(), end, v);
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return v;
}

std::vector<std::string> list(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return names;
    }
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace velmo::platform::sysfiles
