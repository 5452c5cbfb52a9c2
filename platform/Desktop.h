#pragma once

#include <string>

namespace velmo::platform {

// Opening addresses and showing files in the user's file manager.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Opens an http, https or mailto address in the user's default handler. Any other scheme is
    // refused (false) without starting anything.
    virtual bool openUrl(const std::string& url) = 0;
    // Shows the file selected in the file manager; falls back to opening its folder.
    virtual bool revealFile(const std::string& path) = 0;

    // The schemes openUrl accepts.
    static bool isOpenableUrl(const std::string& url);
};

} // namespace velmo::platform
