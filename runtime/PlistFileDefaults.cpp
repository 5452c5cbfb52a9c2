#include "runtime/PlistFileDefaults.h"

#include "runtime/Files.h"
#include "runtime/Log.h"
#include "runtime/Plist.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fmt/format.h>
#include <sys/stat.h>

namespace velmo::runtime {
namespace {

constexpr std::size_t kMaxDefaultsBytes = 8 * 1024 * 1024;

std::string timestampForName(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

} // namespace

PlistFileDefaults::PlistFileDefaults(std::string path, WallClock clock)
    : path_(std::move(path)), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] { return std::chrono::system_clock::now(); };
    }
    load();
}

void PlistFileDefaults::load() {
    if (!fileExists(path_)) {
        return;
    }
    struct stat st {};
    const bool oversized = ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                           static_cast<std::size_t>(st.st_size) > kMaxDefaultsBytes;
    std::optional<std::string> bytes;
    if (!oversized) {
        auto read = tryReadFile(path_, kMaxDefaultsBytes);
        if (!read.bytes) {
            // Unreadable is not corrupt: leave the file alone and never write over it.
            readOnly_ = true;
            Log::error(logcat::defaults,
                       fmt::format("defaults file cannot be read ({}); settings changed now will "
                                   "not be kept",
                                   read.error));
            return;
        }
        bytes = std::move(read.bytes);
    }
    std::optional<DefaultsValue> root;
    if (bytes) {
        auto plist = parsePlist(*bytes, kMaxDefaultsBytes);
        root = fromPlist(plist.get());
    }
    if (root && root->as<DefaultsDictionary>()) {
        values_ = std::move(*std::get_if<DefaultsDictionary>(&root->value));
        return;
    }
    // Never delete what the user had: keep it aside under a new name and start empty.
    std::string aside = path_ + ".corrupt-" + timestampForName(clock_());
    for (int n = 1; fileExists(aside); ++n) {
        aside = path_ + ".corrupt-" + timestampForName(clock_()) + "-" + std::to_string(n);
    }
    if (std::rename(path_.c_str(), aside.c_str()) == 0) {
        movedAside_ = aside;
        Log::warning(
            logcat::defaults,
            fmt::format("defaults file {} is not a property list; moved to {}", path_, aside));
    } else {
        Log::error(logcat::defaults,
                   fmt::format("defaults file {} is not a property list and could "
                               "not be moved aside: {}",
                               path_, std::strerror(errno)));
    }
}

std::optional<DefaultsValue> PlistFileDefaults::value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void PlistFileDefaults::set(const std::string& key, DefaultsValue v) {
    if (const auto* d = v.as<DefaultsDate>()) {
        v = std::chrono::floor<std::chrono::seconds>(*d);
    }
    values_[key] = std::move(v);
    save();
}

void PlistFileDefaults::remove(const std::string& key) {
    if (values_.erase(key) > 0) {
        save();
    }
}

void PlistFileDefaults::save() {
    if (readOnly_) {
        return;
    }
    const auto slash = path_.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (auto err = makeDirectories(path_.substr(0, slash), 0700)) {
            Log::error(logcat::defaults, fmt::format("cannot keep defaults: {}", *err));
            return;
        }
    }
    auto plist = toPlist(DefaultsValue(values_));
    if (auto err = writeFileAtomically(path_, plistToXml(plist.get()), 0600)) {
        Log::error(logcat::defaults, fmt::format("cannot keep defaults: {}", *err));
    }
}

} // namespace velmo::runtime
