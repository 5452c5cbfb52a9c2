#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmo::diagnostics {

class SafeText;

// Where a code address lies: the basename of the mapped file and the address's offset from the
// module's load base, so the same instruction has the same text on every run whatever the
// address layout.
struct FrameModule {
    std::string_view name; // empty when no mapped file holds the address
    std::uintptr_t offset = 0;
};

// Frames of a crash, as module + offset lines. Everything here reads only the text of
// /proc/self/maps it is handed and the caller's buffers, so the signal handler can use it.
namespace crashframes {

// Looks `address` up in the text of /proc/<pid>/maps.
FrameModule findModule(std::string_view maps, std::uintptr_t address);

// The modules whose frames belong to the crash machinery rather than to the crash site: the C
// library (signal trampoline, abort, raise, assert), the C++ runtime (terminate, throw) and the
// unwinder.
bool isMachinery(std::string_view moduleName);

struct Input {
    const std::uintptr_t* raw = nullptr; // return addresses from backtrace(), innermost first
    std::size_t count = 0;
    // A signal's frames start at its interrupted program counter. Otherwise (the exception path)
    // the leading frames are the capture code itself, up to the C++ runtime's terminate.
    bool fromSignal = false;
    std::uintptr_t pc = 0;
    // Drop leading machinery frames: for signals raised by software (abort, kill) and exceptions.
    // A fault (a bad access, a bad instruction) keeps its site even inside the C library.
    bool dropMachinery = false;
    std::string_view maps;     // re-read at the crash
    std::string_view fallback; // read at install, for when the re-read failed
};

// Picks the frames to report, crash site first; writes at most `capacity` of them to `out`.
std::size_t select(const Input& in, std::uintptr_t* out, std::size_t capacity);

// Writes one line per frame ("0   velmo + 0x1a2b"), each ended by a line feed.
void render(SafeText& out, const std::uintptr_t* frames, std::size_t count, std::string_view maps,
            std::string_view fallback);

} // namespace crashframes
} // namespace velmo::diagnostics
