#pragma once

#include "runtime/Scheduler.h"
#include "startup/StartupItem.h"

#include <QString>
#include <optional>

namespace velmo::startup {

// The words of one startup-app row: its meta line, its spoken summary, its buttons' names and
// hints, its confirmations and the heavy-app callout. Pure functions of the item (and, for the
// age, of the wall clock), shared by what is drawn and what is spoken.

// The power status: "Disabled", "Using a lot of power", "Using some power", "Small and quiet"
// or "Idle".
QString statusText(const StartupItem& item);
// How long ago the item's entry appeared, or none without a date or with one not in the past.
std::optional<QString> ageText(const StartupItem& item, runtime::WallTime now);
// Source, age and installer joined by ", "; never empty.
QString detailText(const StartupItem& item, runtime::WallTime now);
// The status and the detail joined by ", ".
QString statusSummary(const StartupItem& item, runtime::WallTime now);
// What the row's text column reads as one element: name, tags, description, status summary.
QString accessibilitySummary(const StartupItem& item, runtime::WallTime now);

// Quit is offered only for an enabled, non-leftover item whose app was found running.
bool isQuitActive(const StartupItem& item);
// An item without an entry file, or one its own keys switch off, is the desktop's to change.
bool isManagedBySystem(const StartupItem& item);

enum class RowAction { remove, disable, enable, quit };

// The buttons' help texts (tool tips).
QString helpText(RowAction action, bool quitActive = true);
// Disable's tool tip for an item the desktop manages; none otherwise.
std::optional<QString> disableTooltip(const StartupItem& item);

struct AccessibleTexts {
    QString name;
    QString value;
    QString hint;

    bool operator==(const AccessibleTexts&) const = default;
};
// The spoken name, value and hint of one of the row's buttons for this item.
AccessibleTexts buttonAccessibility(RowAction action, const StartupItem& item);

// The question asked before a remove, disable or quit of an item that asks for confirmation.
struct ConfirmationTexts {
    QString title;
    QString message;
    QString actionLabel;

    bool operator==(const ConfirmationTexts&) const = default;
};
ConfirmationTexts confirmationTexts(RowAction action, const StartupItem& item);

// The callout's headline: why the item stands out, from its figures.
QString calloutHeadline(const StartupItem& item);
// The callout's reassurance, naming the item.
QString calloutBody(const StartupItem& item);

} // namespace velmo::startup
