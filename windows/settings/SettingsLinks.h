#pragma once

#include <string>

namespace velmo::windows {

// Where the settings window sends the user: constants of the build, each address checked to be
// plain https when the build is configured. A build may give none: what would open a missing
// address is not offered.
struct SettingsLinks {
    std::string feedbackUrl;   // the board where users post ideas
    std::string makerUrl;      // the maker's web site
    std::string makerSiteName; // how the About tab names that site

    // The addresses this build was configured with.
    static SettingsLinks forThisBuild();

    bool hasFeedbackBoard() const { return !feedbackUrl.empty(); }
    bool hasMakerSite() const { return !makerUrl.empty() && !makerSiteName.empty(); }

    bool operator==(const SettingsLinks&) const = default;
};

} // namespace velmo::windows
