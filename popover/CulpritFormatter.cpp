/*
 * Turns the monitor's heaviest processes into at most two application names to blame.
 * `culpritData` gives nothing while the ring is healthy. Otherwise it passes each process to
 * `displayName`, which drops excluded and own processes and those without an id. It then takes a
 * name from the process's own display name when its application shows in menus or tray, or else
 * from the registry's running application with the same id. Every candidate goes through
 * `cleanName`, which rejects identifiers, paths and placeholders and trims helper suffixes.
 * Processes whose cleaned names match are summed and sorted by bytes, and the top two are kept.
 */
#include "popover/CulpritFormatter.h"

#include "platform/RunningAppRegistry.h"
#include "runtime/Text.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <limits>

namespace velmo::popover {

using monitor::ProcessSnapshot;
using platform::ActivationPolicy;

namespace {

// Lower-cased text starting with any of these is taken as an identifier such as "com.example.App",
// not as a name a person reads.
constexpr std::array<std::string_view, 7> kReverseDnsPrefixes = {"com.", "io.",  "org.", "net.",
                                                                 "co.",  "app.", "dev."};
// Tested in this order: a renderer's full suffix must win over the bare " Helper" inside it.
constexpr std::array<std::string_view, 4> kHelperSuffixes = {" Helper (Renderer)", " Helper (GPU)",
                                                             " Helper (Plugin)", " Helper"};

// The size is passed explicitly because a string_view need not end in a null, so only the view's
// bytes are converted.
QString qtText(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Lowering goes through Qt so non-ASCII letters are lowered too, matching the lower-case exclusion
// list and prefixes.
std::string lowered(std::string_view s) {
    return qtText(s).toLower().toStdString();
}

bool isReverseDns(std::string_view s) {
    const std::string lower = lowered(s);
    return std::any_of(kReverseDnsPrefixes.begin(), kReverseDnsPrefixes.end(),
                       [&](std::string_view p) { return lower.starts_with(p); });
}

// Invalid UTF-8 decodes to U+FFFD as well, so a name read as raw bytes is caught either way.
bool undecodable(std::string_view s) {
    return qtText(s).contains(QChar(0xFFFD));
}

// "pid 512": what a process without a name of its own is listed as.
bool isPidPlaceholder(std::string_view s) {
    const QString lower = qtText(s).toLower();
    if (!lower.startsWith(QStringLiteral("pid "))) {
        return false;
    }
    // "PID 512" lowers to "pid 512" and leaves "512", so it is true; "pid " leaves nothing and
    // "pid 12a" has a non-number, so both are false. QChar::isNumber accepts any Unicode number,
    // not only ASCII digits.
    const auto rest = QStringView(lower).mid(4).toUcs4();
    return !rest.isEmpty() &&
           std::all_of(rest.begin(), rest.end(), [](char32_t c) { return QChar::isNumber(c); });
}

bool holdsParenthesisedHelperSuffix(std::string_view s) {
    // end() - 1 leaves out the bare " Helper", so "Foo Helper (Bar)" does not count here and its
    // bracket is still read by parenthesised.
    return std::any_of(kHelperSuffixes.begin(), kHelperSuffixes.end() - 1,
                       [&](std::string_view suffix) { return s.find(suffix) != s.npos; });
}

// "QuickLookUIService (Finder)" is Finder's; "Foo (com.bar)" keeps its whole text.
std::string_view parenthesised(std::string_view t) {
    const auto open = t.find(" (");
    if (open == t.npos || !t.ends_with(')')) {
        return t;
    }
    // The inner text runs from after " (" up to the final ')'. For "QuickLookUIService (Finder)",
    // open is 18 and the size is 27, so substr(20, 6) gives "Finder".
    const auto inner = runtime::trimBlanks(t.substr(open + 2, t.size() - 1 - (open + 2)));
    // Nested brackets, a slash or an identifier inside keep the whole text, so "Foo (com.bar)"
    // goes on unchanged.
    if (inner.empty() || inner.find_first_of("()/") != inner.npos || isReverseDns(inner)) {
        return t;
    }
    return inner;
}

std::string_view withoutHelperSuffix(std::string_view t) {
    // The first suffix in array order that is found anywhere wins, and everything from it onward
    // is cut: "Slack Helper (Renderer)" gives "Slack", and "Foo Helper Tool" gives "Foo".
    for (const auto suffix : kHelperSuffixes) {
        if (const auto at = t.find(suffix); at != t.npos) {
            return t.substr(0, at);
        }
    }
    return t;
}

std::string capitalised(std::string_view s) {
    const QString text = qtText(s);
    // An empty text yields code point 0, which is not lower-case, so it comes back unchanged.
    const char32_t first = QStringView(text).toUcs4().value(0);
    if (!QChar::isLower(first)) {
        return std::string(s);
    }
    // A letter outside the BMP spans two UTF-16 units; both are upper-cased together so the pair
    // is not split.
    const qsizetype width = QChar::requiresSurrogates(first) ? 2 : 1;
    return (text.left(width).toUpper() + text.mid(width)).toStdString();
}

bool showsInMenusOrTray(std::optional<ActivationPolicy> policy) {
    // A missing policy equals neither value, so it counts as not shown.
    return policy == ActivationPolicy::regular || policy == ActivationPolicy::accessory;
}

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
    // Clamps instead of wrapping: with a = max - 1 and b = 5, the result is max.
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

} // namespace

std::vector<std::string> CulpritData::names() const {
    std::vector<std::string> out;
    for (const auto& app : apps) {
        out.push_back(app.name);
    }
    return out;
}

const std::set<std::string>& CulpritFormatter::excludedProcessNames() {
    // Built once on first call; the entries are lower-case because callers compare them against
    // the lowered process name.
    static const std::set<std::string> names = {
        "kernel_task", "windowserver", "loginwindow", "launchd", "logd", "fseventsd", "coreaudiod",
        "mds_stores", "mds", "syslogd", "spotlight", "powerd", "configd", "trustd", "nsurlsessiond",
        "useventagent", "cloudd", "bird", "softwareupdated", "rapportd", "warmd", "appleh13camerad",
        "mediaanalysisd", "knowledge-agent", "duetexpertd", "velmo", "com.qv.velmo.helper",
        // The helper daemon's process name here.
        "velmo-helper"};
    return names;
}

std::optional<std::string> CulpritFormatter::cleanName(std::string_view candidate) {
    const std::string_view t = runtime::trimBlanks(candidate);
    if (t.empty() || t.find('/') != t.npos || isReverseDns(t) || undecodable(t) ||
        isPidPlaceholder(t)) {
        return std::nullopt;
    }
    // A renderer's or plug-in's bracket names its kind, not an application: the suffix below
    // cuts it away instead.
    std::string_view text = holdsParenthesisedHelperSuffix(t) ? t : parenthesised(t);
    // "Google Chrome Helper (Renderer)" skips the bracket step, loses its suffix to become "Google
    // Chrome", and then loses the case-sensitive "Google " prefix to give "Chrome".
    text = runtime::trimBlanks(withoutHelperSuffix(text));
    if (text.starts_with("Google ")) {
        text.remove_prefix(7);
    }
    // Checked again because the cut or the bracket extraction can leave an empty or otherwise
    // unusable text.
    if (text.empty() || text.find('/') != text.npos || isReverseDns(text)) {
        return std::nullopt;
    }
    return capitalised(text);
}

std::optional<CulpritApp> CulpritFormatter::displayName(const ProcessSnapshot& process,
                                                        const platform::RunningAppRegistry& apps) {
    if (excludedProcessNames().contains(lowered(process.name)) ||
        process.bundleIdentifier == platform::ownBundleIdentifier) {
        return std::nullopt;
    }
    // Every process the registry knows as part of an application carries its id; a plain
    // process has neither an id nor a policy, and there is nothing to quit by.
    if (!process.bundleIdentifier || process.bundleIdentifier->empty()) {
        return std::nullopt;
    }
    const std::string& id = *process.bundleIdentifier;
    // The process's own display name is tried first only for an application that shows itself; any
    // other case falls back to the registry's localized name.
    if (showsInMenusOrTray(process.activationPolicy)) {
        if (auto name = cleanName(process.displayName)) {
            return CulpritApp{std::move(*name), id};
        }
    }
    const auto running = apps.runningApplications();
    // The first running application with the same id is used.
    const auto app = std::find_if(running.begin(), running.end(),
                                  [&](const auto& a) { return a.bundleIdentifier == id; });
    if (app == running.end() || !showsInMenusOrTray(app->activationPolicy) ||
        app->localizedName.empty()) {
        return std::nullopt;
    }
    if (auto name = cleanName(app->localizedName)) {
        return CulpritApp{std::move(*name), id};
    }
    return std::nullopt;
}

std::optional<CulpritData> CulpritFormatter::culpritData(const std::vector<ProcessSnapshot>& hogs,
                                                         monitor::RingState state,
                                                         const platform::RunningAppRegistry& apps) {
    if (state == monitor::RingState::healthy) {
        return std::nullopt;
    }
    // Several processes of one application count together, under the id of its first one.
    std::vector<std::pair<CulpritApp, std::uint64_t>> sums;
    for (const auto& process : hogs) {
        auto app = displayName(process, apps);
        if (!app) {
            continue;
        }
        // Grouping is by cleaned name, so two ids that clean to the same name are summed under the
        // id seen first.
        const auto same = std::find_if(sums.begin(), sums.end(),
                                       [&](const auto& s) { return s.first.name == app->name; });
        if (same == sums.end()) {
            sums.emplace_back(std::move(*app), process.residentBytes);
        } else {
            same->second = saturatingSum(same->second, process.residentBytes);
        }
    }
    if (sums.empty()) {
        return std::nullopt;
    }
    // Because the sort is stable, ties keep the order of `hogs`, which is largest first.
    std::stable_sort(sums.begin(), sums.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    CulpritData data;
    // Any applications past the second are dropped.
    for (std::size_t i = 0; i < sums.size() && i < 2; ++i) {
        data.apps.push_back(std::move(sums[i].first));
    }
    data.verb = data.apps.size() == 1 ? "is" : "are";
    return data;
}

} // namespace velmo::popover
