#include "diagnostics/CrashCapture.h"

#include "diagnostics/CrashFrames.h"
#include "diagnostics/SafeText.h"
#include "runtime/Log.h"
#include "runtime/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>

namespace velmo::diagnostics {

struct CrashCapture::Storage {
    static constexpr std::size_t kFrames = 256;
    std::uintptr_t raw[kFrames];
    std::uintptr_t frames[kFrames];
    char summary[4096];
    char stack[64 * 1024];
    char entry[96 * 1024];
    char tail[128 * 1024];
    char out[16 * 1024];
    char maps[512 * 1024];
    char installMaps[512 * 1024];
    std::size_t installMapsLength;
};

namespace {

// A signal handler can only reach the capture through process-wide state; this is the one place
// Velmo keeps any.
std::atomic<CrashCapture*> gActive{nullptr};
// The thread that owns the crash, and how far it got: 1 after an exception's report, 2 once a
// signal's report is under way.
std::atomic<pid_t> gOwner{0};
std::atomic<int> gStage{0};

pid_t currentThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

[[noreturn]] void waitForever() {
    sigset_t all;
    ::sigfillset(&all);
    for (;;) {
        ::sigsuspend(&all);
    }
}

// Whether this thread may write a crash now. Another thread's crash in progress parks this one
// for good: the owner ends the process.
bool enterCrash(bool exceptionPath) {
    const pid_t me = currentThreadId();
    pid_t expected = 0;
    if (gOwner.compare_exchange_strong(expected, me)) {
        gStage.store(exceptionPath ? 1 : 2);
        return true;
    }
    if (expected == me) {
        // The abort that follows this thread's own exception report gets its report too; a
        // crash inside the crash path itself does not.
        int stage = 1;
        return !exceptionPath && gStage.compare_exchange_strong(stage, 2);
    }
    waitForever();
}

std::uintptr_t interruptedPc(void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#elif defined(__i386__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#else
    (void)uc;
    return 0;
#endif
}

std::size_t readInto(const char* path, char* buffer, std::size_t capacity) {
    const runtime::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        return 0;
    }
    std::size_t got = 0;
    while (got < capacity) {
        const ssize_t r = ::read(fd.get(), buffer + got, capacity - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    return got;
}

const char* signalNameOrNull(int signal) {
    switch (signal) {
    case SIGILL:
        return "SIGILL";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGSEGV:
        return "SIGSEGV";
    default:
        return nullptr;
    }
}

} // namespace

CrashCapture::CrashCapture(CrashSetup setup) : setup_(std::move(setup)) {}

CrashCapture::~CrashCapture() {
    if (installed_) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
        std::set_terminate(previousTerminate_);
        CrashCapture* self = this;
        gActive.compare_exchange_strong(self, nullptr);
    }
    if (storage_ != nullptr) {
        ::munmap(storage_, sizeof(Storage));
    }
}

void CrashCapture::writeSignalName(SafeText& out, int signal) {
    if (const char* name = signalNameOrNull(signal)) {
        out.append(name);
    } else {
        out.append("signal ").appendDecimal(signal);
    }
}

void CrashCapture::writeSignalSummary(SafeText& out, int signal) {
    out.append("Fatal signal ");
    writeSignalName(out, signal);
    out.append(" (").appendDecimal(signal).append(")");
}

bool CrashCapture::install() {
    if (installed_) {
        return true;
    }
    void* mem = ::mmap(nullptr, sizeof(Storage), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        return false;
    }
    storage_ = new (mem) Storage;
    storage_->installMapsLength =
        readInto("/proc/self/maps", storage_->installMaps, sizeof storage_->installMaps);
    // The first backtrace() loads the unwinder; that must not happen inside a handler.
    void* warm[4];
    ::backtrace(warm, 4);
    mainStack_ = runtime::AltSignalStack::forThisThread();

    gActive.store(this);
    previousTerminate_ = std::set_terminate(&CrashCapture::onTerminate);
    struct sigaction sa {};
    sa.sa_sigaction = &CrashCapture::onSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A fault inside the handler then ends the process at once instead of re-entering it.
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) {
        sigaddset(&sa.sa_mask, s);
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &sa, &previous_[i]);
    }
    installed_ = true;
    return true;
}

