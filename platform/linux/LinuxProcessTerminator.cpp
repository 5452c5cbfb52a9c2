#include "platform/linux/LinuxProcessTerminator.h"

#include "platform/linux/ProcText.h"
#include "platform/linux/SysFiles.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <fmt/format.h>

extern "C" {
#include <sys/pidfd.h>
}

namespace velmo::platform {

LinuxProcessTerminator::LinuxProcessTerminator(SysRoot root) : root_(std::move(root)) {}

bool LinuxProcessTerminator::startsAt(const ProcessIdentity& process) const {
    const auto text = sysfiles::read(root_.path(fmt::format("/proc/{}/stat", process.pid)));
    ProcStat stat;
    return text && proctext::parseProcStat(*text, stat) && stat.pid == process.pid &&
           stat.startTicks == process.startTicks;
}

ProcessTerminator::Outcome LinuxProcessTerminator::terminate(const ProcessIdentity& process) {
    if (process.pid <= 0) {
        return Outcome::gone;
    }
    const runtime::UniqueFd pidfd(::pidfd_open(process.pid, 0));
    if (!pidfd) {
        return errno == ESRCH ? Outcome::gone : Outcome::refused;
    }
    // Read while the pidfd holds the process: a start that matches is that of the process named,
    // which was alive before the pidfd was opened and so is the one it holds.
    if (!startsAt(process)) {
        return Outcome::gone;
    }
    if (::pidfd_send_signal(pidfd.get(), SIGTERM, nullptr, 0) != 0) {
        return errno == ESRCH ? Outcome::gone : Outcome::refused;
    }
    return Outcome::sent;
}

} // namespace velmo::platform
