// A program that sets up the crash capture the way the app does and then dies as asked, so the
// tests can read back what it left. Run afresh for every crash: each run gets its own address
// layout, as a real crash would.
//
//   crash_helper <segv|abort|bus|overflow|throw|throw-int|two-threads|bad-tail|full-log> [1|2]
//
// The second argument picks one of two crash sites with the same code shape.

#include "diagnostics/Diagnostics.h"
#include "platform/fake/FakeDesktop.h"
#include "runtime/ManualScheduler.h"
#include "runtime/XdgPaths.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

// Each crash site stays a frame of its own: GCC would otherwise fold the two sites into one or
// clone them. clang, which only reads this file for lint, knows no noipa.
#if defined(__clang__)
#define CRASH_SITE __attribute__((noinline))
#else
#define CRASH_SITE __attribute__((noipa))
#endif

namespace {

volatile int* volatile gNull = nullptr;
std::atomic<int> gReady{0};

void appendRaw(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] auto n = ::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }
}

volatile int gDepthLimit = 1 << 30;

CRASH_SITE int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    // Never reached in practice: the stack runs out long before.
    return depth < gDepthLimit ? recurse(depth + 1) + frame[0] : 0;
}

CRASH_SITE void busError() {
    char path[] = "/tmp/velmo-crash-bus-XXXXXX";
    const int fd = ::mkstemp(path);
    ::unlink(path);
    if (fd < 0 || ::ftruncate(fd, 4096) != 0) {
        std::abort();
    }
    auto* p = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    [[maybe_unused]] auto r = ::ftruncate(fd, 0);
    [[maybe_unused]] char c = p[0]; // the page is past the end of the file now
}

template <int Site> CRASH_SITE void crashAt(const std::string& kind) {
    if (kind == "segv") {
        *gNull = Site;
    } else if (kind == "abort") {
        std::abort();
    } else if (kind == "throw") {
        throw std::runtime_error("site " + std::to_string(Site) + "\nsecond line");
    } else if (kind == "throw-int") {
        throw Site;
    } else if (kind == "bus") {
        busError();
    } else if (kind == "overflow") {
        recurse(Site);
    } else if (kind == "two-threads") {
        auto fault = [] {
            gReady.fetch_add(1);
            while (gReady.load() < 2) {
            }
            *gNull = Site;
        };
        std::thread a(fault);
        std::thread b(fault);
        a.join();
        b.join();
    }
    asm volatile("");
}

} // namespace

int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape): any end is a crash here
    if (argc < 2) {
        return 2;
    }
    std::string kind = argv[1];
    const std::string site = argc > 2 ? argv[2] : "1";

    velmo::runtime::XdgPaths paths;
    velmo::runtime::ManualScheduler scheduler;
    scheduler.setWallNow(std::chrono::system_clock::now());
    velmo::platform::FakeDesktop desktop;
    velmo::diagnostics::Diagnostics diagnostics(scheduler, desktop,
                                                velmo::diagnostics::Diagnostics::optionsFor(paths));
    diagnostics.install();
    diagnostics.flush();

    if (kind == "bad-tail") {
        appendRaw(diagnostics.logFile(), "a line from an older build \xff\xc3( ends\n");
        kind = "segv";
    } else if (kind == "full-log") {
        // Just under the limit, so the crash's own entry takes the log past it.
        std::string line(99, 'x');
        line.push_back('\n');
        std::string block;
        while (block.size() + line.size() < 999'900) {
            block += line;
        }
        appendRaw(diagnostics.logFile(), block);
        kind = "segv";
    }
    if (site == "2") {
        crashAt<2>(kind);
    } else {
        crashAt<1>(kind);
    }
    return 0; // not reached for a known kind
}
