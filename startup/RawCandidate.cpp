/*
 * Merges startup candidates from folders and from the store into one list keyed by kind and
 * identifier, counting the ones it hides. mergeCandidates keeps the earlier candidate's values and
 * fills only what that candidate lacks from the later one, except that a paused copy of the same
 * entry file gives way to the live file. collectCandidates feeds folder candidates first, so their
 * fields win over the store's.
 */
#include "startup/RawCandidate.h"

#include "protocol/Constants.h"

#include <array>
#include <map>
#include <utility>

namespace velmo::startup {
namespace {

// Compared with the lowercased identifier, so each prefix must be written in lowercase.
constexpr std::array<std::string_view, 4> kHiddenPrefixes{"com.apple.", "com.amazon.webservices.",
                                                          "org.ssh-agent", "com.qv.velmo"};

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// `copy` lies beside `entry` under the paused name of the very same file.
bool isPausedCopyOf(const RawCandidate& copy, const RawCandidate& entry) {
    return copy.entryFile && entry.entryFile &&
           *copy.entryFile == *entry.entryFile + std::string(protocol::kDisabledSuffix);
}

} // namespace

RawCandidate mergeCandidates(const std::optional<RawCandidate>& existing, RawCandidate next) {
    // A paused copy already held is replaced by the live entry; the check below drops a paused
    // copy that arrives after it.
    if (!existing || isPausedCopyOf(*existing, next)) {
        return next;
    }
    if (isPausedCopyOf(next, *existing)) {
        return *existing;
    }
    RawCandidate out = *existing;
    const auto keep = [](auto& mine, auto& theirs) {
        if (!mine) {
            mine = std::move(theirs);
        }
    };
    keep(out.displayNameHint, next.displayNameHint);
    keep(out.programPath, next.programPath);
    // The plist and its switched-off keys move together, so the state always belongs to the file
    // it came from.
    if (!out.plistURL) {
        out.plistURL = std::move(next.plistURL);
        out.switchedOffByKeys = next.switchedOffByKeys;
    }
    keep(out.unitName, next.unitName);
    keep(out.entryFile, next.entryFile);
    if (out.executables.empty()) {
        out.executables = std::move(next.executables);
    }
    // Writable if either is, enabled only if both are, and userLinked from either side wins.
    out.plistIsUserWritable = out.plistIsUserWritable || next.plistIsUserWritable;
    out.registersAtLogin = out.registersAtLogin || next.registersAtLogin;
    out.isEnabled = out.isEnabled && next.isEnabled;
    if (next.source == StartupItem::Source::userLinked) {
        out.source = StartupItem::Source::userLinked;
    }
    return out;
}

bool isHiddenIdentifier(std::string_view identifier) {
    const auto lower = lowerAscii(identifier);
    for (const auto prefix : kHiddenPrefixes) {
        if (lower.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

std::string itemIdentifier(const RawCandidate& candidate) {
    return candidate.unitName ? *candidate.unitName : candidate.identifier;
}

CollectedCandidates collectCandidates(const std::vector<RawCandidate>& fromFolders,
                                      const std::vector<RawCandidate>& fromStore) {
    CollectedCandidates out;
    // Keyed by kind, then identifier: merging a unit into a desktop entry would take one's file
    // and the other's state.
    std::map<std::pair<bool, std::string>, RawCandidate> byIdentifier;
    for (const auto* list : {&fromFolders, &fromStore}) {
        for (const auto& candidate : *list) {
            // Each skipped candidate counts, so a hidden identifier found in both lists counts
            // twice.
            if (candidate.desktopComponent || isHiddenIdentifier(candidate.identifier)) {
                ++out.hiddenCount;
                continue;
            }
            auto key = std::pair(candidate.unitName.has_value(), candidate.identifier);
            const auto it = byIdentifier.find(key);
            auto merged = mergeCandidates(
                it == byIdentifier.end() ? std::nullopt : std::optional(it->second), candidate);
            byIdentifier.insert_or_assign(std::move(key), std::move(merged));
        }
    }
    // Map order is output order: all non-unit candidates first, since false sorts before true,
    // each group sorted by identifier.
    for (auto& [id, candidate] : byIdentifier) {
        out.merged.push_back(std::move(candidate));
    }
    return out;
}

} // namespace velmo::startup
