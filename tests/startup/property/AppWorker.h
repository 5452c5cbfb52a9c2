#pragma once

#include "runtime/Worker.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace velmo::startup::property {

// The app's background worker, run when the test drains it, as the user the app runs as: the
// system's folders belong to root, so whatever a job adds to them or takes from them does not
// happen (the test itself runs as root, or owns those folders). Only names are guarded; the app
// never writes an entry file in place.
class AppWorker final : public runtime::Worker {
public:
    // `rootOnly`: folders the app may read and not change; `scratch`: a folder of the test's own
    // on the same file system.
    AppWorker(std::vector<std::string> rootOnly, std::string scratch);

    void post(std::function<void()> job) override { jobs_.push_back(std::move(job)); }
    // Also runs the jobs that the drained ones post.
    void drain() override;
    std::size_t pendingCount() const { return jobs_.size(); }
    // Jobs still queued are dropped, as when the app's process ends.
    void drop() { jobs_.clear(); }

private:
    void runAsUser(const std::function<void()>& job);

    std::vector<std::string> rootOnly_;
    std::string scratch_;
    std::deque<std::function<void()>> jobs_;
};

} // namespace velmo::startup::property
