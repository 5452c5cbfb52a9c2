// One monitor pass on the real /proc: the per-process loop against a bare read of
// /proc/self/stat, the fixed part, and the allocations of a warm pass.
#include "monitor/CPUStats.h"
#include "monitor/MemorySnapshot.h"
#include "monitor/ProcessEnumerator.h"
#include "platform/linux/DesktopCatalogue.h"
#include "platform/linux/LinuxRunningAppRegistry.h"
#include "platform/linux/ProcCpuSource.h"
#include "platform/linux/ProcMemorySource.h"
#include "platform/linux/ProcProcessSource.h"
#include "runtime/ManualScheduler.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {
std::atomic<std::uint64_t> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace velmo;

struct Machine {
    runtime::ManualScheduler sched;
    platform::ProcProcessSource processes{platform::SysRoot{}};
    platform::DesktopCatalogue catalogue{{"/usr/local/share", "/usr/share"}, {"/usr/bin"}};
    platform::LinuxRunningAppRegistry registry{sched, processes, catalogue, nullptr,
                                               static_cast<int>(::getpid())};
    monitor::ProcessEnumerator enumerator{processes, registry, sched, 8};
};

// Microseconds of wall time per unit of work, as a plain counter. A rate counter inverted
// (kIsRate | kInvert) holds the same number, but the console prints it with an "s" after it, so
// 1.2 µs would read as 1.2 seconds (and 0.8 µs as "800ms").
class WallMicros {
public:
    WallMicros() : start_(std::chrono::steady_clock::now()) {}
    benchmark::Counter per(double units) const {
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start_;
        return benchmark::Counter(units > 0 ? spent.count() / units : 0.0);
    }

private:
    std::chrono::steady_clock::time_point start_;
};

void BM_BareRead(benchmark::State& state) {
    char buf[4096];
    const WallMicros wall;
    for (auto _ : state) {
        const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, buf, sizeof buf));
        ::close(fd);
    }
    state.counters["us_bare_read"] = wall.per(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BareRead)->UseRealTime();

void BM_ProcessLoop(benchmark::State& state) {
    Machine m;
    std::size_t processes = 0;
    // Warm passes fill the tables; the allocation count of later passes must stay flat.
    for (int i = 0; i < 3; ++i) {
        processes = m.enumerator.snapshot().size();
    }
    std::uint64_t firstWarm = 0;
    std::uint64_t lastWarm = 0;
    std::uint64_t passes = 0;
    std::uint64_t listed = 0;
    std::uint64_t users = 0;
    const WallMicros wall;
    for (auto _ : state) {
        const auto before = allocations.load(std::memory_order_relaxed);
        const auto list = m.enumerator.snapshot();
        const auto used = allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(list.data());
        listed += m.enumerator.examinedLastPass();
        users += list.size();
        (passes == 0 ? firstWarm : lastWarm) = used;
        ++passes;
    }
    // Every pid costs a read of its stat, kernel threads included, so the loop is per pid.
    processes = passes ? listed / passes : processes;
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["user_processes"] = static_cast<double>(passes ? users / passes : 0);
    state.counters["us_per_process"] =
        wall.per(static_cast<double>(state.iterations()) * static_cast<double>(processes));
    state.counters["allocs_per_pass"] = static_cast<double>(passes > 1 ? lastWarm : firstWarm);
    state.counters["allocs_first_warm_pass"] = static_cast<double>(firstWarm);
}
BENCHMARK(BM_ProcessLoop)->UseRealTime();

// Everything of a pass but the per-process loop: meminfo, vmstat, pressure, swaps, stat, and
// the scan of /proc.
void BM_FixedPart(benchmark::State& state) {
    runtime::ManualScheduler sched;
    platform::ProcMemorySource memory(platform::SysRoot{});
    platform::ProcCpuSource cpu(platform::SysRoot{});
    platform::ProcProcessSource processes(platform::SysRoot{});
    monitor::MemorySampler sampler(memory, sched);
    monitor::CPUStats stats(cpu, sched);
    std::vector<int> pids;
    const WallMicros wall;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sampler.capture());
        benchmark::DoNotOptimize(stats.sample());
        processes.listPids(pids);
        benchmark::DoNotOptimize(pids.data());
    }
    state.counters["fixed_us"] = wall.per(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FixedPart)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
