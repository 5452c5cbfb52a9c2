/*
 * Maps the helper's install status, and whether an install is under way, to the About tab's helper
 * row: its icon, tile kind, label, description and button title.
 */
#include "windows/settings/SettingsHelperRow.h"

#include "core/PlatformWords.h"

namespace velmo::windows {

using Kind = helperclient::InstallStatus::Kind;

namespace {

const char* const kRunningText =
    "Running. Press Reinstall if Velmo is having trouble removing or pausing system items.";

} // namespace

QString helperStatusText(const helperclient::InstallStatus& status, bool isInstalling) {
    // An install under way takes precedence over any reported status.
    if (isInstalling) {
        return QStringLiteral("Setting up the helper…");
    }
    switch (status.kind()) {
    case Kind::notRegistered:
        return QStringLiteral("Not installed yet.");
    case Kind::requiresApproval:
        return QString::fromStdString(
            core::platformText("Approve Velmo in System Settings → Login Items."));
    case Kind::notFound:
        return QStringLiteral("Helper bundle missing. Try Reinstall.");
    case Kind::unknown:
        // An unknown state shows its raw value.
        return QStringLiteral("Status unknown (%1).").arg(status.rawValue());
    case Kind::enabled:
        // The running row carries its own sentence; this one is never shown beside it.
        return QString::fromUtf8(kRunningText);
    }
    // This is reached only for a kind outside the cases above, and gives an empty sentence.
    return {};
}

HelperRowContent helperRowContent(const helperclient::InstallStatus& status, bool isInstalling) {
    const QString label = QStringLiteral("Background helper");
    // Only an enabled helper with no install under way gets the positive tile, with the same
    // running sentence.
    if (status.kind() == Kind::enabled && !isInstalling) {
        return {"checkmark.seal", design::IconTileKind::positive, label,
                QString::fromUtf8(kRunningText), QStringLiteral("Reinstall")};
    }
    return {"wrench.and.screwdriver", design::IconTileKind::warm, label,
            helperStatusText(status, isInstalling),
            isInstalling ? QStringLiteral("Reinstalling…") : QStringLiteral("Reinstall")};
}

} // namespace velmo::windows
