#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <pthread.h>

namespace velmo::helper {

// A joinable thread whose stack is `stackSize` bytes rather than the default 8 MiB, so that many
// connection threads keep the daemon's footprint small, and whose stack is unmapped once it has
// been joined, so that a crowd's threads leave nothing behind. An exception leaving the body ends
// the process (as for std::thread), but the body is expected to catch its own.
class SmallStackThread {
public:
    SmallStackThread() = default;
    ~SmallStackThread() { join(); }
    SmallStackThread(const SmallStackThread&) = delete;
    SmallStackThread& operator=(const SmallStackThread&) = delete;

    // False, with nothing started, when the system has no thread to give.
    bool start(std::function<void()> body, std::size_t stackSize);
    void join();

private:
    struct Stack {
        void* base = nullptr;
        std::size_t size = 0;
        void release();
    };
    static void* trampoline(void* body);

    pthread_t thread_{};
    bool running_ = false;
    std::unique_ptr<std::function<void()>> body_;
    Stack stack_;
};

// The stack of a connection thread. The deepest path (a move: the service, the mover, the
// runner, posix_spawn, NSS look-ups) uses well under a quarter of it; sanitizers need far more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::size_t kConnectionStackSize = 2 * 1024 * 1024;
#else
inline constexpr std::size_t kConnectionStackSize = 128 * 1024;
#endif

} // namespace velmo::helper
