/*
 * Keeps one small text record per set-aside unit in a single folder, and believes a record only
 * when the folder and the file belong to the effective user and cannot be written by group or
 * others. textOf writes a State as lines in a fixed order, and parse accepts only that order, with
 * every line after the first optional. Most operations open the folder afresh without following a
 * final symlink and work relative to that descriptor. save, move, exchange and forget then fsync
 * the folder so that a name change outlives a power loss. describes and writtenAt decide whether a
 * record that names no file still applies, by comparing the file's birth time with the record's
 * modification time.
 */
#include "helper/UnitStateRecord.h"

#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <array>
#include <cerrno>
#include <charconv>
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
// seen through, then the file the record is about and the uid it serves. Records written before
// the later lines existed read as they did: the second line's absence as a finished pause, the
// others' as a record of an earlier version.
constexpr std::string_view kActive = "active";
constexpr std::string_view kInactive = "inactive";
constexpr std::string_view kPausing = "pausing";
constexpr std::string_view kEnabling = "enabling";
constexpr std::string_view kReloading = "reloading";
constexpr std::string_view kFile = "file ";
constexpr std::string_view kUid = "uid ";
constexpr std::string_view kUnknown = "-";
// Past any record this version writes; a longer file is not one.
constexpr std::size_t kMaxRecord = 256;

using State = UnitStateRecord::State;

// At most one mark line is written, with pausing first, then enabling, then reloading; for example
// {wasActive, pausing, file 8/12 with no birth time} gives "active\npausing\nfile 8 12 -\n".
std::string textOf(const State& state) {
    std::string text(state.wasActive ? kActive : kInactive);
    text += '\n';
    if (state.pausing) {
        text.append(kPausing).append("\n");
    } else if (state.enabling) {
        text.append(kEnabling).append("\n");
    } else if (state.reloading) {
        text.append(kReloading).append("\n");
    }
    if (state.file) {
        text.append(kFile)
            .append(std::to_string(state.file->device) + " " + std::to_string(state.file->inode) +
                    " ")
            .append(state.file->born ? std::to_string(*state.file->born) : std::string(kUnknown))
            .append("\n");
    }
    if (state.askedBy) {
        text.append(kUid).append(std::to_string(*state.askedBy)).append("\n");
    }
    return text;
}

