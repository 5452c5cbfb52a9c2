/*
 * Keeps the stopped processes in two published collections, a set of pids and their details by
 * pid, changed only by copying, editing and setting them back so subscribers are told. Entries
 * come in through track and leave through forget, which resume calls once SIGCONT is delivered; a
 * tracked app's activation resumes it, and its termination or exit forgets it without a signal.
 * Signals go through an injectable sender.
 */
#include "shell/SuspendedAppsManager.h"

#include "runtime/Log.h"

#include <cerrno>
#include <csignal>
#include <fmt/format.h>

namespace velmo::shell {

using runtime::Log;

SuspendedAppsManager::SignalSender SuspendedAppsManager::killSender() {
    // errno is read right after kill fails, before anything else can overwrite it.
    return [](int pid, int signal) { return ::kill(pid, signal) == 0 ? 0 : errno; };
}

SuspendedAppsManager::SuspendedAppsManager(runtime::Scheduler& scheduler,
                                           platform::RunningAppRegistry& registry,
                                           SignalSender sendSignal)
    : suspendedPIDs(scheduler, {}), suspendedInfo(scheduler, {}),
      sendSignal_(std::move(sendSignal)),
      observer_(registry.observe([this](const platform::AppEvent& e) { onEvent(e); })) {}

void SuspendedAppsManager::track(int pid, SuspendedAppInfo info) {
    // 0, 1 and negative numbers name groups or init, never one app's process.
    if (pid <= 1) {
        return;
    }
    auto pids = suspendedPIDs.get();
    pids.insert(pid);
    suspendedPIDs.set(std::move(pids));
    auto infos = suspendedInfo.get();
    // Tracking a pid again keeps one set entry and replaces its details.
    infos[pid] = std::move(info);
    suspendedInfo.set(std::move(infos));
}

bool SuspendedAppsManager::resume(int pid) {
    if (suspendedPIDs.get().count(pid) == 0) {
        return false;
    }
    const int error = sendSignal_(pid, SIGCONT);
    if (error != 0) {
        Log::warning(runtime::logcat::app,
                     fmt::format("resume of pid {} failed: errno {}", pid, error));
        // A failed signal leaves the pid tracked, so a later resume or resumeAll tries again.
        return false;
    }
    forget(pid);
    return true;
}

void SuspendedAppsManager::resumeAll() {
    // Iterates a copy because each successful resume removes its pid from the published set.
    const auto pids = suspendedPIDs.get();
    for (const int pid : pids) {
        resume(pid);
    }
}

void SuspendedAppsManager::onEvent(const platform::AppEvent& event) {
    const int pid = event.app.pid;
    if (suspendedPIDs.get().count(pid) == 0) {
        return;
    }
    if (event.kind == platform::AppEventKind::activated) {
        resume(pid);
    } else if (event.kind == platform::AppEventKind::terminated ||
               event.kind == platform::AppEventKind::processExited) {
        forget(pid);
    }
}

void SuspendedAppsManager::forget(int pid) {
    auto pids = suspendedPIDs.get();
    if (pids.erase(pid) == 0) {
        return;
    }
    auto infos = suspendedInfo.get();
    infos.erase(pid);
    suspendedPIDs.set(std::move(pids));
    suspendedInfo.set(std::move(infos));
}

} // namespace velmo::shell
