// A keystroke in the Sneaky Apps search with 200 entries, in the settings window's own scroll
// area: the screen's refresh, the layout pass it asks for, and the paint of what the window
// shows, as one frame. The keys type a word and take it back again, so rows go and come back.
// The time per iteration, and the slowest keystroke (`slowest_ms`), are the figures to hold
// against one frame (16 ms).
#include "design/Kit.h"
#include "platform/fake/FakeAppearanceSource.h"
#include "startup/views/SearchField.h"
#include "startup/views/StartupAppsView.h"
#include "tests/startup/StartupRig.h"
#include "windows/settings/SettingsContentArea.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace velmo;
using startup::StartupItem;

constexpr int kEntries = 200;

// Entries as a busy machine lists them: a few heavy, a few leftovers, the rest light, some
// paused, with names and descriptions varied enough that each letter narrows the list.
std::vector<StartupItem> entries() {
    static const std::array<const char*, 10> kinds{"Helper",  "Updater",  "Sync",   "Agent",
                                                   "Indexer", "Launcher", "Daemon", "Notifier",
                                                   "Backup",  "Monitor"};
    static const std::array<const char*, 8> makers{"Acme",  "Globex",   "Initech", "Umbrella",
                                                   "Hooli", "Vandelay", "Wonka",   "Stark"};
    std::vector<StartupItem> out;
    for (int i = 0; i < kEntries; ++i) {
        StartupItem item;
        const std::string maker = makers[static_cast<std::size_t>(i) % makers.size()];
        const std::string kind = kinds[static_cast<std::size_t>(i / 3) % kinds.size()];
        item.id = "entry" + std::to_string(i);
        item.bundleID = item.id;
        item.displayName = maker + " " + kind + " " + std::to_string(i);
        item.description = "Keeps " + maker + " ready in the background (" + kind + ").";
        item.plistURL = "/home/u/.config/autostart/" + item.id + ".desktop";
        item.isUserWritable = true;
        item.installerName = maker;
        item.isEnabled = i % 7 != 0;
        if (i % 20 == 1) {
            item.footprint = StartupItem::Footprint::heavy;
            item.isRunning = true;
            item.cpuPercent = 12;
            item.memoryMB = 620;
        } else if (i % 20 == 2) {
            item.isLeftover = true;
        }
        out.push_back(std::move(item));
    }
    return out;
}

struct Screen {
    velmo::test::TempDir root;
    startup::test::StartupRig rig{startup::test::StartupRig::linuxSources(root)};
    design::AnimationClock clock{rig.sched};
    platform::FakeAppearanceSource look{rig.sched};
    design::Kit kit{clock, look};
    startup::AppIconCache icons;
    struct NoQuestions final : startup::ConfirmationPresenter {
        void present(QWidget&, const startup::RowConfirmation&,
                     std::function<void(bool)>) override {}
    } presenter;
    windows::SettingsContentArea area{kit, {}};
    startup::StartupAppsView* view = nullptr;
    QImage frame{640, 600, QImage::Format_ARGB32_Premultiplied};

    Screen() {
        view = new startup::StartupAppsView(
            {kit, rig.service(), rig.defaults, rig.sched, presenter, icons});
        area.showBody(std::unique_ptr<QWidget>(view), std::nullopt);
        area.resize(frame.size());
        area.show();
        // The scan the screen starts on appearing finds the empty folders; the entries come after.
        settle();
        rig.service().items.set(entries());
        rig.service().isScanning.set(false);
        settle();
        // On screen before the first key, as the list is when someone starts to type.
        QPainter p(&frame);
        area.render(&p);
    }
    // Lets the animations a change started reach their end, between timed keystrokes.
    void settle() {
        rig.sched.advance(std::chrono::seconds(2));
        rig.settle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One keystroke's frame: the edit, the layout it asks for, the paint.
    void keystroke(const QString& text) {
        view->searchField()->editor().setText(text);
        QCoreApplication::sendPostedEvents();
        QPainter p(&frame);
        area.render(&p);
    }
};

void BM_SearchKeystroke(benchmark::State& state) {
    Screen screen;
    // "Sync" typed and taken back, a key at a time.
    const std::array<QString, 8> keys{"s", "sy", "syn", "sync", "syn", "sy", "s", ""};
    std::size_t next = 0;
    double slowestMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        screen.keystroke(keys[next]);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        slowestMs = std::max(slowestMs, took.count());
        next = (next + 1) % keys.size();
        state.PauseTiming();
        screen.settle();
        state.ResumeTiming();
    }
    state.counters["slowest_ms"] = slowestMs;
    state.counters["entries"] = kEntries;
}
// Every key of the word and back, four times over.
BENCHMARK(BM_SearchKeystroke)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(32);

} // namespace

int main(int argc, char** argv) {
    // The widgets draw offscreen: no display is needed, and none is touched.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
