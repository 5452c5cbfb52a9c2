#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmo::runtime {

// Creates a folder and its missing parents; folders we create get `mode`. Returns an error text,
// or nullopt on success (also when the folder already exists).
std::optional<std::string> makeDirectories(const std::string& path, unsigned mode = 0700);

// Replaces `path` atomically: a temporary file in the same folder, written, fsynced, given `mode`,
// renamed over the old one, and the folder fsynced. Returns an error text, or nullopt.
std::optional<std::string> writeFileAtomically(const std::string& path, std::string_view bytes,
                                               unsigned mode = 0600);

constexpr std::size_t kMaxReadBytes = 16 << 20;

// A whole file's bytes, or an error text that says why there are none.
struct ReadResult {
    std::optional<std::string> bytes;
    std::string error;
};

// Reads a whole regular file of at most `maxBytes`. Anything else (a folder, a FIFO, a device) is
// refused without waiting on it.
ReadResult tryReadFile(const std::string& path, std::size_t maxBytes = kMaxReadBytes);
// The same without the reason: nullopt when missing, not a regular file, unreadable or larger.
std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes = kMaxReadBytes);

bool fileExists(const std::string& path);

} // namespace velmo::runtime
