#pragma once

#include "platform/Clipboard.h"

namespace velmo::platform {

// The session's clipboard through Qt. On X11 the text is served by this process: it stays
// pasteable after the app quits only where a clipboard manager keeps a copy.
class QtClipboard final : public Clipboard {
public:
    void setText(const std::string& text) override;
};

} // namespace velmo::platform
