#pragma once

#include "platform/ProcessTerminator.h"
#include "platform/fake/FakeSources.h"

#include <vector>

namespace velmo::platform {

// Signals the processes of a fake process table: a process is reached only while the table holds
// its pid with the same start, and only when its owner is `caller` (root reaches every one), as
// the kernel allows. A reached process leaves the table unless `processesIgnoreIt`.
class FakeProcessTerminator final : public ProcessTerminator {
public:
    explicit FakeProcessTerminator(FakeProcessSource& table) : table_(table) {}

    Outcome terminate(const ProcessIdentity& process) override {
        asked.push_back(process);
        const auto it = table_.processes.find(process.pid);
        if (it == table_.processes.end() || it->second.stat.startTicks != process.startTicks) {
            return Outcome::gone;
        }
        if (caller != 0 && it->second.owner != caller) {
            return Outcome::refused;
        }
        reached.push_back(process);
        if (!processesIgnoreIt) {
            table_.processes.erase(it);
        }
        return Outcome::sent;
    }

    // Every request, and those that reached their process.
    std::vector<ProcessIdentity> asked;
    std::vector<ProcessIdentity> reached;
    std::uint32_t caller = static_cast<std::uint32_t>(::geteuid());
    bool processesIgnoreIt = false;

private:
    FakeProcessSource& table_;
};

} // namespace velmo::platform
