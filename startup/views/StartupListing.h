#pragma once

#include "startup/StartupItem.h"

#include <QString>
#include <vector>

namespace velmo::startup {

// How the startup-apps screen filters, groups and counts the service's items. Pure functions of
// the items and the search text, so the screen keeps no copy of either.

// The query without the horizontal white space at its ends (spaces, tabs and the other space
// separators; line breaks stay).
QString trimmedQuery(const QString& query);
// True when the trimmed query is not empty.
bool isSearching(const QString& query);

// The screen's three sections, in the order they are shown.
enum class StartupSection { flagged, leftovers, rest };

struct GroupedItems {
    std::vector<StartupItem> flagged; // heavy footprint, not leftovers
    std::vector<StartupItem> leftovers;
    std::vector<StartupItem> rest;

    bool empty() const { return flagged.empty() && leftovers.empty() && rest.empty(); }
    const std::vector<StartupItem>& section(StartupSection s) const;
    bool operator==(const GroupedItems&) const = default;
};

// The section an item is listed under: a heavy leftover is still only something to remove.
StartupSection sectionOf(const StartupItem& item);

// Whether an item matches a query: the trimmed query, lower-cased, is a substring of its
// lower-cased name, description or installer. Every item matches a blank query. The query is
// prepared once, as a keystroke tests every item against it.
class QueryMatcher {
public:
    explicit QueryMatcher(const QString& query);
    bool operator()(const StartupItem& item) const;

private:
    QString needle_;
};

// The items that match the query, each in exactly one section, in the order of `items`.
GroupedItems groupedItems(const std::vector<StartupItem>& items, const QString& query);

QString sectionTitle(StartupSection section);
// Only the first section on screen carries the "highest use first" hint.
bool showsSortHint(StartupSection section, const GroupedItems& groups);
// "HIGHEST USE FIRST"
QString sortHintText();

// The texts of one bulk banner and its one action.
struct BannerTexts {
    QString title;
    QString subtitle;
    QString actionLabel;
    QString actionAccessibilityLabel;

    bool operator==(const BannerTexts&) const = default;
};
BannerTexts leftoverBannerTexts(int leftoverCount);
BannerTexts updaterBannerTexts(int updaterCount);

// The search row's "5 apps, 1 leftover".
QString countLabel(int totalCount, int leftoverCount);
// The note under the list about the system's own items.
QString hiddenSystemFootnote(long long hiddenSystemCount);

// The screen's fixed sentences, in this platform's words.
QString scanningText();
QString emptyTitle();
QString emptyText();
QString noMatchTitle();
QString noMatchText();

// A fixed text of the screens with the other platform's words replaced.
QString platformWords(const char* text);

} // namespace velmo::startup
