#pragma once

#include "platform/Clipboard.h"

#include <optional>
#include <string>

namespace velmo::platform {

// Keeps what was put on the clipboard.
class FakeClipboard final : public Clipboard {
public:
    void setText(const std::string& t) override {
        text = t;
        ++writes;
    }

    std::optional<std::string> text; // absent until something is put there
    int writes = 0;
};

} // namespace velmo::platform
