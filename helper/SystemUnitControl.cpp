#include "helper/SystemUnitControl.h"

#include "helper/ChangeLog.h"
#include "protocol/Constants.h"
#include "protocol/StartupMoveRules.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <string_view>

namespace velmo::helper {
namespace {

using protocol::HelperReply;
using protocol::kCodeRejected;
using runtime::escapeForLog;
using runtime::Log;
using runtime::logcat::helper;

HelperReply refuse(const std::string& text, const std::string& unit) {
    Log::error(helper, "moveLaunchAgentPlist rejected: " + unit + ": " + text);
    return {kCodeRejected, "Rejected: " + text};
}

bool isEntry(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string describe(const std::vector<std::string>& arguments, const CommandResult& result) {
    std::string line = "moveLaunchAgentPlist: systemctl";
    for (const auto& a : arguments) {
        line += " " + a;
    }
    return line + " exit=" + std::to_string(result.exitCode);
}

} // namespace

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

bool hasEnablementLink(int dirFd, const std::string& unit) {
    const int listing = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return false;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), &::closedir);
    if (!dir) {
        ::close(listing);
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!protocol::isEnablementFolderName(name)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        const std::string link = name + "/" + unit;
        if (::fstatat(dirFd, link.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            return true;
        }
    }
    return false;
}

SystemUnitControl::SystemUnitControl(const ServiceConfig& config, ToolRunner& runner,
                                     PeerCredentials caller)
    : config_(config), runner_(runner), caller_(caller) {}

// The questions: a query that exits non-zero may still have answered ("inactive" exits 3), so
// whether it failed is for its reader to say.
CommandResult SystemUnitControl::systemctl(const std::vector<std::string>& arguments) {
    auto result = runner_.run(config_.tools.systemctl, arguments, config_.toolTimeout);
    Log::info(helper, describe(arguments, result));
    return result;
}

// Told before it is asked: a daemon killed while systemd acts still leaves whose change it was.
bool SystemUnitControl::change(const std::vector<std::string>& arguments) {
    std::string asking = "moveLaunchAgentPlist: asking systemctl";
    for (const auto& a : arguments) {
        asking += " " + a;
    }
    logChange(caller_, asking);
    const auto result = runner_.run(config_.tools.systemctl, arguments, config_.toolTimeout);
    const std::string line = describe(arguments, result);
    if (result.exitCode != 0) {
        const std::string why = firstLine(result.combinedOutput());
        logChangeError(caller_, line + (why.empty() ? "" : ": " + escapeForLog(why)));
        return false;
    }
    logChange(caller_, line);
    return true;
}

bool SystemUnitControl::isEnabled(const std::string& unit) {
    // "static", "alias", "indirect", "generated" and the runtime states all exit 0 as well; only
    // "enabled" means the administrator asked for the unit to start with the computer.
    return firstLine(systemctl({"is-enabled", "--", unit}).standardOutput) == "enabled";
}

bool SystemUnitControl::definedElsewhere(const std::string& unit) const {
    const auto templateName = protocol::unitTemplateOf(unit);
    for (const auto& folder : config_.otherUnitFolders) {
        if (isEntry(folder + "/" + unit) ||
            (templateName && isEntry(folder + "/" + *templateName))) {
            return true;
        }
    }
    for (const auto& script : protocol::initScriptsOf(unit)) {
        if (isEntry(config_.initScriptFolder + "/" + script)) {
            return true;
        }
    }
    return false;
}

std::optional<HelperReply> SystemUnitControl::refuseMovingAside(int dirFd, const std::string& unit,
                                                                const struct stat& file) {
    if (file.st_size == 0) {
        return refuse("empty unit file (it masks a unit)", unit);
    }
    if (definedElsewhere(unit)) {
        return refuse("another unit folder defines a unit of the same name", unit);
    }
    if (!hasEnablementLink(dirFd, unit) && !isEnabled(unit)) {
        return refuse("unit is not enabled", unit);
    }
    return std::nullopt;
}

std::optional<bool> SystemUnitControl::isStillEnabled(int dirFd, const std::string& unit) {
    if (hasEnablementLink(dirFd, unit)) {
        return true;
    }
    const std::string state = firstLine(systemctl({"is-enabled", "--", unit}).standardOutput);
    if (state == "enabled") {
        return true;
    }
    static constexpr std::string_view kOtherStates[] = {
        "enabled-runtime", "linked", "linked-runtime", "alias",    "masked",
        "masked-runtime",  "static", "indirect",       "disabled", "generated",
        "transient",       "bad",    "not-found"};
    if (std::find(std::begin(kOtherStates), std::end(kOtherStates), state) !=
        std::end(kOtherStates)) {
        return false;
    }
    Log::error(helper, "moveLaunchAgentPlist: systemd gave no enablement for " + unit +
                           (state.empty() ? std::string() : ": " + escapeForLog(state)));
    return std::nullopt;
}

std::optional<bool> SystemUnitControl::isActive(const std::string& unit) {
    const std::string state = firstLine(systemctl({"is-active", "--", unit}).standardOutput);
    if (state == "active" || state == "activating" || state == "reloading" ||
        state == "refreshing") {
        return true;
    }
    if (state == "inactive" || state == "failed" || state == "deactivating" ||
        state == "maintenance") {
        return false;
    }
    Log::error(helper, "moveLaunchAgentPlist: systemd gave no state for " + unit +
                           (state.empty() ? std::string() : ": " + escapeForLog(state)));
    return std::nullopt;
}

bool SystemUnitControl::stop(const std::string& unit) {
    return change({"stop", "--no-block", "--", unit});
}

bool SystemUnitControl::start(const std::string& unit) {
    return change({"start", "--no-block", "--", unit});
}

bool SystemUnitControl::reload() {
    return change({"daemon-reload"});
}

} // namespace velmo::helper
