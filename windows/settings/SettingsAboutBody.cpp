/*
 * Builds the About tab from top to bottom: a header with the mark and name, a Helper section, an
 * Updates section, and a row with the optional maker link and the quit button. The helper row is
 * rebuilt by showHelperState when the helper's status or installing flag changes, but only if the
 * content derived from them differs. The update-check row appears only when the updater is
 * configured. The maker link and its section title appear only when the links name a maker site.
 */
#include "windows/settings/SettingsAboutBody.h"

#include "design/AppMark.h"
#include "design/LetterpressText.h"
#include "diagnostics/Diagnostics.h"
#include "helperclient/HelperManager.h"
#include "shell/UpdaterManager.h"
#include "windows/settings/SettingsText.h"

#include <QHBoxLayout>

namespace velmo::windows {

using design::IconTileKind;

SettingsAboutBody::SettingsAboutBody(const SettingsViewDependencies& deps,
                                     std::function<void()> reinstall)
    : SettingsTabBody(deps.kit), helper_(deps.helper), reinstall_(std::move(reinstall)) {
    addView(makeHeaderRow());

    helperCard_ = new design::SettingsCard(kit());
    // The helper row is built before its card is added as a section, so the card never appears
    // empty.
    showHelperState();
    addSection(QStringLiteral("Helper"), helperCard_);
    // A change to either value recomputes the row's content from both values.
    keep(helper_.status.subscribe([this](const auto&) { showHelperState(); }));
    keep(helper_.isInstalling.subscribe([this](const auto&) { showHelperState(); }));

    auto* updates = new design::SettingsCard(kit());
    // Offered only when this build can check (as the tray menu does): without an update key
    // the button would do nothing at all.
    if (deps.updater.isConfigured()) {
        auto& updater = deps.updater;
        updatesRow_ = new design::PrimaryActionRow(
            kit(), "arrow.triangle.2.circlepath", IconTileKind::positive,
            QStringLiteral("Check for updates"),
            QStringLiteral("See if a new version is available."), QStringLiteral("Check now"),
            [&updater] { updater.checkForUpdates(); });
        updates->addRowWithHairline(updatesRow_);
    }
    auto& diagnostics = deps.diagnostics;
    diagnosticsRow_ = new design::ActionRow(
        kit(), "doc.text.magnifyingglass", IconTileKind::positive,
        QStringLiteral("Diagnostics log"), QStringLiteral("For support requests."),
        [&diagnostics] { diagnostics.revealLogInFinder(); });
    // The diagnostics row is always added, so the Updates section always has at least one row.
    updates->addRowWithHairline(diagnosticsRow_);
    addSection(QStringLiteral("Updates"), updates);

    // Without the maker's site the title would name nobody: the quit button stands alone.
    if (deps.links.hasMakerSite()) {
        // The title appears only with the link. Without the link, the row below still holds the
        // quit button.
        addView(new SettingsSectionTitle(kit(), QStringLiteral("Made by"), this));
    }
    // The made-by row is added last, below any title added above.
    addView(makeMadeByRow(deps));
}

QWidget* SettingsAboutBody::makeHeaderRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(14);
    layout->addWidget(new design::AppMark(kit(), 64), 0, Qt::AlignVCenter);
    layout->addWidget(
        new design::LetterpressText(kit(), QStringLiteral("Velmo"),
                                    design::FaceSize::fraunces(22, design::Weight::regular)),
        0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QWidget* SettingsAboutBody::makeMadeByRow(const SettingsViewDependencies& deps) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(8);
    if (deps.links.hasMakerSite()) {
        makerLink_ = new MakerLink(kit(), deps.desktop, deps.links.makerUrl,
                                   QString::fromStdString(deps.links.makerSiteName));
        layout->addWidget(makerLink_, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    quitButton_ =
        new design::QuitButton(kit(), QStringLiteral("Quit Velmo"), deps.requestTermination);
    layout->addWidget(quitButton_, 0, Qt::AlignVCenter);
    return row;
}

void SettingsAboutBody::showHelperState() {
    HelperRowContent content = helperRowContent(helper_.status.get(), helper_.isInstalling.get());
    // No rebuild happens when the content is unchanged, so the row and its focus are left alone on
    // notifications that change nothing shown.
    if (helperRow_ && content == helperContent_) {
        return;
    }
    bool hadFocus = false;
    if (helperRow_) {
        // Focus is read before the old row is deleted, because deleting it loses that information.
        hadFocus = helperRow_->button().hasFocus();
        delete helperRow_;
    }
    helperContent_ = std::move(content);
    helperRow_ = new design::PrimaryActionRow(kit(), helperContent_.icon, helperContent_.kind,
                                              helperContent_.label, helperContent_.description,
                                              helperContent_.buttonTitle, reinstall_);
    // The old row was deleted above, and the new one is added at the end of the card.
    helperCard_->addRow(helperRow_);
    // A row added to a card on screen shows at once, not on a later pass.
    helperRow_->show();
    if (hadFocus) {
        // Focus moves to the new row's button, so a user who was on the old button is not left
        // without focus.
        helperRow_->button().setFocus();
    }
}

} // namespace velmo::windows
