#pragma once

#include "helper/PeerInfo.h"
#include "helper/ServiceConfig.h"
#include "helper/ToolRunner.h"
#include "protocol/HelperReply.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velmo::helper {

// What a move of a unit in /etc/systemd/system asks of systemd, through systemctl. Every call is
// logged with its exit code, a failed one as an error; what changes a unit (stop, start, reload)
// is logged as a change of the caller's. A move goes on only where systemd answered.
class SystemUnitControl {
public:
    SystemUnitControl(const ServiceConfig& config, ToolRunner& runner, PeerCredentials caller = {});

    // Why `unit` (the regular file `file` in the folder `dirFd`) must not be moved aside, or
    // nullopt. Only the administrator's own, enabled units are paused or removed: moving aside an
    // empty file would unmask the unit it masks, a unit that another unit folder also defines (or
    // that replaces an init script) would be left to that definition, and a unit nobody enabled
    // was not starting with the computer.
    std::optional<protocol::HelperReply> refuseMovingAside(int dirFd, const std::string& unit,
                                                           const struct stat& file);

    // Whether `unit` (in the folder `dirFd`) still starts with the computer, as every unit moved
    // aside did when it went: false once the administrator disabled or masked it since; nullopt
    // when systemctl gave no state it knows.
    std::optional<bool> isStillEnabled(int dirFd, const std::string& unit);
    // Running, or on its way to running; nullopt when systemctl gave no state it knows (systemd
    // did not answer).
    std::optional<bool> isActive(const std::string& unit);
    // Each true when systemctl says it did it.
    bool stop(const std::string& unit);
    bool start(const std::string& unit);
    bool reload();

private:
    CommandResult systemctl(const std::vector<std::string>& arguments);
    bool change(const std::vector<std::string>& arguments);
    bool isEnabled(const std::string& unit);
    bool definedElsewhere(const std::string& unit) const;

    const ServiceConfig& config_;
    ToolRunner& runner_;
    PeerCredentials caller_;
};

// Whether a link in one of the folder's `*.wants` or `*.requires` folders names `unit`: the mark
// `systemctl enable` leaves.
bool hasEnablementLink(int dirFd, const std::string& unit);

// The first line of a tool's output, without its newline.
std::string firstLine(const std::string& text);

} // namespace velmo::helper
