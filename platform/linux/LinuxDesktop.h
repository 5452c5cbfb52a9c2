#pragma once

#include "platform/Desktop.h"

namespace velmo::platform {

// Opens addresses through the desktop's handlers and reveals files through the freedesktop
// FileManager1 service on the session bus, falling back to opening the folder.
class LinuxDesktop final : public Desktop {
public:
    bool openUrl(const std::string& url) override;
    bool revealFile(const std::string& path) override;
};

} // namespace velmo::platform
