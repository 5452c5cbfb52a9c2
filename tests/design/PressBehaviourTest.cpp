// Every pressable view answers the keyboard and the pointer the same way, because they share one
// PressBehaviour: the table runs each input over each kind of view.
#include "design/GlassPillButton.h"
#include "design/GlassToggle.h"
#include "design/QuitButton.h"
#include "design/SettingsRows.h"
#include "tests/design/KitFixture.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <memory>

namespace velmo::design {
namespace {

// Counts the paints a view receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& w) { w.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// One view under test: where a press lands on it and where a drag leaves it.
struct Pressable {
    std::unique_ptr<KitWidget> view;
    std::function<bool()> pressed;
    QPoint inside;
    // Off the hit area; for the pill and the switch still inside the widget, on its shadow room.
    QPoint outside;
};

enum class Kind { row, pill, toggle, quit };
enum class Input { space, returnKey, enter, click, dragOut, dragOutAndBack, accessibility };

const char* name(Kind k) {
    switch (k) {
    case Kind::row:
        return "row";
    case Kind::pill:
        return "pill";
    case Kind::toggle:
        return "toggle";
    case Kind::quit:
        return "quit";
    }
    return "";
}

const char* name(Input i) {
    switch (i) {
    case Input::space:
        return "Space";
    case Input::returnKey:
        return "Return";
    case Input::enter:
        return "Enter";
    case Input::click:
        return "click";
    case Input::dragOut:
        return "press and drag out";
    case Input::dragOutAndBack:
        return "drag out and back";
    case Input::accessibility:
        return "accessibility press";
    }
    return "";
}

Pressable make(Kind kind, Kit& kit, int& activations) {
    auto count = [&activations] { ++activations; };
    switch (kind) {
    case Kind::row: {
        auto row = std::make_unique<ActionRow>(kit, "gearshape", IconTileKind::ink,
                                               QStringLiteral("Open"), std::nullopt, count);
        row->resize(420, row->heightForWidth(420));
        auto* r = row.get();
        return {std::move(row), [r] { return r->pressed(); }, QPoint(300, r->height() / 2),
                QPoint(300, r->height() + 20)};
    }
    case Kind::pill: {
        auto pill = std::make_unique<GlassPillButton>(kit, QStringLiteral("Reinstall"), count);
        auto* p = pill.get();
        // (2, 2) is in the bleed above and left of the capsule.
        return {std::move(pill), [p] { return p->pressed(); }, p->rect().center(), QPoint(2, 2)};
    }
    case Kind::toggle: {
        auto toggle =
            std::make_unique<GlassToggle>(kit, false, GlassToggle::Metrics::settingsRow());
        toggle->setOnToggled([count](bool) { count(); });
        auto* t = toggle.get();
        return {std::move(toggle), [t] { return t->pressed(); }, t->rect().center(), QPoint(1, 1)};
    }
    case Kind::quit: {
        auto quit = std::make_unique<QuitButton>(kit, QStringLiteral("Quit Velmo"), count);
        auto* q = quit.get();
        return {std::move(quit), [q] { return q->pressed(); }, q->rect().center(),
                QPoint(q->width() + 30, q->height() / 2)};
    }
    }
    return {};
}

struct PressCase {
    Kind kind;
    Input input;
};

void PrintTo(const PressCase& c, std::ostream* os) {
    *os << name(c.kind) << " with " << name(c.input);
}

struct PressBehaviourTest : testing::KitFixture, ::testing::WithParamInterface<PressCase> {
    int activations = 0;

