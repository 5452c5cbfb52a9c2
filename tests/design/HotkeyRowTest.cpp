/*
 * Checks the hotkey recorder at two levels. One level is the pure mappings from Qt keys and
 * modifiers to the stored combo grammar, and from that grammar to caps and shortcut text. The
 * other is a settings-like window in which clicking the row starts recording. While it records,
 * every key is swallowed, even application shortcuts and Tab. A valid combo is written through the
 * callback and ends recording. The gate's log pins down the order: suspend when recording starts,
 * then the write, then resume. Hiding or destroying the row ends recording with a resume, too.
 */
#include "design/HotkeyRow.h"
#include "design/KbdPill.h"
#include "tests/design/KitFixture.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace velmo::design {
namespace {

// Records what the recorder asks of the hot key, in order, with the combo writes.
struct RecordingGate final : core::HotkeyRecordingGate {
    // Shared with the combo callback in the fixture, so one vector shows the relative order of
    // suspends, writes and resumes.
    std::vector<std::string> log;
    void suspendForRecording() override { log.emplace_back("suspend"); }
    void resumeAfterRecording() override { log.emplace_back("resume"); }
};

TEST(KeyTokenTest, KeysAsTheWindowSystemDeliversThem) {
    struct Case {
        int key;
        std::optional<QString> token;
    };
    const Case cases[] = {
        {Qt::Key_Return, "↩"},
        {Qt::Key_Tab, "⇥"},
        {Qt::Key_Backtab, "⇥"},
        {Qt::Key_Space, "Space"},
        {Qt::Key_Backspace, "⌫"},
        {Qt::Key_Escape, std::nullopt},
        {Qt::Key_Home, "↖"},
        {Qt::Key_PageUp, "⇞"},
        {Qt::Key_Delete, "⌦"},
        {Qt::Key_End, "↘"},
        {Qt::Key_PageDown, "⇟"},
        {Qt::Key_Left, "←"},
        {Qt::Key_Right, "→"},
        {Qt::Key_Down, "↓"},
        {Qt::Key_Up, "↑"},
        {Qt::Key_A, "A"},
        {Qt::Key_K, "K"},
        {Qt::Key_7, "7"},
        // Keypad Enter is not Return; function keys and modifiers carry no token; Shift+1
        // arrives as "!" on a US layout.
        {Qt::Key_Enter, std::nullopt},
        {Qt::Key_F5, std::nullopt},
        {Qt::Key_Exclam, std::nullopt},
        {Qt::Key_Shift, std::nullopt},
        {Qt::Key_Control, std::nullopt},
        {Qt::Key_Meta, std::nullopt},
        // Letters of other layouts arrive as their upper-case character.
        {Qt::Key_Adiaeresis, "Ä"},
        {0x0416, "Ж"},
    };
    // The key is streamed in hex so that a failing case, such as 0x0416, can be named.
    for (const auto& c : cases) {
        EXPECT_EQ(HotkeyRow::keyToken(c.key), c.token) << std::hex << c.key;
    }
}

// Modifiers always come out as ctrl, opt, shift, cmd, whatever order the flags are given in; Qt's
// Meta is written as cmd and Alt as opt.
TEST(KeyTokenTest, CombosListModifiersInTheirOwnOrder) {
    using M = Qt::KeyboardModifier;
    EXPECT_EQ(HotkeyRow::comboFor(Qt::Key_C, M::AltModifier | M::ShiftModifier), "opt+shift+C");
    EXPECT_EQ(HotkeyRow::comboFor(Qt::Key_Space, M::MetaModifier), "cmd+Space");
    EXPECT_EQ(HotkeyRow::comboFor(Qt::Key_Up, M::MetaModifier | M::ControlModifier), "ctrl+cmd+↑");
    EXPECT_EQ(HotkeyRow::comboFor(Qt::Key_K, M::MetaModifier | M::ShiftModifier | M::AltModifier |
                                                 M::ControlModifier),
              "ctrl+opt+shift+cmd+K");
    EXPECT_EQ(HotkeyRow::comboFor(Qt::Key_1, M::MetaModifier), "cmd+1");
    // F5 has no token, so no combo exists even with a modifier.
    EXPECT_EQ(HotkeyRow::comboFor(Qt::Key_F5, M::MetaModifier), std::nullopt);
    // A key needs at least one modifier to form a combo.
    EXPECT_EQ(HotkeyRow::comboFor(Qt::Key_A, M::NoModifier), std::nullopt);
    // Keypad and group-switch flags are not modifiers.
    EXPECT_EQ(HotkeyRow::comboFor(Qt::Key_5, M::KeypadModifier), std::nullopt);
}

// Caps name the modifiers as Linux desktops write them; the stored grammar is unchanged.
TEST(KeyCapsTest, CapsAndShortcutTextsOfCombos) {
    struct Case {
        const char* combo;
        std::vector<std::string> caps;
        std::string text;
    };
    const Case cases[] = {
        {"opt+shift+C", {"Alt", "Shift", "C"}, "Alt+Shift+C"},
        {"ctrl+opt+shift+cmd+K", {"Ctrl", "Alt", "Shift", "Super", "K"}, "Ctrl+Alt+Shift+Super+K"},
        {"alt+cmd+k", {"Alt", "Super", "K"}, "Alt+Super+K"},
        {"cmd+Space", {"Super", "SPACE"}, "Super+SPACE"},
        {"ctrl+cmd+↑", {"Ctrl", "Super", "↑"}, "Ctrl+Super+↑"},
        {"cmd++K", {"Super", "K"}, "Super+K"},
        {"Control+Option+Command+Meta", {"Ctrl", "Alt", "Super", "Super"}, "Ctrl+Alt+Super+Super"},
        // Pieces are read as the hot key reads them: trimmed of spaces and tabs.
        {"Shift + Option +\tc", {"Shift", "Alt", "C"}, "Shift+Alt+C"},
        {"", {}, ""},
    };
    // Each combo goes through both tokens() and text(). Joining the caps with "+" gives the text,
    // as every case shows. An empty piece, as in "cmd++K", is dropped. Meta and Command both
    // become Super. A combo with no key, as in the last full-name case, still lists its modifiers.
    for (const auto& c : cases) {
        std::vector<std::string> caps;
        for (const auto& cap : HotkeyPills::tokens(QString::fromUtf8(c.combo))) {
            caps.push_back(cap.toStdString());
        }
        EXPECT_EQ(caps, c.caps) << c.combo;
        EXPECT_EQ(HotkeyPills::text(QString::fromUtf8(c.combo)).toStdString(), c.text) << c.combo;
    }
}

// A window with the row and a text field that has the keyboard, like the settings window.
struct HotkeyRowTest : testing::KitFixture {
    RecordingGate gate;
    // Held by a pointer so a test can destroy the whole window, and the row with it, while
    // recording is under way.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* field = nullptr;
    QLineEdit* other = nullptr;
    HotkeyRow* row = nullptr;
    QAction* quit = nullptr;
    int quits = 0;

