#pragma once

#include "platform/ProcessTerminator.h"
#include "platform/SysRoot.h"

namespace velmo::platform {

// SIGTERM through a pidfd: the pidfd holds the process from the check of its start in
// <root>/proc/<pid>/stat to the signal, so a pid freed and taken over in between is never hit.
class LinuxProcessTerminator final : public ProcessTerminator {
public:
    explicit LinuxProcessTerminator(SysRoot root);

    Outcome terminate(const ProcessIdentity& process) override;

private:
    bool startsAt(const ProcessIdentity& process) const;

    SysRoot root_;
};

} // namespace velmo::platform
