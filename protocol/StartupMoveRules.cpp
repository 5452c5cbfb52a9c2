#include "protocol/StartupMoveRules.h"

#include "protocol/Constants.h"

namespace velmo::protocol {
namespace {

MoveCheck reject(std::string text, const std::string& log) {
    return {
        std::nullopt, {kCodeRejected, std::move(text)}, "moveLaunchAgentPlist rejected: " + log};
}

bool hasTraversal(const std::string& path) {
    return path.find("/../") != std::string::npos || path.ends_with("/..") ||
           path.find("//") != std::string::npos || path.find("/./") != std::string::npos ||
           path.ends_with("/.");
}

const StartupFolderRule* folderOf(const std::string& path,
                                  const std::vector<StartupFolderRule>& folders) {
    for (const auto& folder : folders) {
        if (path.size() > folder.path.size() + 1 && path.starts_with(folder.path) &&
            path[folder.path.size()] == '/') {
            return &folder;
        }
    }
    return nullptr;
}

// `longer` is `shorter` with `suffix` added.
bool addsSuffix(std::string_view shorter, std::string_view longer, std::string_view suffix) {
    return longer.size() == shorter.size() + suffix.size() && longer.starts_with(shorter) &&
           longer.ends_with(suffix);
}

// A paused copy set aside under its own removed name, or brought back from there: the one move
// of a name that already has a suffix to a longer one, checked before the others so that its
// entry is NAME, not the paused copy's name.
bool matchPausedCopy(MovePlan& plan) {
    const bool aside = addsSuffix(plan.fromName, plan.toName, kRemovedSuffix);
    if (!aside && !addsSuffix(plan.toName, plan.fromName, kRemovedSuffix)) {
        return false;
    }
    const std::string& paused = aside ? plan.fromName : plan.toName;
    if (!paused.ends_with(kDisabledSuffix)) {
        return false;
    }
    plan.kind = aside ? MovePlan::Kind::pausedCopyAside : MovePlan::Kind::pausedCopyBack;
    plan.entryName = paused.substr(0, paused.size() - kDisabledSuffix.size());
    return true;
}

// Sets the plan's kind and entry name from the two names; false when no transition fits.
bool matchTransition(MovePlan& plan) {
    if (matchPausedCopy(plan)) {
        return true;
    }
    const std::string& from = plan.fromName;
    const std::string& to = plan.toName;
    for (const auto suffix : kEntrySuffixes) {
        if (addsSuffix(from, to, suffix)) {
            plan.kind = MovePlan::Kind::addSuffix;
            plan.entryName = from;
            return true;
        }
        if (addsSuffix(to, from, suffix)) {
            plan.kind = MovePlan::Kind::removeSuffix;
            plan.entryName = to;
            return true;
        }
    }
    // A name set aside goes to the other suffix.
    for (const auto old : kEntrySuffixes) {
        if (!from.ends_with(old)) {
            continue;
        }
        const std::string base = from.substr(0, from.size() - old.size());
        for (const auto next : kEntrySuffixes) {
            if (next != old && addsSuffix(base, to, next)) {
                plan.kind = MovePlan::Kind::swapSuffix;
                plan.entryName = base;
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::vector<StartupFolderRule> allowedStartupFolderRules() {
    std::vector<StartupFolderRule> rules;
    rules.reserve(kAllowedStartupFolders.size());
    for (const auto& folder : kAllowedStartupFolders) {
        rules.push_back({std::string(folder.path), std::string(folder.extension),
                         folder.extension == ".service"});
    }
    return rules;
}

bool isPlainName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.front() == '-') {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '@' || c == '.' || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

MoveCheck checkMove(const std::string& from, const std::string& to,
                    const std::vector<StartupFolderRule>& folders) {
    const StartupFolderRule* folder = folderOf(from, folders);
    if (folder == nullptr || folderOf(to, folders) == nullptr) {
        return reject("Rejected: path outside allowed folders", "path outside allowed folders");
    }
    if (hasTraversal(from) || hasTraversal(to)) {
        return reject("Rejected: path traversal", "path traversal attempt");
    }
    MovePlan plan;
    plan.folder = folder;
    plan.fromName = from.substr(folder->path.size() + 1);
    if (plan.fromName.find('/') != std::string::npos || folderOf(to, folders) != folder ||
        to.find('/', folder->path.size() + 1) != std::string::npos) {
        return reject("Rejected: path outside allowed folders", "path outside allowed folders");
    }
    plan.toName = to.substr(folder->path.size() + 1);
    if (!isPlainName(plan.fromName) || !isPlainName(plan.toName)) {
        return reject("Rejected: invalid file name", "invalid file name");
    }
    if (!matchTransition(plan)) {
        return reject("Rejected: rename must add or remove .velmo-disabled or .velmo-removed",
                      "rename must add or remove a velmo suffix");
    }
    if (plan.entryName.size() <= folder->extension.size() ||
        !plan.entryName.ends_with(folder->extension)) {
        return reject("Rejected: from must end in .desktop or .service",
                      "from doesn't look like a startup entry");
    }
    // No transition above leads to or from an older copy's name; this stays true whatever
    // suffixes they come to know.
    if (isOldCopyName(plan.fromName) || isOldCopyName(plan.toName)) {
        return reject("Rejected: older copies are kept by the helper alone",
                      "a move of an older copy asked");
    }
    return {std::move(plan), {}, {}};
}

std::optional<std::string> unitTemplateOf(std::string_view unit) {
    const auto at = unit.find('@');
    const auto dot = unit.rfind('.');
    if (at == std::string_view::npos || dot == std::string_view::npos || dot <= at + 1) {
        return std::nullopt;
    }
    return std::string(unit.substr(0, at + 1)) + std::string(unit.substr(dot));
}

std::vector<std::string> initScriptsOf(std::string_view unit) {
    constexpr std::string_view kService = ".service";
    if (unit.size() <= kService.size() || !unit.ends_with(kService)) {
        return {};
    }
    const std::string script(unit.substr(0, unit.size() - kService.size()));
    return {script, script + ".sh"};
}

bool isEnablementFolderName(std::string_view name) {
    for (const auto suffix : kEnablementFolderSuffixes) {
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            return true;
        }
    }
    return false;
}

} // namespace velmo::protocol
