#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmo::startup {

// What the catalogue says about one program.
struct KnownAppInfo {
    std::string name;
    std::string description;
    bool requiresConfirmation = false;

    bool operator==(const KnownAppInfo&) const = default;
};

// One row: a bundle-identifier prefix and what to show for it. Descriptions are written as the
// catalogue has them; lookUpKnownApp puts them into the words of this platform.
struct KnownAppRow {
    std::string_view prefix;
    std::string_view name;
    std::string_view description;
    bool requiresConfirmation = false;
};

// An identifier an app carries on Linux (its desktop-file or Flathub id) and the row, counted
// from 1, that describes it.
struct LinuxAppId {
    std::string_view id;
    int row = 0;
};

// The 64 rows, in search order: more specific prefixes stand before the general ones.
std::span<const KnownAppRow> knownAppRows();
// Exact Linux ids, tried when no row's prefix matches.
std::span<const LinuxAppId> linuxAppIds();

// The first row whose prefix starts `bundleID` (exact, case-sensitive), else the row of an
// exact Linux id, else `name` with the description of the first keyword found in the lowercased
// `label`.
KnownAppInfo lookUpKnownApp(const std::optional<std::string>& bundleID, std::string_view label,
                            std::string_view name);

} // namespace velmo::startup
