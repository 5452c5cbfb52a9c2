/*
 * Builds the settings tab bodies. A SettingsTabBody stacks section titles and cards in a
 * SettingsColumnLayout, and its bound rows tie a control to a stored setting in both directions.
 * Each make…Body function creates a body and fills cards with rows from boundToggle or
 * boundHotkey. It adds each card as a section and returns the body, which the caller owns through
 * the unique_ptr. The body holds the setting subscriptions in subscriptions_.
 */
#include "windows/settings/SettingsTabBody.h"

#include "core/PlatformWords.h"
#include "platform/Haptics.h"
#include "windows/settings/SettingsColumnLayout.h"
#include "windows/settings/SettingsText.h"

namespace velmo::windows {

using design::IconTileKind;

namespace {

QString shown(const char* text) {
    return QString::fromStdString(core::platformText(text));
}

} // namespace

SettingsTabBody::SettingsTabBody(design::Kit& kit, QWidget* parent)
    : QWidget(parent), kit_(&kit), layout_(new SettingsColumnLayout(this, kSpacing)) {}

SettingsTabBody::~SettingsTabBody() = default;

void SettingsTabBody::addSection(const QString& title, design::SettingsCard* card) {
    // The title goes in before its card. addWidget makes this body both widgets' parent.
    layout_->addWidget(new SettingsSectionTitle(*kit_, title, this));
    layout_->addWidget(card);
}

void SettingsTabBody::addView(QWidget* view) {
    layout_->addWidget(view);
}

design::ToggleRow* SettingsTabBody::boundToggle(core::StoredSetting<bool>& setting,
                                                std::string icon, const char* label,
                                                const char* description) {
    // The row starts from the stored value, so it shows the setting's state before any change.
    auto* row = new design::ToggleRow(*kit_, std::move(icon), IconTileKind::positive, shown(label),
                                      shown(description), setting.get());
    // The setting is captured by reference, so it must outlive the row. Flipping the switch writes
    // the setting at once.
    row->setOnToggled([&setting](bool on) { setting.set(on); });
    // The subscription pushes later changes back into the row, including changes made elsewhere.
    // keep holds it for the body's life.
    keep(setting.subscribe([row](const bool& on) { row->setOn(on); }));
    return row;
}

design::HotkeyRow* SettingsTabBody::boundHotkey(core::StoredSetting<std::string>& setting,
                                                core::HotkeyRecordingGate& gate) {
    auto* row = new design::HotkeyRow(
        *kit_, "keyboard", IconTileKind::positive, QStringLiteral("Global hotkey"),
        QStringLiteral("Summon Velmo from any app."), QString::fromStdString(setting.get()), &gate);
    // A recorded combination is stored as a string, the same form the row was seeded with.
    row->setOnComboChanged([&setting](const QString& combo) { setting.set(combo.toStdString()); });
    keep(setting.subscribe(
        [row](const std::string& combo) { row->setCombo(QString::fromStdString(combo)); }));
    return row;
}

std::unique_ptr<SettingsTabBody> makeGeneralBody(const SettingsViewDependencies& deps) {
    auto body = std::make_unique<SettingsTabBody>(deps.kit);
    auto& s = deps.settings;

    auto* startup = new design::SettingsCard(deps.kit);
    // Each card is built without a parent and is reparented when addSection adds it to the layout.
    startup->addRow(body->boundToggle(s.launchAtLogin, "power", "Launch at login",
                                      "Open Velmo when you sign in."));
    body->addSection(QStringLiteral("Startup"), startup);

    auto* polish = new design::SettingsCard(deps.kit);
    polish->addRowWithHairline(body->boundToggle(s.autoClear, "wand.and.stars", "Auto‑polish",
                                                 "Polish your Mac when memory runs tight."));
    polish->addRowWithHairline(
        body->boundToggle(s.quitHiddenAppsOnClear, "rectangle.stack.badge.minus",
                          "Quit hidden apps on Polish", "Asks background apps to quit too."));
    body->addSection(QStringLiteral("Polish"), polish);

    auto* shortcut = new design::SettingsCard(deps.kit);
    shortcut->addRow(body->boundHotkey(s.globalHotkeyCombo, deps.hotkeyGate));
    body->addSection(QStringLiteral("Shortcut"), shortcut);

    // A toggle that changes nothing is not offered; the stored setting stays as it is.
    if (deps.haptics.isAvailable()) {
        // Without haptics, the General body has three sections instead of four.
        auto* feedback = new design::SettingsCard(deps.kit);
        feedback->addRow(body->boundToggle(s.hapticFeedback, "hand.tap", "Haptic feedback",
                                           "A soft tap on every polish."));
        body->addSection(QStringLiteral("Feedback"), feedback);
    }
    // The body is returned without a parent, so the unique_ptr owns it until it is given one.
    return body;
}

std::unique_ptr<SettingsTabBody> makeNotificationsBody(const SettingsViewDependencies& deps) {
    auto body = std::make_unique<SettingsTabBody>(deps.kit);
    auto* nudges = new design::SettingsCard(deps.kit);
    nudges->addRowWithHairline(body->boundToggle(deps.settings.gentleNudges, "bell",
                                                 "Gentle nudges",
                                                 "A quiet hint when your Mac is full."));
    nudges->addRowWithHairline(body->boundToggle(deps.settings.quietDuringFocus, "moon.stars",
                                                 "Stay quiet during Focus",
                                                 "Silent while a Focus is active."));
    body->addSection(QStringLiteral("Nudges"), nudges);
    return body;
}

std::unique_ptr<SettingsTabBody> makeScreenBody(const SettingsViewDependencies& deps) {
    auto body = std::make_unique<SettingsTabBody>(deps.kit);
    auto* glow = new design::SettingsCard(deps.kit);
    glow->addRow(body->boundToggle(deps.settings.edgeGlow, "display", "Soft edge glow",
                                   "A warm glow once your Mac fills up."));
    body->addSection(QStringLiteral("Edge glow"), glow);
    return body;
}

std::unique_ptr<SettingsTabBody> makeCommunityBody(const SettingsViewDependencies& deps) {
    auto body = std::make_unique<SettingsTabBody>(deps.kit);
    auto* talk = new design::SettingsCard(deps.kit);
    // This row is bound to no setting and takes the feedback address from deps.links.
    talk->addRow(new design::ExternalLinkRow(
        deps.kit, deps.desktop, "bubble.left", IconTileKind::positive,
        QStringLiteral("Give feedback"), QStringLiteral("Quirks, ideas, wishes, all welcome."),
        deps.links.feedbackUrl));
    body->addSection(QStringLiteral("Talk to us"), talk);
    return body;
}

} // namespace velmo::windows
