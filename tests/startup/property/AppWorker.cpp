#include "tests/startup/property/AppWorker.h"

#include <dirent.h>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::startup::property {
namespace {

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name != "." && name != ".." && ::lstat((folder + "/" + name).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            names.insert(name);
        }
    }
    return names;
}

} // namespace

AppWorker::AppWorker(std::vector<std::string> rootOnly, std::string scratch)
    : rootOnly_(std::move(rootOnly)), scratch_(std::move(scratch)) {
    std::filesystem::create_directories(scratch_);
}

void AppWorker::drain() {
    while (!jobs_.empty()) {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        runAsUser(job);
    }
}

// Each file of the root-only folders is held by a second name while the job runs, so one the job
// deletes can be given its name back; one it adds is taken away again.
void AppWorker::runAsUser(const std::function<void()>& job) {
    std::vector<std::set<std::string>> before;
    for (std::size_t i = 0; i < rootOnly_.size(); ++i) {
        before.push_back(namesIn(rootOnly_[i]));
        for (const auto& name : before.back()) {
            const std::string held = scratch_ + "/" + std::to_string(i) + "-" + name;
            ::link((rootOnly_[i] + "/" + name).c_str(), held.c_str());
        }
    }
    job();
    for (std::size_t i = 0; i < rootOnly_.size(); ++i) {
        const auto after = namesIn(rootOnly_[i]);
        for (const auto& name : after) {
            if (!before[i].contains(name)) {
                ::unlink((rootOnly_[i] + "/" + name).c_str());
            }
        }
        for (const auto& name : before[i]) {
            const std::string held = scratch_ + "/" + std::to_string(i) + "-" + name;
            if (!after.contains(name)) {
                ::link(held.c_str(), (rootOnly_[i] + "/" + name).c_str());
            }
            ::unlink(held.c_str());
        }
    }
}

} // namespace velmo::startup::property
