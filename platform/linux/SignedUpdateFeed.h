#pragma once

#include "platform/UpdateChecker.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmo::platform::updatefeed {

// The update feed is one JSON document:
//   {"payload": "<base64 of the release JSON>", "signature": "<base64 Ed25519 signature>"}
// signed over the payload's bytes; the release JSON is
//   {"version": "1.4.0", "notes": "...", "url": "https://..."}.
// Nothing of the payload is read before its signature is verified.

// A base64 public key of 32 bytes, or none.
std::optional<std::string> decodePublicKey(std::string_view base64);

// The verified release, or an error text.
std::variant<UpdateInfo, std::string> verify(std::string_view document,
                                             const std::string& publicKey);

// Compares dotted numeric versions ("1.10" > "1.9", "1.2" == "1.2.0"); none when either is not
// such a version.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

// What a verified release means for the running version.
UpdateCheckResult judge(const UpdateInfo& release, std::string_view currentVersion);

} // namespace velmo::platform::updatefeed
