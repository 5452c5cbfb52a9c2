#pragma once

#include "platform/Desktop.h"

#include <string>
#include <vector>

namespace velmo::platform {

// Records what would have been opened or shown.
class FakeDesktop final : public Desktop {
public:
    bool openUrl(const std::string& url) override {
        if (!isOpenableUrl(url)) {
            return false;
        }
        opened.push_back(url);
        return true;
    }
    bool revealFile(const std::string& path) override {
        revealed.push_back(path);
        return true;
    }

    std::vector<std::string> opened;
    std::vector<std::string> revealed;
};

} // namespace velmo::platform
