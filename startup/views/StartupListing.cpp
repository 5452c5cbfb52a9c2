/*
 * Provides the search, grouping and wording rules of the startup-apps screen as free functions
 * over items and query text. A query is trimmed of horizontal white space and lower-cased once
 * into a QueryMatcher; groupedItems runs every item through that matcher and then sectionOf in a
 * single pass, keeping input order within each section. showsSortHint reads the resulting groups
 * to pick the section that carries the hint, and the banner, count and footnote helpers build
 * their counted phrases through one pluralising helper.
 */
#include "startup/views/StartupListing.h"

#include "core/PlatformWords.h"

namespace velmo::startup {

namespace {

// Tabs and Unicode space separators count; line breaks are not in Separator_Space, so they survive
// trimming.
bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString lowered(const std::string& text) {
    return QString::fromStdString(text).toLower();
}

// Adds "s" for every count but one: 1 gives "1 updater", while 0 and 3 give "0 updaters" and "3
// updaters".
QString plural(int n, const char* noun) {
    return QString::number(n) + ' ' + QString::fromLatin1(noun) + (n == 1 ? "" : "s");
}

} // namespace

QString platformWords(const char* text) {
    return QString::fromStdString(core::platformText(text));
}

// Walks in from both ends by index; a query made only of spaces ends with end equal to start and
// yields an empty string, so " \tzoom " gives "zoom".
QString trimmedQuery(const QString& query) {
    qsizetype start = 0;
    qsizetype end = query.size();
    while (start < end && isHorizontalSpace(query[start])) {
        ++start;
    }
    while (end > start && isHorizontalSpace(query[end - 1])) {
        --end;
    }
    return query.mid(start, end - start);
}

bool isSearching(const QString& query) {
    return !trimmedQuery(query).isEmpty();
}

// The return after the switch covers a value outside the enum's three members.
const std::vector<StartupItem>& GroupedItems::section(StartupSection s) const {
    switch (s) {
    case StartupSection::flagged:
        return flagged;
    case StartupSection::leftovers:
        return leftovers;
    case StartupSection::rest:
        return rest;
    }
    return rest;
}

// The leftover test comes first, so a heavy leftover lands in leftovers, never in flagged.
StartupSection sectionOf(const StartupItem& item) {
    if (item.isLeftover) {
        return StartupSection::leftovers;
    }
    return item.footprint == StartupItem::Footprint::heavy ? StartupSection::flagged
                                                           : StartupSection::rest;
}

QueryMatcher::QueryMatcher(const QString& query) : needle_(trimmedQuery(query).toLower()) {}

// An empty needle matches every item; a missing installer name is tested as an empty string, which
// cannot contain a non-empty needle.
bool QueryMatcher::operator()(const StartupItem& item) const {
    return needle_.isEmpty() || lowered(item.displayName).contains(needle_) ||
           lowered(item.description).contains(needle_) ||
           lowered(item.installerName.value_or("")).contains(needle_);
}

GroupedItems groupedItems(const std::vector<StartupItem>& items, const QString& query) {
    const QueryMatcher matches(query);
    GroupedItems groups;
    for (const auto& item : items) {
        if (!matches(item)) {
            continue;
        }
        switch (sectionOf(item)) {
        case StartupSection::flagged:
            groups.flagged.push_back(item);
            break;
        case StartupSection::leftovers:
            groups.leftovers.push_back(item);
            break;
        case StartupSection::rest:
            groups.rest.push_back(item);
            break;
        }
    }
    return groups;
}

QString sectionTitle(StartupSection section) {
    switch (section) {
    case StartupSection::flagged:
        return QStringLiteral("Worth a look");
    case StartupSection::leftovers:
        return QStringLiteral("Leftover · safe to remove");
    case StartupSection::rest:
        return QStringLiteral("Light footprint · no action needed");
    }
    return {};
}

// Flagged always answers true; a later section answers true only when each earlier section is
// empty, so with no flagged items but some leftovers, the leftovers section carries the hint.
bool showsSortHint(StartupSection section, const GroupedItems& groups) {
    switch (section) {
    case StartupSection::flagged:
        return true;
    case StartupSection::leftovers:
        return groups.flagged.empty();
    case StartupSection::rest:
        return groups.flagged.empty() && groups.leftovers.empty();
    }
    return false;
}

QString sortHintText() {
    return QStringLiteral("HIGHEST USE FIRST");
}

// For n = 2: title "2 leftover apps", action "Remove all", accessibility label "Remove all 2
// leftover apps".
BannerTexts leftoverBannerTexts(int n) {
    return {plural(n, "leftover app"),
            QStringLiteral("From software you've already removed. Safe to clean up."),
            QStringLiteral("Remove all"),
            QStringLiteral("Remove all ") + plural(n, "leftover app")};
}

BannerTexts updaterBannerTexts(int m) {
    return {plural(m, "updater") + QStringLiteral(" running"),
            QStringLiteral("Most apps update fine without these. You can turn them back on later."),
            QStringLiteral("Pause all"), QStringLiteral("Pause all ") + plural(m, "updater")};
}

// For (5, 1) this gives "5 apps, 1 leftover"; the leftover part is never pluralised and is omitted
// at zero.
QString countLabel(int totalCount, int leftoverCount) {
    QString text = plural(totalCount, "app");
    if (leftoverCount >= 1) {
        text += QStringLiteral(", ") + QString::number(leftoverCount) + QStringLiteral(" leftover");
    }
    return text;
}

// The count is filled into %1 after the platform words are substituted.
QString hiddenSystemFootnote(long long hiddenSystemCount) {
    return platformWords("Velmo hides %1 apps that macOS runs for itself. They're safe and you "
                         "shouldn't turn them off.")
        .arg(hiddenSystemCount);
}

QString scanningText() {
    return platformWords("Looking for apps running on your Mac…");
}
QString emptyTitle() {
    return QStringLiteral("Nothing to tidy");
}
QString emptyText() {
    return platformWords(
        "Nothing unusual is running in the background. Your Mac is in good shape.");
}
QString noMatchTitle() {
    return QStringLiteral("No matches");
}
QString noMatchText() {
    return QStringLiteral("Try a shorter search, or clear it to see everything.");
}

} // namespace velmo::startup
