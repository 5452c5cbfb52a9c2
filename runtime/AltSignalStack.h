#pragma once

#include <cstddef>

namespace velmo::runtime {

// A separate stack for signal handlers on the calling thread, so a crash by stack overflow can
// still be reported. It is mapped with a guard page below it, so a handler that overruns it
// faults instead of writing over other memory. The main thread and every thread Velmo itself
// starts take one; threads started by Qt or PulseAudio have none, and an overflow there ends the
// process without a report.
class AltSignalStack {
public:
    AltSignalStack() = default;
    ~AltSignalStack();
    AltSignalStack(AltSignalStack&& other) noexcept;
    AltSignalStack& operator=(AltSignalStack&& other) noexcept;
    AltSignalStack(const AltSignalStack&) = delete;
    AltSignalStack& operator=(const AltSignalStack&) = delete;

    // Maps a stack and makes it the calling thread's signal stack. Must be destroyed on the same
    // thread. An empty object when mapping fails.
    static AltSignalStack forThisThread();

    // At least 64 KiB and four times the system's minimum, whole pages.
    static std::size_t usableSize();

    bool active() const { return base_ != nullptr; }

private:
    void release();

    void* base_ = nullptr; // the guard page; the stack follows it
    std::size_t length_ = 0;
};

} // namespace velmo::runtime