    void SetUp() override {
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit;
        other = new QLineEdit;
        row = new HotkeyRow(
            kit, "keyboard", IconTileKind::positive, QStringLiteral("Global hotkey"),
            QStringLiteral("Summon Velmo from any app."), QStringLiteral("opt+shift+C"), &gate);
        row->setOnComboChanged(
            [this](const QString& c) { gate.log.push_back("write " + c.toStdString()); });
        layout->addWidget(field);
        layout->addWidget(row);
        layout->addWidget(other);
        // An application-wide Meta+Q shortcut. It shows whether the recorder keeps shortcuts from
        // firing: each trigger bumps quits.
        quit = new QAction(window.get());
        quit->setShortcut(QKeySequence(Qt::META | Qt::Key_Q));
        quit->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(quit, &QAction::triggered, [this] { ++quits; });
        window->addAction(quit);
        window->show();
        window->activateWindow();
        field->setFocus();
        // Lets the show, activation and focus requests take effect before the first key is sent.
        QCoreApplication::processEvents();
    }

    // Sends to whatever has focus, as the window system would, falling back to the field when
    // nothing has it.
    void type(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : field,
                        static_cast<Qt::Key>(key), mods);
    }
    // Clicks at x 200, halfway down the row, so the press lands on the row itself.
    void clickRow() { QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, row->height() / 2)); }
};

