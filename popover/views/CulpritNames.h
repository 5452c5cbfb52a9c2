#pragma once

#include <QString>
#include <vector>

namespace velmo::popover {

// One application the culprit sentence names: its name as shown (outside input: drawn as plain
// text, escaped wherever rich text is read) and the desktop-file id of the application it was
// resolved from, so a quit can address the app itself; empty when no id is known.
struct CulpritName {
    QString name;
    QString desktopId;
    bool operator==(const CulpritName&) const = default;
};

// What the culprit formatter found, as the sentence draws it: one or two names, the heaviest
// first, and the verb that agrees with them ("is" for one, "are" for two). Filled one entry per
// name, in the formatter's order, from its data.
struct CulpritNames {
    std::vector<CulpritName> names;
    QString verb;
    bool operator==(const CulpritNames&) const = default;
};

} // namespace velmo::popover
