#pragma once

#include "runtime/UserDefaults.h"

#include <functional>
#include <string>

namespace velmo::runtime {

// The user defaults kept in one XML property list, read once at construction and rewritten
// atomically (mode 0600, folder 0700) on every change. A file that does not parse is moved aside
// to "<name>.corrupt-<timestamp>" and the store starts empty; a file that exists but cannot be
// read is left alone and never overwritten. A failed write is logged and the value stays in
// memory, so the app runs on.
class PlistFileDefaults final : public UserDefaults {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    explicit PlistFileDefaults(std::string path, WallClock clock = {});

    std::optional<DefaultsValue> value(const std::string& key) const override;
    void set(const std::string& key, DefaultsValue v) override;
    void remove(const std::string& key) override;

    const std::string& path() const { return path_; }
    // Where a corrupt file was moved at load, if it was.
    const std::string& movedAsidePath() const { return movedAside_; }

private:
    void load();
    void save();

    std::string path_;
    WallClock clock_;
    DefaultsDictionary values_;
    std::string movedAside_;
    bool readOnly_ = false;
};

} // namespace velmo::runtime