    // Delivers what update() asked for, so a paint shows up now rather than never.
    static void flushPaints() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

TEST_P(PressBehaviourTest, ActivatesTheSameWayOnEveryKindOfView) {
    const auto [kind, input] = GetParam();
    Pressable p = make(kind, kit, activations);
    p.view->show();
    p.view->setFocus();
    // The pointer arrives first and its hover settles, so a paint counted later is the press's.
    QTest::mouseMove(p.view.get(), p.inside);
    settle();
    flushPaints();
    PaintCounter counter(*p.view);

    switch (input) {
    case Input::space:
        QTest::keyClick(p.view.get(), Qt::Key_Space);
        break;
    case Input::returnKey:
        QTest::keyClick(p.view.get(), Qt::Key_Return);
        break;
    case Input::enter:
        QTest::keyClick(p.view.get(), Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case Input::click:
        QTest::mousePress(p.view.get(), Qt::LeftButton, {}, p.inside);
        EXPECT_TRUE(p.pressed());
        EXPECT_EQ(activations, 0) << "a press alone does not activate";
        flushPaints();
        EXPECT_GE(counter.paints, 1) << "a press repaints at once";
        QTest::mouseRelease(p.view.get(), Qt::LeftButton, {}, p.inside);
        EXPECT_FALSE(p.pressed());
        break;
    case Input::dragOut:
        QTest::mousePress(p.view.get(), Qt::LeftButton, {}, p.inside);
        EXPECT_TRUE(p.pressed());
        flushPaints();
        EXPECT_GE(counter.paints, 1) << "a press repaints at once";
        counter.paints = 0;
        QTest::mouseMove(p.view.get(), p.outside);
        EXPECT_FALSE(p.pressed()) << "off the view the press no longer shows";
        flushPaints();
        EXPECT_GE(counter.paints, 1) << "leaving repaints";
        QTest::mouseRelease(p.view.get(), Qt::LeftButton, {}, p.outside);
        EXPECT_FALSE(p.pressed());
        break;
    case Input::dragOutAndBack:
        // Changing one's mind back: the press shows again and the release counts.
        QTest::mousePress(p.view.get(), Qt::LeftButton, {}, p.inside);
        QTest::mouseMove(p.view.get(), p.outside);
        QTest::mouseMove(p.view.get(), p.inside);
        EXPECT_TRUE(p.pressed());
        QTest::mouseRelease(p.view.get(), Qt::LeftButton, {}, p.inside);
        break;
    case Input::accessibility: {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p.view.get());
        ASSERT_NE(iface, nullptr);
        ASSERT_NE(iface->actionInterface(), nullptr);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        break;
    }
    }
    EXPECT_EQ(activations, input == Input::dragOut ? 0 : 1);
}

using ShadowRoomTest = testing::KitFixture;

// The pill and the switch are capsules inside room for their shadows: a press there is not
// theirs, even when the button comes up on the capsule.
TEST_F(ShadowRoomTest, APressOnTheBleedOfAPillOrSwitchIsNotAPress) {
    for (Kind kind : {Kind::pill, Kind::toggle}) {
        SCOPED_TRACE(name(kind));
        int activations = 0;
        Pressable p = make(kind, kit, activations);
        p.view->show();
        QTest::mousePress(p.view.get(), Qt::LeftButton, {}, p.outside);
        EXPECT_FALSE(p.pressed());
        QTest::mouseRelease(p.view.get(), Qt::LeftButton, {}, p.inside);
        EXPECT_EQ(activations, 0);
    }
}

using PressChangeTest = testing::KitFixture;

// Views that animate their press hear each change of pressed(), and only changes.
TEST_F(PressChangeTest, EveryChangeOfPressedIsHeardOnce) {
    KitWidget view(kit);
    view.resize(60, 20);
    PressBehaviour tracker(view, PressBehaviour::wholeWidget(view), [] {});
    std::vector<bool> heard;
    tracker.setOnPressedChange([&](bool pressed) { heard.push_back(pressed); });
    view.show();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&view, QPoint(11, 10)); // still over it: no change
    QTest::mouseMove(&view, QPoint(90, 10));
    QTest::mouseMove(&view, QPoint(10, 10));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));
}

std::vector<PressCase> allCases() {
    std::vector<PressCase> cases;
    for (Kind k : {Kind::row, Kind::pill, Kind::toggle, Kind::quit}) {
        for (Input i : {Input::space, Input::returnKey, Input::enter, Input::click, Input::dragOut,
                        Input::dragOutAndBack, Input::accessibility}) {
            cases.push_back({k, i});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(KindsAndInputs, PressBehaviourTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) {
                             std::string n =
                                 std::string(name(info.param.kind)) + "_" + name(info.param.input);
                             for (char& c : n) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return n;
                         });

} // namespace
} // namespace velmo::design
