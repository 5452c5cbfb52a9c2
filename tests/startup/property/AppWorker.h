#pragma once

#include "runtime/Worker.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace velmo::startup::property {

// The app's background worker, run when the test drains it, as the user the app runs as: the
// system's folders belong to root, so whatever a job adds to them or takes from them does not
// happen (the test itself runs as root, or owns those folders). Only names are guarded; the app
// never writes an entry file in place.
class AppWorker final : public runtime::Worker {
public:
    // `rootOnly`: folders the app may read and not change.
    explicit AppWorker(std::vector<std::string> rootOnly);

    void post(std::function<void()> job) override { jobs_.push_back(std::move(job)); }
    // Also runs the jobs that the drained ones post.
    void drain() override;
    std::size_t pendingCount() const { return jobs_.size(); }
    // Jobs still queued are dropped, as when the app's process ends.
    void drop() { jobs_.clear(); }

private:
    void runAsUser(const std::function<void()>& job);

    // What identifies one state of a file: inode, change time, size.
    struct Known {
        ino_t inode = 0;
        time_t seconds = 0;
        long nanoseconds = 0;
        off_t size = 0;
        bool operator==(const Known&) const = default;
    };

    std::vector<std::string> rootOnly_;
    std::deque<std::function<void()>> jobs_;
    // The bytes of each file of the root-only folders as last read, by path.
    std::map<std::string, std::pair<Known, std::string>> known_;
};

} // namespace velmo::startup::property