// Accepts only text that from_chars consumes entirely, so "12x", "", "+5" and values out of range
// for Number all give nullopt, and "-1" fails for unsigned types.
template <typename Number> std::optional<Number> numberOf(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// "DEV INO BORN", BORN "-" when the filesystem did not say.
std::optional<FileIdentity> fileOf(std::string_view text) {
    const auto first = text.find(' ');
    const auto second = first == std::string_view::npos ? first : text.find(' ', first + 1);
    // Fewer than two spaces means no identity. A third space falls into bornText and fails there;
    // for example "1 2 3 4" leaves "3 4".
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto device = numberOf<std::uint64_t>(text.substr(0, first));
    const auto inode = numberOf<std::uint64_t>(text.substr(first + 1, second - first - 1));
    const auto bornText = text.substr(second + 1);
    const auto born = numberOf<std::int64_t>(bornText);
    // A missing birth time is accepted only when spelled exactly "-". Any other text that is not a
    // number rejects the line.
    if (!device || !inode || (!born && bornText != kUnknown)) {
        return std::nullopt;
    }
    return FileIdentity{*device, *inode, born};
}

// The lines in the order textOf writes them, each but the first optional; anything else is no
// record this daemon or an earlier one wrote.
std::optional<State> parse(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // Every line, the last included, must end in a newline; text cut off mid-line is no
        // record.
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    std::size_t at = 0;
    State state;
    // The first line alone is required, and it must be one of the two states.
    if (lines.empty() || (lines[0] != kActive && lines[0] != kInactive)) {
        return std::nullopt;
    }
    state.wasActive = lines[at++] == kActive;
    // The second line counts as a mark only if it equals one of the three words, so at most one
    // flag is set. Otherwise `at` stays put and the line is tried as a file or uid line.
    if (at < lines.size()) {
        state.pausing = lines[at] == kPausing;
        state.enabling = lines[at] == kEnabling;
        state.reloading = lines[at] == kReloading;
        at += state.pausing || state.enabling || state.reloading ? 1 : 0;
    }
    // A file line that fails to parse rejects the whole record rather than reading as a record of
    // an earlier version.
    if (at < lines.size() && lines[at].starts_with(kFile)) {
        if (!(state.file = fileOf(lines[at].substr(kFile.size())))) {
            return std::nullopt;
        }
        ++at;
    }
    if (at < lines.size() && lines[at].starts_with(kUid)) {
        if (!(state.askedBy = numberOf<uid_t>(lines[at].substr(kUid.size())))) {
            return std::nullopt;
        }
        ++at;
    }
    // Any unknown, repeated or out-of-order line leaves `at` short; for example "inactive\nuid
    // 1000\nfile 1 2 3\n" consumes the uid line and stops at 2 of 3 lines, so it is rejected.
    return at == lines.size() ? std::optional(state) : std::nullopt;
}

// Only what root alone can have written is believed.
bool ownedByUsAlone(const struct stat& st) {
    // Mode 0644 under our euid passes, while 0664 or 0646 fails; this is checked on the folder
    // and, in read, on the file too.
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string recordName(const std::string& unit) {
    return unit + ".state";
}

} // namespace

UnitStateRecord::UnitStateRecord(std::string folder) : folder_(std::move(folder)) {}

bool UnitStateRecord::save(const std::string& unit, const State& state) const {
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
    // O_EXCL with O_NOFOLLOW means the descriptor is always a file this call created, never
    // something already lying under the temp name; it is created with mode 0600.
    runtime::UniqueFd fd(::openat(dir.get(), temp.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const std::string text = textOf(state);
    // One write with no retry, so a short write counts as failure.
    bool ok =
        fd && ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The content is flushed and closed before the rename, so the record's name never points at
    // data not yet on disk.
    ok = ok && ::fsync(fd.get()) == 0;
    fd.reset();
    ok = ok && ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) == 0;
    if (!ok) {
        // errno is kept before unlinkat can overwrite it.
        const int error = errno;
        ::unlinkat(dir.get(), temp.c_str(), 0);
        Log::error(helper, "unit state: cannot record " + unit + ": " + std::strerror(error));
        return false;
    }
    // The record reads as saved from here on, whether or not the folder reached the disk.
    if (::fsync(dir.get()) != 0) {
        Log::error(helper, "unit state: the record of " + unit +
                               " may not outlive a power loss: " + std::strerror(errno));
    }
    return true;
}

std::optional<UnitStateRecord::State> UnitStateRecord::read(const std::string& unit) const {
    runtime::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0 || !ownedByUsAlone(st)) {
        return std::nullopt;
    }
    // O_NONBLOCK keeps the open from hanging on a FIFO placed under the name, and S_ISREG then
    // rejects it.
    runtime::UniqueFd fd(::openat(dir.get(), recordName(unit).c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !ownedByUsAlone(st)) {
        return std::nullopt;
    }
    std::array<char, kMaxRecord> buf{};
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    // An empty file is no record, and a read that fills the buffer, for example 256 bytes, may be
    // cut off, so it is rejected; 255 bytes go on to parse.
    if (n <= 0 || static_cast<std::size_t>(n) == buf.size()) {
        return std::nullopt;
    }
    return parse(std::string_view(buf.data(), static_cast<std::size_t>(n)));
}

// Uses lstat by path, so a symlink or a record read would refuse still counts here.
bool UnitStateRecord::has(const std::string& unit) const {
    struct stat st {};
    return ::lstat((folder_ + "/" + recordName(unit)).c_str(), &st) == 0;
}

std::vector<std::string> UnitStateRecord::names() const {
    std::vector<std::string> names;
    runtime::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // On success fdopendir owns the descriptor; on failure UniqueFd still closes it.
    DIR* listing = dir ? ::fdopendir(dir.get()) : nullptr;
    if (listing == nullptr) {
        return names;
    }
    dir.release(); // the listing owns it now
    constexpr std::string_view kSuffix = ".state";
    while (const dirent* e = ::readdir(listing)) {
        const std::string_view name(e->d_name);
        // A bare ".state" is skipped, and save's "x.state.new" temp does not end in the suffix, so
        // it never appears as a name.
        if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) {
            names.emplace_back(name.substr(0, name.size() - kSuffix.size()));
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
        // ENOENT means fromName had no record to carry; any other error leaves both records
        // untouched.
        if (errno != ENOENT) {
            Log::error(helper, "unit state: cannot move the record of " + fromName + ": " +
                                   std::strerror(errno));
            return false;
        }
        // No record came along: none may be left for the file it replaced.
        if (::unlinkat(dir.get(), recordName(toName).c_str(), 0) != 0 && errno != ENOENT) {
            Log::error(helper, "unit state: cannot drop the record of " + toName + ": " +
                                   std::strerror(errno));
            return false;
        }
    }
    // A failed folder fsync is only logged: the rename has already taken effect.
    if (::fsync(dir.get()) != 0) {
        Log::error(helper, "unit state: the record of " + toName +
                               " may not outlive a power loss: " + std::strerror(errno));
    }
    return true;
}

bool UnitStateRecord::touch(const std::string& unit) const {
    runtime::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A null time array sets both times to now. Because writtenAt reads the mtime, this changes
    // what describes concludes for records that name no file.
    return dir &&
           ::utimensat(dir.get(), recordName(unit).c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
}

bool UnitStateRecord::exchange(const std::string& oneName, const std::string& otherName) const {
    runtime::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // RENAME_EXCHANGE fails unless both names exist, and then neither record moves.
    if (!dir || ::renameat2(dir.get(), recordName(oneName).c_str(), dir.get(),
                            recordName(otherName).c_str(), RENAME_EXCHANGE) != 0) {
        Log::error(helper, "unit state: cannot trade the records of " + oneName + " and " +
                               otherName + ": " + std::strerror(errno));
        return false;
    }
    if (::fsync(dir.get()) != 0) {
        Log::error(helper, "unit state: the records of " + oneName + " and " + otherName +
                               " may not outlive a power loss: " + std::strerror(errno));
    }
    return true;
}

bool UnitStateRecord::forget(const std::string& unit) const {
    runtime::UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // False both when there was no record and when it could not be removed. The folder fsync
    // result is not checked.
    if (!dir || ::unlinkat(dir.get(), recordName(unit).c_str(), 0) != 0) {
        return false;
    }
    ::fsync(dir.get());
    return true;
}

bool UnitStateRecord::describes(const std::string& unit, const State& state,
                                const FileIdentity& file) const {
    if (state.file) {
        return state.file->sameFileAs(file);
    }
    // A file whose filesystem gives no birth time is believed, whatever the record's age.
    if (!file.born) {
        return true;
    }
    const auto written = writtenAt(unit);
    // For example, born at 100 and written at 200 gives true; born at 300 gives false; with no
    // record file, the result is false.
    return written && *file.born <= *written;
}

std::optional<std::int64_t> UnitStateRecord::writtenAt(const std::string& unit) const {
    struct stat st {};
    if (::lstat((folder_ + "/" + recordName(unit)).c_str(), &st) != 0) {
        return std::nullopt;
    }
    // Seconds are scaled to nanoseconds and added; for example 5 s and 7 ns give 5'000'000'007.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

} // namespace velmo::helper
