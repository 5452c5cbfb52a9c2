// The popover's view over its model on fakes in virtual time: what a user clicks, what it paints
// at rest, and the eight states rendered in both looks (popover-<state>-{light,dark}.png).
#include "popover/views/PopoverView.h"
#include "core/NotificationNames.h"
#include "core/SettingsPresenter.h"
#include "design/AuroraField.h"
#include "design/GlassBackground.h"
#include "design/Kit.h"
#include "platform/fake/FakeAppearanceSource.h"
#include "popover/views/AppNameChip.h"
#include "popover/views/CogButton.h"
#include "popover/views/CulpritSentence.h"
#include "popover/views/InlineButtons.h"
#include "popover/views/PolishRing.h"
#include "tests/design/KitFixture.h"
#include "tests/popover/PopoverRig.h"
#include "tests/support/RunningApps.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>

namespace velmo::popover {
namespace {

using design::testing::renderWidget;
using monitor::ProcessSnapshot;
using namespace std::chrono_literals;

monitor::ProcessSnapshot app(int pid, std::string name, std::string id, std::uint64_t bytes) {
    ProcessSnapshot p;
    p.id = pid;
    p.name = name;
    p.displayName = name;
    p.bundleIdentifier = std::move(id);
    p.activationPolicy = monitor::ActivationPolicy::regular;
    p.residentBytes = bytes;
    return p;
}

std::vector<ProcessSnapshot> twoHogs() {
    return {app(10, "Slack", "com.slack.Slack", 3'000'000'000),
            app(11, "Firefox", "org.mozilla.firefox", 2'000'000'000)};
}

// A process no one would recognise by name: nothing to blame.
std::vector<ProcessSnapshot> unnamedHogs() {
    ProcessSnapshot p;
    p.id = 512;
    p.name = "pid 512";
    p.residentBytes = 3'000'000'000;
    return {p};
}

struct Scene {
    test::PopoverRig rig;
    platform::FakeAppearanceSource look{rig.sched};
    design::Kit kit{rig.clock, look};
    std::unique_ptr<PopoverView> view;

    Scene() {
        rig.apps.apps = {test::runningApp(10, "com.slack.Slack", "Slack"),
                         test::runningApp(11, "org.mozilla.firefox", "Firefox")};
    }

    void build(double ring, std::vector<ProcessSnapshot> hogs = {}) {
        rig.monitor.topMemoryHogs().set(std::move(hogs));
        rig.build(ring);
        view = std::make_unique<PopoverView>(kit, *rig.model, false);
        fit();
    }
    // What the host does with the posted size.
    void fit() {
        rig.sched.runPending();
        view->resize(view->sizeHint());
    }
    void advance(std::chrono::milliseconds by) {
        rig.sched.advance(by);
        fit();
    }
    void useLook(bool dark) {
        look.setDark(dark);
        rig.sched.runPending();
    }
    QPoint ringCentre() const { return view->ringFrame().center(); }
    void click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, {}, at); }
    void clickRing(QPoint inView) {
        PolishRing& ring = view->ring();
        click(&ring, ring.mapFrom(view.get(), inView));
    }
};

struct PopoverViewTest : ::testing::Test, Scene {};

// --- Interaction ---

TEST_F(PopoverViewTest, AChipAsksAboutItsAppAndReturnQuitsOnlyWhileAsking) {
    build(0.7, twoHogs());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EXPECT_EQ(view->height(), 304);

    QTest::keyClick(view.get(), Qt::Key_Return); // nothing asked yet
    advance(10ms);
    EXPECT_TRUE(rig.apps.quitRequests.empty());

    const auto chips = view->sentence().chips();
    ASSERT_EQ(chips.size(), 2u);
    click(chips[1], chips[1]->rect().center());
    advance(10ms);
    ASSERT_TRUE(rig.model->state().confirmingQuit());
    EXPECT_EQ(rig.model->state().confirmingQuit()->name, "Firefox");
    EXPECT_TRUE(view->showsConfirmation());
    // The sentence slides out while the question slides in; once they settle only the question
    // is left.
    EXPECT_TRUE(view->sentence().isVisible());
    advance(800ms);
    EXPECT_FALSE(view->sentence().isVisible());
    EXPECT_TRUE(view->quitButton().isVisible());

    QTest::keyClick(view.get(), Qt::Key_Return);
    advance(10ms);
    ASSERT_EQ(rig.apps.quitRequests.size(), 1u);
    EXPECT_EQ(rig.apps.quitRequests[0].pid, 11);
    EXPECT_FALSE(view->showsConfirmation());

    QTest::keyClick(view.get(), Qt::Key_Return); // the question is gone: no second quit
    advance(10ms);
    EXPECT_EQ(rig.apps.quitRequests.size(), 1u);
}

TEST_F(PopoverViewTest, CancelClosesTheQuestionWithoutQuitting) {
    build(0.7, twoHogs());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    rig.model->confirmQuit({"Slack", "com.slack.Slack"});
    advance(10ms);
    ASSERT_TRUE(view->cancelButton().isVisible());
    click(&view->cancelButton(), view->cancelButton().rect().center());
    advance(10ms);
    EXPECT_FALSE(rig.model->state().confirmingQuit());
    EXPECT_TRUE(rig.apps.quitRequests.empty());
    EXPECT_TRUE(view->sentence().isVisible());
}

TEST_F(PopoverViewTest, OnlyTheRingsCircleTaps) {
    build(0.7);
    const QRect square = view->ringFrame();
    EXPECT_EQ(square.size(), QSize(96, 96));
    clickRing(square.topLeft() + QPoint(5, 5)); // inside the square, outside the circle
    advance(10ms);
    EXPECT_FALSE(rig.model->state().isReleasing());
    clickRing(ringCentre());
    advance(10ms);
    EXPECT_TRUE(rig.model->state().isReleasing());
    EXPECT_EQ(view->headline(), QString::fromUtf8("Polishing your computer\u2026"));
}

TEST_F(PopoverViewTest, HoveringTheRingSetsTheModelsFlag) {
    build(0.3);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    PolishRing& ring = view->ring();
    QTest::mouseMove(&ring, ring.mapFrom(view.get(), ringCentre()));
    advance(10ms);
    EXPECT_TRUE(rig.model->state().hovered());
    EXPECT_EQ(view->headline(), QStringLiteral("Nothing to polish. Enjoy the calm."));
    QTest::mouseMove(&ring, ring.mapFrom(view.get(), view->ringFrame().topLeft() + QPoint(3, 3)));
    advance(10ms);
    EXPECT_FALSE(rig.model->state().hovered());
}

// The word in the ring, its lift and its shrink over the ring's state, the helper, a run and the
// pointer, as the ring draws them from what the model says.
TEST(PopoverViewRing, LabelLiftAndShrinkFollowTheRingTheHelperARunAndThePointer) {
    using helperclient::InstallStatus;
    const struct {
        const char* name;
        double ring;
        InstallStatus status;
        bool releasing;
        bool hovered;
        double light, dark, lift, shrink;
    } cases[] = {
        {"warming, ready", 0.7, InstallStatus::enabled(), false, false, 0.96, 0.98, 0, 1},
        {"warming, ready, hovered", 0.7, InstallStatus::enabled(), false, true, 0.96, 0.98, -2.5,
         1},
        {"critical, ready, hovered", 0.9, InstallStatus::enabled(), false, true, 0.96, 0.98, -2.5,
         1},
        {"warming, approval, hovered", 0.7, InstallStatus::requiresApproval(), false, true, 0.36,
         0.36, 0, 1},
        {"warming, unknown(7), hovered", 0.7, InstallStatus::unknown(7), false, true, 0.36, 0.36, 0,
         1},
        {"healthy", 0.3, InstallStatus::enabled(), false, false, 0.36, 0.36, 0, 1},
        {"healthy, hovered", 0.3, InstallStatus::enabled(), false, true, 0, 0, 0, 0.985},
        {"healthy, unknown(7), hovered", 0.3, InstallStatus::unknown(7), false, true, 0, 0, 0,
         0.985},
        {"running", 0.7, InstallStatus::enabled(), true, false, 0.36, 0.36, 0, 1},
        // A run drains the drawn ring to healthy: the pointer over it shows the calm look.
        {"running, hovered", 0.7, InstallStatus::enabled(), true, true, 0, 0, 0, 0.985},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        // The purge answers late, so a run lasts while the look settles.
        scene.rig.purgeScript = test::PopoverRig::replyAt(10'000, 0, "sync ok\npurge: ok");
        scene.build(c.ring);
        if (c.releasing) {
            scene.rig.model->tapRing();
            scene.advance(100ms);
        }
        scene.rig.helper.status.set(c.status);
        PolishRing& ring = scene.view->ring();
        ring.setHovered(c.hovered);
        scene.advance(1500ms);
        ASSERT_EQ(scene.rig.model->state().isReleasing(), c.releasing);
        EXPECT_NEAR(ring.look().labelOpacity, c.light, 1e-6);
        EXPECT_NEAR(ring.lift(), c.lift, 1e-6);
        EXPECT_NEAR(ring.calmScale(), c.shrink, 1e-6);
        scene.useLook(true);
        EXPECT_NEAR(ring.look().labelOpacity, c.dark, 1e-6);
    }
}

TEST_F(PopoverViewTest, TheCogOpensSettingsOnGeneral) {
    build(0.3);
    CogButton& cog = view->cog();
    EXPECT_EQ(cog.accessibleName(), QStringLiteral("Settings"));
    click(&cog, cog.frameRect().center().toPoint());
    advance(10ms);
    EXPECT_EQ(rig.settingsWindow.shown, (std::vector{core::VelmoSettingsTab::general}));
}

TEST_F(PopoverViewTest, EachShowingAppears) {
    build(0.3);
    rig.mark();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    advance(10ms);
    EXPECT_EQ(rig.model->state().presentationPhase(), PresentationPhase::visible);
    view->hide();
    advance(10ms);
    view->show();
    advance(10ms);
    // Appearing posts the size the popover wants: once per showing.
    EXPECT_EQ(rig.eventsStartingWith("size").size(), 2u);
}

TEST_F(PopoverViewTest, AccessibilityReadsTheControlsAndTextsButNoDecoration) {
    build(0.7, twoHogs());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    advance(1s);
    std::vector<QObject*> reachable;
    std::vector<QString> names;
    const auto walk = [&](auto& self, QAccessibleInterface* node) -> void {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            ASSERT_NE(child, nullptr);
            reachable.push_back(child->object());
            if (!child->state().invisible) {
                names.push_back(child->text(QAccessible::Name));
            }
            self(self, child);
        }
    };
    walk(walk, QAccessible::queryAccessibleInterface(view.get()));
    for (QObject* decoration :
         {static_cast<QObject*>(&view->haloView()), static_cast<QObject*>(&view->aurora()),
          static_cast<QObject*>(&view->glass())}) {
        EXPECT_EQ(std::count(reachable.begin(), reachable.end(), decoration), 0)
            << decoration->metaObject()->className();
    }
    for (const char* name : {"Settings", "Polish", "Your computer is starting to fill up.",
                             "Quit Slack", "Quit Firefox"}) {
        EXPECT_NE(std::count(names.begin(), names.end(), QString::fromUtf8(name)), 0) << name;
    }
    // What is hidden is not read: the question and the link are not there.
    for (const char* name : {"Cancel", "Approve Helper"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), QString::fromUtf8(name)), 0) << name;
    }
}

// --- Comings and goings ---

// Alpha of the view's own drawing at a point, over nothing.
int drawnAlpha(QWidget& view, QPoint at) {
    QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return qAlpha(img.pixel(at));
}

double effectOpacity(const QWidget& w) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(w.graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

TEST_F(PopoverViewTest, TheContentFadesInOnEachShowingAndOutOnRollUpOnlyWhereComposited) {
    for (const bool composited : {true, false}) {
        SCOPED_TRACE(composited ? "composited" : "opaque");
        Scene sc;
        sc.rig.monitor.topMemoryHogs().set({});
        sc.rig.build(0.3);
        auto& view = sc.view;
        view = std::make_unique<PopoverView>(sc.kit, *sc.rig.model, composited);
        sc.fit();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        sc.rig.sched.runPending();
        const QPoint ring = sc.ringCentre();
        // The folded look first, then a 0.14-s ease out to full.
        EXPECT_DOUBLE_EQ(view->contentOpacity(), composited ? 0.0 : 1.0);
        EXPECT_EQ(drawnAlpha(*view, ring) == 0, composited);
        sc.advance(70ms);
        if (composited) {
            EXPECT_GT(view->contentOpacity(), 0.3);
            EXPECT_LT(view->contentOpacity(), 1.0);
        }
        sc.advance(100ms);
        EXPECT_DOUBLE_EQ(view->contentOpacity(), 1.0);
        // At rest nothing is drawn through an effect.
        EXPECT_EQ(view->graphicsEffect(), nullptr);
        EXPECT_EQ(drawnAlpha(*view, ring), 255);

        // The roll-up: out over 0.12 s.
        sc.rig.notifications.post(core::kVelmoAnimateDismiss);
        sc.rig.sched.runPending();
        sc.advance(60ms);
        if (composited) {
            EXPECT_GT(view->contentOpacity(), 0.0);
            EXPECT_LT(view->contentOpacity(), 0.9);
        }
        sc.advance(100ms);
        EXPECT_DOUBLE_EQ(view->contentOpacity(), composited ? 0.0 : 1.0);
        EXPECT_EQ(drawnAlpha(*view, ring) == 0, composited);

        // Shown again, even without a roll-up between, it fades in again.
        for (const bool rolledUp : {true, false}) {
            if (!rolledUp) {
                sc.advance(300ms);
            }
            view->hide();
            view->show();
            sc.rig.sched.runPending();
            sc.advance(70ms);
            EXPECT_EQ(view->contentOpacity() < 1.0, composited) << rolledUp;
            sc.advance(200ms);
            EXPECT_DOUBLE_EQ(view->contentOpacity(), 1.0);
        }
    }
}

TEST_F(PopoverViewTest, TheCulpritRowEasesInWhenHeavyAppsAppearAndSwapsItsContentWithASpring) {
    build(0.7);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    advance(1s);
    EXPECT_TRUE(view->culpritRow().isHidden());

    rig.monitor.topMemoryHogs().set(twoHogs());
    advance(200ms); // of the names' 0.4-s ease
    ASSERT_TRUE(view->culpritRow().isVisible());
    EXPECT_GT(effectOpacity(view->culpritRow()), 0.1);
    EXPECT_LT(effectOpacity(view->culpritRow()), 0.9);
    advance(300ms);
    EXPECT_EQ(view->culpritRow().graphicsEffect(), nullptr);
    const int restingTop = view->sentence().geometry().top();

    // A chip: the sentence slides up and out as the question slides up from below.
    click(view->sentence().chips()[0], view->sentence().chips()[0]->rect().center());
    advance(80ms);
    renderWidget(*view, false, QStringLiteral("popover-confirm-entering"));
    ASSERT_TRUE(view->sentence().isVisible());
    EXPECT_LT(view->sentence().geometry().top(), restingTop);
    EXPECT_GT(view->quitButton().parentWidget()->geometry().top(), 0);
    advance(800ms);
    EXPECT_FALSE(view->sentence().isVisible());
    EXPECT_EQ(view->quitButton().parentWidget()->geometry().top(), 0);

    // Cancel: back the other way, and the sentence rests where it was.
    click(&view->cancelButton(), view->cancelButton().rect().center());
    advance(800ms);
    EXPECT_TRUE(view->sentence().isVisible());
    EXPECT_FALSE(view->quitButton().isVisible());
    EXPECT_EQ(view->sentence().geometry().top(), restingTop);

    // The apps go: the row fades out and the popover asks for its plain height.
    rig.monitor.topMemoryHogs().set({});
    advance(200ms);
    EXPECT_TRUE(view->culpritRow().isVisible());
    advance(400ms);
    EXPECT_TRUE(view->culpritRow().isHidden());
    EXPECT_EQ(view->height(), 240);
}

// Clicks as the window gets them, so they land on whatever lies on top at that point.
void clickWindowAt(PopoverView& view, QWidget& target) {
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {},
                      target.mapTo(&view, target.rect().center()));
}

TEST_F(PopoverViewTest, WhatLeavesTakesNoClicksAndNewNamesDoNotBlink) {
    build(0.7, twoHogs());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    advance(1s);
    auto chip = [this](int i) -> QWidget& { return *view->sentence().chips().at(i); };

    // The names swap places: the sentence shows them at once, without fading out and in.
    rig.monitor.topMemoryHogs().set({app(11, "Firefox", "org.mozilla.firefox", 4'000'000'000),
                                     app(10, "Slack", "com.slack.Slack", 3'000'000'000)});
    advance(20ms);
    EXPECT_EQ(view->sentence().names().names.at(0).name, "Firefox");
    EXPECT_EQ(view->sentence().graphicsEffect(), nullptr);
    EXPECT_EQ(view->culpritRow().graphicsEffect(), nullptr);

    // Asking about Firefox; a click on Slack in the leaving sentence does nothing.
    clickWindowAt(*view, chip(0));
    advance(30ms);
    ASSERT_TRUE(rig.model->state().confirmingQuit());
    EXPECT_EQ(rig.model->state().confirmingQuit()->name, "Firefox");
    ASSERT_TRUE(view->sentence().isVisible());
    clickWindowAt(*view, chip(1));
    advance(10ms);
    EXPECT_EQ(rig.model->state().confirmingQuit()->name, "Firefox");
    advance(1s);

    // Cancel: the leaving question does not keep the returning names from a click.
    clickWindowAt(*view, view->cancelButton());
    advance(250ms);
    ASSERT_TRUE(view->quitButton().isVisible()) << "still leaving";
    const QRect plate = view->culpritRow().rect();
    ASSERT_TRUE(plate.contains(chip(1).mapTo(&view->culpritRow(), chip(1).rect().center())));
    clickWindowAt(*view, chip(1));
    advance(10ms);
    ASSERT_TRUE(rig.model->state().confirmingQuit());
    EXPECT_EQ(rig.model->state().confirmingQuit()->name, "Slack");
}

TEST_F(PopoverViewTest, TheLighterLabelLeavesUpwardWithTheOutcomesFade) {
    rig.memory.push(16'000'000'000, 10'000'000'000);
    build(0.7);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    rig.model->tapRing();
    advance(3000ms);
    QWidget* label = &view->lighterView();
    ASSERT_TRUE(label->isVisible());
    const int restingTop = label->geometry().top();
    // Wait for the outcome to clear.
    for (int i = 0; i < 400 && rig.model->lighterLabel(); ++i) {
        advance(50ms);
    }
    ASSERT_FALSE(rig.model->lighterLabel());
    advance(250ms); // of its 0.6-s ease
    EXPECT_TRUE(label->isVisible());
    EXPECT_LT(label->geometry().top(), restingTop);
    EXPECT_LT(effectOpacity(*label), 0.9);
    advance(500ms);
    EXPECT_TRUE(label->isHidden());
}

// --- Paints ---

TEST_F(PopoverViewTest, NothingRepaintsAtRest) {
    build(0.7, twoHogs());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    advance(3s);
    QApplication::processEvents();
    const std::size_t before = view->paintCount();
    for (int i = 0; i < 60; ++i) {
        advance(1s);
        QApplication::processEvents();
    }
    EXPECT_EQ(view->paintCount(), before);
}

TEST_F(PopoverViewTest, TheCalmFallPaintsOncePerDrawnStep) {
    build(0.3);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    advance(3s);
    QApplication::processEvents();
    rig.clearState.startCeremony(0.2, 4);
    // The frames in which something drawn moved by at least one 8-bit step: the halo's opacity,
    // the state colour of the frame and aurora, or one of the aurora's own layers.
    auto drawn = [this] {
        return std::pair{std::lround(rig.model->haloOpacity() * 255),
                         rig.model->auroraPalette().toQColor().rgba()};
    };
    auto last = drawn();
    std::size_t auroraBefore = view->aurora().repaintRequests();
    std::size_t moved = 0;
    const std::size_t before = view->paintCount();
    for (int frame = 0; frame < 6 * 60; ++frame) {
        rig.sched.advance(16ms);
        QApplication::processEvents();
        const auto now = drawn();
        const std::size_t aurora = view->aurora().repaintRequests();
        if (now != last || aurora != auroraBefore) {
            ++moved;
        }
        last = now;
        auroraBefore = aurora;
    }
    const std::size_t paints = view->paintCount() - before;
    EXPECT_GT(paints, 0u);
    EXPECT_LE(paints, moved);
}

// --- Renders ---

TEST(PopoverRender, TheEightStatesInBothLooks) {
    auto setUp = [](Scene& sc, const std::string& state) {
        auto& rig = sc.rig;
        auto build = [&sc](double ring, std::vector<ProcessSnapshot> hogs = {}) {
            sc.build(ring, std::move(hogs));
        };
        auto advance = [&sc](std::chrono::milliseconds by) { sc.advance(by); };
        if (state == "healthy") {
            build(0.3);
        } else if (state == "culprits") {
            build(0.7, twoHogs());
        } else if (state == "unnamed") {
            build(0.85, unnamedHogs());
        } else if (state == "confirm") {
            build(0.7, twoHogs());
            rig.model->confirmQuit(
                {"A Remarkably Long Application Name That Runs On", "com.slack.Slack"});
        } else if (state == "polishing") {
            build(0.7, twoHogs());
            rig.model->tapRing();
            advance(300ms);
        } else if (state == "approval") {
            build(0.7);
            rig.helper.status.set(helperclient::InstallStatus::requiresApproval());
            rig.model->tapRing();
            advance(3000ms);
        } else if (state == "outcome-percent") {
            rig.memory.push(16'000'000'000,
                            10'000'000'000); // a second reading, more free: the run freed some
            build(0.7);
            rig.model->tapRing();
            advance(3000ms);
        } else if (state == "outcome") {
            rig.audio.playing = true;
            build(0.7);
            rig.model->tapRing();
            advance(3000ms);
        }
    };
    // A headline of two lines adds its second line, 16 (33 rows for two, 17 for one).
    const struct {
        const char* state;
        int height;
        const char* headline;
    } cases[] = {
        {"healthy", 240, "Your computer feels great."},
        {"culprits", 304, "Your computer is starting to fill up."},
        {"unnamed", 240 + 16, "Your computer is full. Time to polish it."},
        {"confirm", 304, "Your computer is starting to fill up."},
        {"polishing", 240, "Polishing your computer\u2026"},
        {"approval", 240 + 16 + 31, nullptr},
        {"outcome-percent", 264 + 16, nullptr},
        {"outcome", 240 + 16, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Each state on a fresh rig.
        auto scene = std::make_unique<Scene>();
        Scene& sc = *scene;
        auto& view = sc.view;
        setUp(sc, c.state);
        // Let the headline's cross-fade and the rows settle, within the outcome's time.
        sc.advance(600ms);
        EXPECT_EQ(view->height(), c.height);
        if (c.headline) {
            EXPECT_EQ(view->headline(), QString::fromUtf8(c.headline));
        }
        // The link shows under the approval sentence only.
        EXPECT_EQ(!view->approveLink().isHidden(), std::string(c.state) == "approval");
        for (bool dark : {false, true}) {
            sc.useLook(dark);
            sc.advance(100ms);
            const QImage img = renderWidget(*view, dark, QStringLiteral("popover-%1").arg(c.state));
            ASSERT_FALSE(img.isNull());
            if (view->culpritRow().isVisible()) {
                // The plate lays white 0.5 (dark 0.08) over what is just above it.
                const QRect plate = view->culpritRow().geometry();
                const QPoint in(plate.left() + 3, plate.center().y());
                const QPoint above(in.x(), plate.top() - 2);
                const double dpr = img.devicePixelRatio();
                const QColor under = img.pixelColor((above * dpr));
                const QColor on = img.pixelColor((in * dpr));
                const double a = dark ? 0.08 : 0.5;
                EXPECT_NEAR(on.red(), under.red() + a * (255 - under.red()), 4);
                EXPECT_NEAR(on.green(), under.green() + a * (255 - under.green()), 4);
            }
        }
    }
}

// The largest difference of any channel between two renders over `area`: how much ink one of
// them lays on what the other shows beneath.
int inkBetween(const QImage& a, const QImage& b, const QRect& area) {
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            most = std::max({most, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                             std::abs(p.blue() - q.blue())});
        }
    }
    return most;
}

// The warm headline takes two lines in this platform's words. They break where they even out,
// "Your computer is full." over "Time to polish it." (advances of 132.0 and 101.8 px in
// Fraunces 13 px, centred on x = 135: 69...201 and 84...186), not with "it." alone; and the
// popover grows by the second line, so the foot keeps the 25 px that the one-line layout leaves
// under the headline (240 - 198 - 17).
TEST(PopoverRender, ATwoLineHeadlineBreaksEvenlyAndKeepsTheFoot) {
    Scene sc;
    sc.build(0.85, unnamedHogs());
    sc.advance(600ms);
    ASSERT_EQ(sc.view->headline(), QStringLiteral("Your computer is full. Time to polish it."));
    // The header (28), the ring area and the gaps put the headline at 198; two lines of
    // 16.03 px (ascent 12.71, descent 3.31) take 33 rows.
    EXPECT_EQ(sc.view->headlineView().geometry(), QRect(18, 198, 234, 33));
    EXPECT_EQ(sc.view->height(), 198 + 33 + 25);
    const QRect line1(0, 200, 0, 13);
    const QRect line2(0, 216, 0, 13);
    const auto columns = [](const QRect& rows, int from, int to) {
        return QRect(from, rows.top(), to - from + 1, rows.height());
    };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        sc.useLook(dark);
        sc.advance(100ms);
        const QImage shown = renderWidget(*sc.view, dark, QStringLiteral("popover-two-lines"));
        ASSERT_EQ(shown.devicePixelRatio(), 1);
        // What lies beneath the words: the same view without its headline.
        QImage beneath(sc.view->size(), QImage::Format_ARGB32_Premultiplied);
        beneath.fill(design::testing::backdrop(dark));
        sc.view->headlineView().hide();
        sc.view->render(&beneath, QPoint(), QRegion(), QWidget::DrawChildren);
        sc.view->headlineView().show();

        // Each line inks its own span and nothing beside it.
        EXPECT_LE(inkBetween(shown, beneath, columns(line1, 2, 64)), 2);
        EXPECT_GT(inkBetween(shown, beneath, columns(line1, 69, 80)), 60);
        EXPECT_GT(inkBetween(shown, beneath, columns(line1, 190, 201)), 60);
        EXPECT_LE(inkBetween(shown, beneath, columns(line1, 206, 267)), 2);
        EXPECT_LE(inkBetween(shown, beneath, columns(line2, 2, 79)), 2);
        EXPECT_GT(inkBetween(shown, beneath, columns(line2, 84, 95)), 60);
        EXPECT_GT(inkBetween(shown, beneath, columns(line2, 175, 186)), 60);
        EXPECT_LE(inkBetween(shown, beneath, columns(line2, 191, 267)), 2);
        // Under the second line, down to the frame, nothing but what lies beneath.
        const int bottom = sc.view->height() - 3;
        EXPECT_LE(inkBetween(shown, beneath, QRect(2, 231, 266, bottom - 231 + 1)), 2);
    }
}

TEST(PopoverRender, TheHaloDimsByAThirdAtFullCalm) {
    Scene sc;
    sc.build(0.3);
    // The halo's own coverage (its colour turns toward teal with the calm, its alpha does not),
    // summed over each glow's centre.
    auto coverage = [&sc] {
        QWidget& halo = sc.view->haloView();
        QImage img(halo.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        halo.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        long sum = 0;
        for (const QPoint centre :
             {QPoint(30, 30), QPoint(halo.width() - 40, halo.height() - 30)}) {
            for (int y = -20; y < 20; ++y) {
                for (int x = -20; x < 20; ++x) {
                    sum += qAlpha(img.pixel(centre + QPoint(x, y)));
                }
            }
        }
        return static_cast<double>(sum);
    };
    const double calm0 = coverage();
    ASSERT_GT(calm0, 0);
    sc.rig.clearState.calmIntensity.set(1.0);
    sc.advance(50ms);
    EXPECT_NEAR(coverage() / calm0, 0.65, 0.02);
}

} // namespace
} // namespace velmo::popover
