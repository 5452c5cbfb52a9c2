#pragma once

#include <string>
#include <sys/types.h>

namespace velmo::helper {

// Whether the daemon's own executable has been replaced on disk since it started (an upgrade).
// A daemon that notices finishes what it is doing and exits; the socket stays with systemd, so
// the next connection starts the installed binary.
class ExecutableWatch {
public:
    virtual ~ExecutableWatch() = default;
    virtual bool replaced() const = 0;
};

// The running image against the file now installed at the path it was started from. Package
// managers install a new file under a temporary name and rename it over the old one, so the
// path then names another inode; a removed file shows as " (deleted)" on the image's link, and a
// file cannot be rewritten in place while it runs. Comparing inodes rather than reading the link
// alone also catches an upgrade whose old file is still linked elsewhere (a hard link).
class InstalledExecutableWatch final : public ExecutableWatch {
public:
    // The daemon: /proc/self/exe and the path it resolves to now.
    InstalledExecutableWatch();
    // `image` is what runs (stat follows it even once deleted); `installed` is the path of the
    // installed file.
    InstalledExecutableWatch(std::string image, std::string installed);

    bool replaced() const override;

private:
    std::string image_;
    std::string installed_;
    bool known_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// The path a /proc/<pid>/exe link shows, without the kernel's " (deleted)" mark; and whether the
// mark was there.
std::string withoutDeletedMark(const std::string& shown, bool& deleted);

} // namespace velmo::helper
