#pragma once

#include "diagnostics/CrashFrames.h"
#include "diagnostics/CrashWriter.h"
#include "runtime/AltSignalStack.h"

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace velmo::diagnostics {

// Catches the process's death: the fatal signals and uncaught C++ exceptions. Each writes one
// "FATAL" entry to the diagnostics log and one report into the pending folder, on the crashing
// thread, from storage reserved here before any crash. The signal path is async-signal-safe: it
// allocates nothing, takes no lock and only reads what install() prepared.
//
// One crash owns the process: the first crashing thread writes; the same thread may write once
// more (an uncaught exception's report, then the report of the abort that follows it); any other
// thread that crashes meanwhile waits until the process ends and writes nothing.
class CrashCapture {
public:
    // The signals caught, in the order their handlers are installed.
    static constexpr int kSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGBUS, SIGFPE, SIGTRAP};

    explicit CrashCapture(CrashSetup setup);
    ~CrashCapture(); // puts back the handlers it replaced
    CrashCapture(const CrashCapture&) = delete;
    CrashCapture& operator=(const CrashCapture&) = delete;

    // Reserves the storage, warms up the unwinder, gives the calling thread a signal stack, then
    // sets the terminate handler and the signal handlers. Only one capture is installed at a time.
    // Returns false when the storage cannot be reserved (nothing is installed then).
    bool install();
    bool installed() const { return installed_; }

    // For the entry function of every thread Velmo starts: a signal stack for that thread.
    static runtime::AltSignalStack prepareThread() {
        return runtime::AltSignalStack::forThisThread();
    }

    const CrashSetup& setup() const { return setup_; }

    // "SIGSEGV", or "signal 10" for a number without a name of its own; async-signal-safe.
    static void writeSignalName(SafeText& out, int signal);
    // "Fatal signal SIGSEGV (11)"; async-signal-safe.
    static void writeSignalSummary(SafeText& out, int signal);

private:
    struct Storage;
    static void onSignal(int signal, siginfo_t* info, void* context);
    static void onTerminate();
    void captureSignal(int signal, const siginfo_t* info, void* context);
    void captureException();
    // The current thread's frames, selected and written into the reserved stack buffer.
    std::string_view captureStack(crashframes::Input in);
    std::string_view readMaps(char* buffer, std::size_t capacity) const;

    CrashSetup setup_;
    Storage* storage_ = nullptr; // mapped at install
    runtime::AltSignalStack mainStack_;
    struct sigaction previous_[sizeof kSignals / sizeof kSignals[0]] = {};
    void (*previousTerminate_)() = nullptr;
    bool installed_ = false;
};

} // namespace velmo::diagnostics