std::string_view CrashCapture::readMaps(char* buffer, std::size_t capacity) const {
    return {buffer, readInto("/proc/self/maps", buffer, capacity)};
}

void CrashCapture::onSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    CrashCapture* self = gActive.load();
    if (self != nullptr && enterCrash(false)) {
        self->captureSignal(signal, info, context);
    }
    // End with the signal's own default action: the signal is blocked while this handler runs,
    // so the raised one arrives as soon as it returns (a fault would recur anyway).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

std::string_view CrashCapture::captureStack(crashframes::Input in) {
    // The capture code's own frames, this one included, are left out by the frame selection.
    Storage& s = *storage_;
    const int got = ::backtrace(reinterpret_cast<void**>(s.raw), Storage::kFrames);
    in.raw = s.raw;
    in.count = got > 0 ? static_cast<std::size_t>(got) : 0;
    in.maps = readMaps(s.maps, sizeof s.maps);
    in.fallback = std::string_view(s.installMaps, s.installMapsLength);
    const std::size_t n = crashframes::select(in, s.frames, Storage::kFrames);
    SafeText stack(s.stack, sizeof s.stack);
    crashframes::render(stack, s.frames, n, in.maps, in.fallback);
    return stack.view();
}

void CrashCapture::captureSignal(int signal, const siginfo_t* info, void* context) {
    Storage& s = *storage_;
    const CrashTime now = CrashTime::now();
    SafeText summary(s.summary, sizeof s.summary);
    writeSignalSummary(summary, signal);

    // A signal sent by software (abort, raise, kill) interrupts the C library; its site is the
    // caller. A fault's site is where it happened, wherever that is.
    const bool sent = info == nullptr || info->si_code <= 0;
    crashframes::Input in;
    in.fromSignal = true;
    in.pc = interruptedPc(context);
    in.dropMachinery = sent;
    const std::string_view stack = captureStack(in);
    writeCrash(setup_, {s.tail, sizeof s.tail, s.entry, sizeof s.entry, s.out, sizeof s.out},
               {"Signal", summary.view(), stack, now});
}

void CrashCapture::onTerminate() {
    CrashCapture* self = gActive.load();
    // Without an exception in flight this is some other misuse of terminate; its abort is
    // reported as a signal.
    if (self != nullptr && std::current_exception() && enterCrash(true)) {
        self->captureException();
    }
    // Returning lets the C++ runtime abort by itself, so the abort's report starts at the throw
    // site rather than in this handler.
}

void CrashCapture::captureException() {
    Storage& s = *storage_;
    const CrashTime now = CrashTime::now();

    SafeText summary(s.summary, sizeof s.summary);
    summary.append("Uncaught exception: ");
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = -1;
        char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        summary.appendEscaped(status == 0 && demangled ? demangled : type->name());
        std::free(demangled);
    }
    summary.append(", ");
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        summary.appendEscaped(e.what());
    } catch (...) {
        // No reason to give: the summary ends with the comma and space.
    }

    crashframes::Input in;
    in.dropMachinery = true;
    const std::string_view stack = captureStack(in);
    writeCrash(setup_, {s.tail, sizeof s.tail, s.entry, sizeof s.entry, s.out, sizeof s.out},
               {"NSException", summary.view(), stack, now});
    try {
        std::string message = "FATAL: ";
        message.append(summary.view()).append("\n").append(stack);
        runtime::Log::error(runtime::logcat::diagnostics, message);
    } catch (...) {
        // The files are written; the journal copy is a bonus.
    }
}

} // namespace velmo::diagnostics
