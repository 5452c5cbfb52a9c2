#pragma once

#include <string>

namespace velmo::platform {

// The desktop's clipboard, the one a paste in another program reads.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Replaces everything the clipboard holds with this plain text (UTF-8).
    virtual void setText(const std::string& text) = 0;
};

} // namespace velmo::platform