// The write comes before the resume, so the hot key is registered again only once the new combo is
// stored.
TEST_F(HotkeyRowTest, RecordsAKeyWithModifiersAndRegistersTheHotKeyAfterTheWrite) {
    clickRow();
    ASSERT_TRUE(row->isRecording());
    EXPECT_TRUE(row->monitorInstalled());
    EXPECT_TRUE(row->pulse());
    // A click while already recording must neither suspend again nor stop recording; the log still
    // holds one "suspend".
    clickRow(); // a second click changes nothing
    EXPECT_EQ(gate.log, std::vector<std::string>{"suspend"});

    // A alone: ignored, still recording, and nothing is typed anywhere.
    const auto focus = QApplication::focusWidget();
    type(Qt::Key_A);
    EXPECT_TRUE(row->isRecording());
    EXPECT_EQ(row->combo(), "opt+shift+C");
    EXPECT_TRUE(field->text().isEmpty());
    // Tab does not move focus while recording.
    type(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), focus);

    // All four modifiers at once give the longest combo; writing it ends recording and removes the
    // key monitor.
    type(Qt::Key_K, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(row->isRecording());
    EXPECT_FALSE(row->monitorInstalled());
    EXPECT_EQ(row->combo(), "ctrl+opt+shift+cmd+K");
    EXPECT_EQ(gate.log,
              (std::vector<std::string>{"suspend", "write ctrl+opt+shift+cmd+K", "resume"}));

    // Keys reach the application again.
    field->setFocus();
    // After recording ends a plain key types again, so nothing still swallows input.
    type(Qt::Key_X);
    EXPECT_EQ(field->text(), "x");
}

TEST_F(HotkeyRowTest, ShiftAloneOrAKeyTheHotKeyCannotReadKeepsRecording) {
    clickRow();
    // Shift alone is not enough: with only Shift held the recorder keeps waiting.
    type(Qt::Key_A, Qt::ShiftModifier);
    type(Qt::Key_F5, Qt::MetaModifier);
    // keyToken maps this key to "Ä", but the recorder still rejects it here, so the stored combo
    // stays unchanged.
    type(Qt::Key_Adiaeresis, Qt::ControlModifier); // a letter outside the US layout
    EXPECT_TRUE(row->isRecording());
    EXPECT_EQ(row->combo(), "opt+shift+C");
    // The first acceptable combo ends recording; nothing before it was written.
    type(Qt::Key_1, Qt::MetaModifier);
    EXPECT_EQ(row->combo(), "cmd+1");
    EXPECT_FALSE(row->isRecording());
}

TEST_F(HotkeyRowTest, EscapeCancelsWithOrWithoutModifiers) {
    clickRow();
    // Escape cancels even with a modifier held: no write, only suspend then resume.
    type(Qt::Key_Escape, Qt::MetaModifier);
    EXPECT_FALSE(row->isRecording());
    EXPECT_EQ(row->combo(), "opt+shift+C");
    EXPECT_EQ(gate.log, (std::vector<std::string>{"suspend", "resume"}));
}

// The first Meta+Q goes through normally and counts a quit. Once recording, the same keys become
// the combo "cmd+Q" and the count stays at 1.
TEST_F(HotkeyRowTest, ShortcutsDoNotFireWhileRecording) {
    type(Qt::Key_Q, Qt::MetaModifier);
    ASSERT_EQ(quits, 1); // the shortcut works outside recording
    clickRow();
    type(Qt::Key_Q, Qt::MetaModifier);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(row->combo(), "cmd+Q");
}

