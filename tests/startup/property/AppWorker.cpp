#include "tests/startup/property/AppWorker.h"

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::startup::property {
namespace {

// The regular files of a folder, by name.
std::map<std::string, struct stat> filesIn(const std::string& folder) {
    std::map<std::string, struct stat> files;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name != "." && name != ".." && ::lstat((folder + "/" + name).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            files[name] = st;
        }
    }
    return files;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

AppWorker::AppWorker(std::vector<std::string> rootOnly) : rootOnly_(std::move(rootOnly)) {}

void AppWorker::drain() {
    while (!jobs_.empty()) {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        runAsUser(job);
    }
}

// The bytes of each file are known before the job runs (read again only when the file changed),
// so one it deletes comes back; one it adds goes again. Nothing touches the files the job leaves
// alone: a file's change time is what tells paused copies apart.
void AppWorker::runAsUser(const std::function<void()>& job) {
    std::vector<std::map<std::string, struct stat>> before;
    for (const auto& folder : rootOnly_) {
        before.push_back(filesIn(folder));
        for (const auto& [name, st] : before.back()) {
            const Known key{st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec, st.st_size};
            auto& known = known_[folder + "/" + name];
            if (!(known.first == key)) {
                known = {key, readBytes(folder + "/" + name)};
            }
        }
    }
    job();
    for (std::size_t i = 0; i < rootOnly_.size(); ++i) {
        const auto& folder = rootOnly_[i];
        const auto after = filesIn(folder);
        for (const auto& [name, st] : after) {
            if (!before[i].contains(name)) {
                ::unlink((folder + "/" + name).c_str());
            }
        }
        for (const auto& [name, st] : before[i]) {
            if (!after.contains(name)) {
                const std::string path = folder + "/" + name;
                std::ofstream(path, std::ios::binary) << known_[path].second;
                ::chmod(path.c_str(), st.st_mode & 07777);
            }
        }
    }
}

} // namespace velmo::startup::property
