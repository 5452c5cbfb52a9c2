#include "helper/UnitStateRecord.h"

#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::helper {
namespace {

using runtime::Log;
using runtime::logcat::helper;

// One line for the state, then one for a pause (before or after its rename) or an Enable not yet
// seen through. Records written before the second line existed read as finished pauses, which
// they are.
constexpr std::string_view kActive = "active\n";
constexpr std::string_view kInactive = "inactive\n";
constexpr std::string_view kPausing = "pausing\n";
constexpr std::string_view kEnabling = "enabling\n";
constexpr std::string_view kReloading = "reloading\n";

using State = UnitStateRecord::State;

// Every state a record can say: at most one mark, as a change is at one step of one kind.
constexpr State kStates[] = {{true, false, false},       {false, false, false},
                             {true, true, false},        {false, true, false},
                             {true, false, true},        {false, false, true},
                             {true, false, false, true}, {false, false, false, true}};

std::string textOf(State state) {
    std::string text(state.wasActive ? kActive : kInactive);
    if (state.pausing) {
        text += kPausing;
    } else if (state.enabling) {
        text += kEnabling;
    } else if (state.reloading) {
        text += kReloading;
    }
    return text;
}

// Only what root alone can have written is believed.
bool ownedByUsAlone(const struct stat& st) {
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string recordName(const std::string& unit) {
    return unit + ".state";
}

} // namespace

UnitStateRecord::UnitStateRecord(std::string folder) : folder_(std::move(folder)) {}

bool UnitStateRecord::save(const std::string& unit, State state) const {
    runtime::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0 || !ownedByUsAlone(st)) {
        Log::error(helper, "unit state: cannot use " + folder_ + "; " + unit +
                               " will not be started when it comes back");
        return false;
    }
    const std::string name = recordName(unit);
    const std::string temp = name + ".new";
    ::unlinkat(dir.get(), temp.c_str(), 0); // left over from an interrupted save
    runtime::UniqueFd fd(::openat(dir.get(), temp.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const std::string text = textOf(state);
    bool ok =
        fd && ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ok && ::fsync(fd.get()) == 0;
    fd.reset();
    ok = ok && ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) == 0;
    ok = ok && ::fsync(dir.get()) == 0;
    if (!ok) {
        Log::error(helper, "unit state: cannot record " + unit + ": " + std::strerror(errno));
        ::unlinkat(dir.get(), temp.c_str(), 0);
    }
    return ok;
}

std::optional<UnitStateRecord::State> UnitStateRecord::read(const std::string& unit) const {
    runtime::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0 || !ownedByUsAlone(st)) {
        return std::nullopt;
    }
    runtime::UniqueFd fd(::openat(dir.get(), recordName(unit).c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !ownedByUsAlone(st)) {
        return std::nullopt;
    }
    std::array<char, 32> buf{};
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n <= 0) {
        return std::nullopt;
    }
    const std::string_view text(buf.data(), static_cast<std::size_t>(n));
    for (const State state : kStates) {
        if (text == textOf(state)) {
            return state;
        }
    }
    return std::nullopt;
}

std::vector<std::string> UnitStateRecord::enablesBegun() const {
    std::vector<std::string> names;
    runtime::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    DIR* listing = dir ? ::fdopendir(dir.get()) : nullptr;
    if (listing == nullptr) {
        return names;
    }
    dir.release(); // the listing owns it now
    constexpr std::string_view kSuffix = ".state";
    while (const dirent* e = ::readdir(listing)) {
        const std::string_view name(e->d_name);
        if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) {
            continue;
        }
        std::string unit(name.substr(0, name.size() - kSuffix.size()));
        if (const auto state = read(unit); state && state->enabling) {
            names.push_back(std::move(unit));
        }
    }
    ::closedir(listing);
    return names;
}

bool UnitStateRecord::move(const std::string& fromName, const std::string& toName) const {
    runtime::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        return false;
    }
    if (::renameat(dir.get(), recordName(fromName).c_str(), dir.get(),
                   recordName(toName).c_str()) != 0) {
        if (errno != ENOENT) {
            Log::error(helper, "unit state: cannot move the record of " + fromName + ": " +
                                   std::strerror(errno));
            return false;
        }
        // No record came along: none may be left for the file it replaced.
        ::unlinkat(dir.get(), recordName(toName).c_str(), 0);
    }
    return ::fsync(dir.get()) == 0;
}

bool UnitStateRecord::forget(const std::string& unit) const {
    runtime::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir || ::unlinkat(dir.get(), recordName(unit).c_str(), 0) != 0) {
        return false;
    }
    ::fsync(dir.get());
    return true;
}

} // namespace velmo::helper