// Space on a focused row starts recording, just as a click does. The next Space, with Meta held,
// is then recorded as "cmd+Space".
TEST_F(HotkeyRowTest, KeyboardStartsRecordingToo) {
    row->setFocus();
    type(Qt::Key_Space);
    EXPECT_TRUE(row->isRecording());
    type(Qt::Key_Space, Qt::MetaModifier);
    EXPECT_EQ(row->combo(), "cmd+Space");
}

// Hiding the window ends recording with a resume. Destroying it while recording resumes as well.
// The fresh line edit afterwards shows that the keyboard reaches other widgets again.
TEST_F(HotkeyRowTest, RowGoingAwayEndsRecording) {
    clickRow();
    window->hide();
    EXPECT_FALSE(row->isRecording());
    EXPECT_FALSE(row->monitorInstalled());
    EXPECT_EQ(gate.log, (std::vector<std::string>{"suspend", "resume"}));

    window->show();
    clickRow();
    window.reset(); // destroyed while recording
    EXPECT_EQ(gate.log, (std::vector<std::string>{"suspend", "resume", "suspend", "resume"}));
    QLineEdit after;
    after.show();
    after.setFocus();
    QTest::keyClick(&after, Qt::Key_Z);
    EXPECT_EQ(after.text(), "z");
}

// The value uses the same Linux cap names as HotkeyPills::text. Recording changes both value and
// description. An empty combo reads "No shortcut set".
TEST_F(HotkeyRowTest, AccessibilityFollowsTheState) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "Global hotkey");
    EXPECT_EQ(iface->text(QAccessible::Value), "Current shortcut: Alt+Shift+C");
    EXPECT_EQ(iface->text(QAccessible::Description), "Activates to record a new keyboard shortcut");
    // The row exposes no accessible children, only its own name, value and description.
    EXPECT_EQ(iface->childCount(), 0);
    clickRow();
    EXPECT_EQ(iface->text(QAccessible::Value),
              "Recording. Press a key combination, or press Escape to cancel.");
    EXPECT_EQ(iface->text(QAccessible::Description), "Press Escape to cancel");
    type(Qt::Key_Escape);
    row->setCombo(QString());
    EXPECT_EQ(iface->text(QAccessible::Value), "No shortcut set");
}

// The clock runs only while recording: before the click it is stopped, and after Escape and
// settling it is stopped again with no scheduled work left.
TEST_F(HotkeyRowTest, ThePulseBreathesOnlyWhileRecording) {
    EXPECT_FALSE(clock.running());
    clickRow();
    const auto start = sched.now();
    sched.advance(std::chrono::milliseconds(700));
    EXPECT_NEAR(row->pulseProgress(), 0.5, 0.02); // half of the 1.4 s ease-in-out
    EXPECT_NEAR(row->recordingProgress(), 1.0, 1e-9);
    // 2100 ms in all is one full 1.4 s swing plus half of the way back, so progress is again near
    // 0.5.
    sched.advance(std::chrono::milliseconds(1400));
    EXPECT_NEAR(row->pulseProgress(), 0.5, 0.02); // on its way back
    (void)start;
    // Renders after 2100 ms of recording, so the probe sees the row mid-pulse in both looks.
    const Looks recording = renderInBothLooks(*row, "hotkey-recording");
    // While recording the row has no highlight: the positive tile's (14, 3) over the backdrop is
    // white toward (236, 246, 240) at 0.556, or mint at 0.16 toward white 0.04 over grey 26.
    const QPoint probe = row->tileRect().topLeft().toPoint() + QPoint(14, 3);
    EXPECT_TRUE(testing::pixelNear(recording.light, probe.x(), probe.y(), 244, 250, 246));
    EXPECT_TRUE(testing::pixelNear(recording.dark, probe.x(), probe.y(), 43, 45, 44));
    type(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(row->pulse());
    EXPECT_FALSE(clock.running());
    // Nothing may stay queued on the scheduler once the pulse has stopped.
    EXPECT_EQ(sched.pendingCount(), 0u);
    renderInBothLooks(*row, "hotkey");
}

} // namespace
} // namespace velmo::design
