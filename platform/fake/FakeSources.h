#pragma once

#include "platform/CpuSource.h"
#include "platform/MemorySource.h"
#include "platform/ProcessSource.h"
#include "platform/ThermalSource.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmo::platform {

// Returns whatever reading the test sets.
class FakeMemorySource final : public MemorySource {
public:
    MemoryReading read() override {
        ++reads;
        return reading;
    }
    MemoryReading reading;
    int reads = 0;
};

// Returns queued ticks one by one (an empty optional is a failed read), then the last ones, with
// `running` as the running tasks of every good read.
class FakeCpuSource final : public CpuSource {
public:
    CpuReading read() override {
        if (!queue.empty()) {
            last = queue.front();
            queue.pop_front();
        }
        return last ? CpuReading{last, running} : CpuReading{};
    }
    int processorCount() override { return processors; }
    int onlineProcessorCount() override { return online.value_or(processors); }

    std::deque<std::optional<CpuTicks>> queue;
    std::optional<CpuTicks> last;
    std::optional<std::uint32_t> running = 1; // the reader alone
    int processors = 8;
    std::optional<int> online; // as configured unless set
};

class FakeThermalSource final : public ThermalSource {
public:
    std::vector<ThermalZone> zones() override { return thermalZones; }
    std::vector<PowerSupply> powerSupplies() override { return supplies; }
    bool lowPowerMode() override { return lowPower; }

    std::vector<ThermalZone> thermalZones;
    std::vector<PowerSupply> supplies;
    bool lowPower = false;
};

// A process table held in memory; tests edit `processes` between passes.
class FakeProcessSource final : public ProcessSource {
public:
    struct Record {
        ProcStat stat;
        std::optional<std::string> executablePath;
        std::optional<std::string> cgroup;
        // The test's own user unless a test says otherwise.
        std::optional<std::uint32_t> owner = static_cast<std::uint32_t>(::geteuid());
    };

    void listPids(std::vector<int>& out) override {
        out.clear();
        for (const auto& [pid, r] : processes) {
            out.push_back(pid);
        }
    }
    bool readStat(int pid, ProcStat& out) override {
        const auto it = processes.find(pid);
        if (it == processes.end()) {
            return false;
        }
        out = it->second.stat;
        return true;
    }
    std::optional<std::string> readExecutablePath(int pid) override {
        ++exeReads;
        const auto it = processes.find(pid);
        return it == processes.end() ? std::nullopt : it->second.executablePath;
    }
    std::optional<std::string> readCgroup(int pid) override {
        const auto it = processes.find(pid);
        return it == processes.end() ? std::nullopt : it->second.cgroup;
    }
    std::optional<std::uint32_t> readOwner(int pid) override {
        const auto it = processes.find(pid);
        return it == processes.end() ? std::nullopt : it->second.owner;
    }
    std::int64_t bootTime() override { return boot; }
    long ticksPerSecond() override { return ticks; }
    long pageSize() override { return page; }

    std::map<int, Record> processes;
    std::int64_t boot = 1'700'000'000;
    long ticks = 100;
    long page = 4096;
    int exeReads = 0;
};

} // namespace velmo::platform
