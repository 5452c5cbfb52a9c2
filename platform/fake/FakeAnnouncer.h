#pragma once

#include "platform/Announcer.h"

#include <string>
#include <vector>

namespace velmo::platform {

class FakeAnnouncer final : public Announcer {
public:
    void announce(const std::string& text) override { announced.push_back(text); }
    std::vector<std::string> announced;
};

} // namespace velmo::platform
