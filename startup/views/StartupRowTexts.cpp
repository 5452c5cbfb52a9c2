/*
 * Turns a StartupItem into the words a row shows and speaks. statusText and ageText each pick one
 * phrase. detailText joins source, age and installer. statusSummary and accessibilitySummary are
 * built on top of those, so a wording change in one helper also changes the spoken summary. The
 * button texts use isManagedBySystem and isQuitActive, so the spoken hints follow the same rules
 * as the row's actions.
 */
#include "startup/views/StartupRowTexts.h"

#include "startup/views/StartupListing.h"

#include <QStringList>

namespace velmo::startup {

namespace {

QString nameOf(const StartupItem& item) {
    return QString::fromStdString(item.displayName);
}

} // namespace

// A disabled item reads "Disabled" whatever its footprint. Only a light footprint falls through to
// the running/idle choice.
QString statusText(const StartupItem& item) {
    if (!item.isEnabled) {
        return QStringLiteral("Disabled");
    }
    switch (item.footprint) {
    case StartupItem::Footprint::heavy:
        return QStringLiteral("Using a lot of power");
    case StartupItem::Footprint::medium:
        return QStringLiteral("Using some power");
    case StartupItem::Footprint::light:
        break;
    }
    return item.isRunning ? QStringLiteral("Small and quiet") : QStringLiteral("Idle");
}

std::optional<QString> ageText(const StartupItem& item, runtime::WallTime now) {
    // No age is given when there is no first-seen date, or when that date equals or is after now
    // (for example, a clock set back).
    if (!item.firstSeenAt || *item.firstSeenAt >= now) {
        return std::nullopt;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *item.firstSeenAt);
    // Integer division truncates, so 86,399 seconds is 0 days ("added today") and 172,799 seconds
    // is 1 day.
    const long long days = seconds.count() / 86'400;
    if (days == 0) {
        return QStringLiteral("added today");
    }
    if (days == 1) {
        return QStringLiteral("1 day old");
    }
    if (days < 30) {
        return QString::number(days) + QStringLiteral(" days old");
    }
    // From 30 to 59 days the text is "1 month old", so 45 days reads as one month.
    if (days < 60) {
        return QStringLiteral("1 month old");
    }
    if (days < 365) {
        // Months count in 30-day steps: 60 days gives 2, and 364 days gives 12 ("12 months old").
        return QString::number(days / 30) + QStringLiteral(" months old");
    }
    if (days < 730) {
        return QStringLiteral("1 year old");
    }
    // Years count in 365-day steps: 730 days gives 2, and 1,000 days also gives 2.
    return QString::number(days / 365) + QStringLiteral(" years old");
}

QString detailText(const StartupItem& item, runtime::WallTime now) {
    QStringList parts;
    // The source phrase is always the first part, so the joined detail always has at least one
    // part.
    parts << (item.source == StartupItem::Source::userLinked ? QStringLiteral("You installed this")
                                                             : QStringLiteral("Hidden install"));
    if (const auto age = ageText(item, now)) {
        parts << *age;
    }
    // The installer is left out when it is absent, empty, or exactly "you", so a user install
    // doesn't read "by you".
    if (item.installerName && !item.installerName->empty() && *item.installerName != "you") {
        parts << QStringLiteral("by ") + QString::fromStdString(*item.installerName);
    }
    return parts.join(QStringLiteral(", "));
}

QString statusSummary(const StartupItem& item, runtime::WallTime now) {
    const QString detail = detailText(item, now);
    // The status comes first. Example: "Using some power, You installed this, 3 days old".
    return detail.isEmpty() ? statusText(item) : statusText(item) + QStringLiteral(", ") + detail;
}

QString accessibilitySummary(const StartupItem& item, runtime::WallTime now) {
    // Parts are joined with ". ", for example "Foo. disabled. Its description. Disabled, Hidden
    // install".
    QStringList parts{nameOf(item)};
    // A leftover gets only the leftover phrase. The new and disabled phrases are not added for it.
    if (item.isLeftover) {
        parts << QStringLiteral("leftover, safe to remove");
    } else {
        if (item.isNewSinceLastVisit) {
            parts << QStringLiteral("new since your last visit");
        }
        if (!item.isEnabled) {
            parts << QStringLiteral("disabled");
        }
    }
    parts << QString::fromStdString(item.description) << statusSummary(item, now);
    return parts.join(QStringLiteral(". "));
}

bool isQuitActive(const StartupItem& item) {
    // All three conditions are needed: a running app identifier, not a leftover, and enabled.
    return item.runningAppBundleID.has_value() && !item.isLeftover && item.isEnabled;
}

bool isManagedBySystem(const StartupItem& item) {
    // An item with no plist URL counts as system-managed, and so does one with switchedOffByKeys
    // set.
    return !item.plistURL.has_value() || item.switchedOffByKeys;
}

QString helpText(RowAction action, bool quitActive) {
    switch (action) {
    case RowAction::remove:
        return QStringLiteral("Delete this leftover login item. You can undo for a few seconds.");
    case RowAction::disable:
        return QStringLiteral(
            "Stop this app from launching at login. You can re-enable it any time.");
    case RowAction::enable:
        return QStringLiteral("Re-enable this app so it can launch at login.");
    case RowAction::quit:
        // quitActive only chooses between the two quit wordings. The other actions ignore it.
        return quitActive ? QStringLiteral("Quit the running app now. It can still launch later "
                                           "if you keep it enabled.")
                          : QStringLiteral("Nothing to quit - this app isn't currently running.");
    }
    // Reached only for a value outside the four enumerators; the result is an empty string.
    return {};
}

std::optional<QString> disableTooltip(const StartupItem& item) {
    if (!isManagedBySystem(item)) {
        return std::nullopt;
    }
    // The text is passed through platformWords before it is returned.
    return platformWords("Managed by macOS. Click to open System Settings.");
}

// The fields are returned in the order name, value, hint. Only quit fills the value.
AccessibleTexts buttonAccessibility(RowAction action, const StartupItem& item) {
    const QString name = nameOf(item);
    switch (action) {
    case RowAction::remove:
        return {
            QStringLiteral("Remove ") + name,
            {},
            QStringLiteral("Deletes this leftover login item. You can undo for a few seconds.")};
    case RowAction::disable:
        return {QStringLiteral("Disable ") + name,
                {},
                isManagedBySystem(item)
                    ? QStringLiteral("Opens System Settings, where you can turn this off.")
                    : QStringLiteral("Stops ") + name +
                          QStringLiteral(" launching at login. You can re-enable any time.")};
    case RowAction::enable:
        return {QStringLiteral("Enable ") + name,
                {},
                QStringLiteral("Lets ") + name + QStringLiteral(" launch at login again.")};
    case RowAction::quit:
        if (isQuitActive(item)) {
            return {QStringLiteral("Quit ") + name, QStringLiteral("available"),
                    QStringLiteral("Closes ") + name +
                        QStringLiteral(" now. It can still launch later if it stays enabled.")};
        }
        // An inactive quit keeps its name and says in its value why it is unavailable. Its hint is
        // left empty.
        return {
            QStringLiteral("Quit ") + name, QStringLiteral("unavailable, app is not running"), {}};
    }
    return {};
}

ConfirmationTexts confirmationTexts(RowAction action, const StartupItem& item) {
    // Remove, disable and quit all share this one message and differ only in title and action
    // label.
    const QString message = QStringLiteral(
        "This app might be doing something important. You can turn it back on any time.");
    const QString name = nameOf(item);
    switch (action) {
    case RowAction::remove:
        return {QStringLiteral("Remove ") + name + '?', message, QStringLiteral("Remove")};
    case RowAction::disable:
        return {QStringLiteral("Disable ") + name + '?', message, QStringLiteral("Disable")};
    case RowAction::quit:
        return {QStringLiteral("Quit ") + name + '?', message, QStringLiteral("Quit")};
    // Enable asks no question, so it gets empty texts.
    case RowAction::enable:
        break;
    }
    return {};
}

QString calloutHeadline(const StartupItem& item) {
    // The CPU test comes first. A running item at 8% CPU and 500 MB gets the "working hard"
    // headline. The same item when not running gets the memory headline. Below both thresholds,
    // the generic line is used.
    if (item.isRunning && item.cpuPercent >= 5.0) {
        return QStringLiteral("This one is working hard even when you're not using it.");
    }
    if (item.memoryMB >= 400.0) {
        return QStringLiteral("This one is holding a lot in the background.");
    }
    return QStringLiteral("This one is using more than its share.");
}

QString calloutBody(const StartupItem& item) {
    return QStringLiteral("You can safely pause it. ") + nameOf(item) +
           QStringLiteral(
               " will still open when you need it, just without waking up in the background.");
}

} // namespace velmo::startup
