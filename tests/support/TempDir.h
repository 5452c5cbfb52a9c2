#pragma once

#include <string>

namespace velmo::test {

// A fresh folder under the build tree's test area (or /tmp), removed with everything in it when
// the object goes away.
class TempDir {
public:
    TempDir();
    // Under `base` instead (created when missing).
    explicit TempDir(const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Writes `bytes` to `name` inside the folder (creating parent folders); returns the path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

std::string readAll(const std::string& path);

} // namespace velmo::test
