#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmo::crashreport {

// Who crash-report mail goes to and which build it speaks of.
struct MailSettings {
    // Enters the link as it stands; the build refuses an address that could end it early
    // (cmake/SupportEmail.cmake).
    std::string supportEmail;
    std::string version; // empty reads "?"
    std::string build;   // empty reads "?"

    bool operator==(const MailSettings&) const = default;
};

// Mail clients and the opener in between cut longer links, or refuse them.
inline constexpr std::size_t kMaxMailLinkLength = 2000;

// What the subject-only link asks for, the report itself being on the clipboard.
inline constexpr std::string_view kClipboardNote =
    "The crash report is on the clipboard. Paste it here.";

// A header value of a mailto link (RFC 6068): every byte other than ASCII letters, digits and
// - . _ ~ ! $ ' ( ) * + , ; : @ as "%" and two uppercase hex digits, so "&", "=", "?", "/" and
// "#" in the value cannot end it or start a header of their own.
std::string percentEncodeHeaderValue(std::string_view value);

// "Velmo crash report, v<version> (build <build>)".
std::string mailSubject(const MailSettings& mail);

// The link with the subject and the whole report as body; absent when it would be longer than
// kMaxMailLinkLength or does not parse as an address.
std::optional<std::string> mailtoLink(const MailSettings& mail, std::string_view body);

// The link with the subject and the clipboard note; absent when it does not parse.
std::optional<std::string> subjectOnlyLink(const MailSettings& mail);

} // namespace velmo::crashreport
