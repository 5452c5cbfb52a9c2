#include "helper/SmallStackThread.h"

#include <sys/mman.h>
#include <unistd.h>

namespace velmo::helper {
namespace {

std::size_t pageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

} // namespace

void SmallStackThread::Stack::release() {
    if (base != nullptr) {
        ::munmap(base, size);
        base = nullptr;
    }
}

void* SmallStackThread::trampoline(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return nullptr;
}

bool SmallStackThread::start(std::function<void()> body, std::size_t stackSize) {
    if (running_) {
        return false;
    }
    // The stack is ours, not the C library's: it keeps the stacks of ended threads for reuse,
    // with every page they touched still resident, so a crowd's threads would outlive it in the
    // daemon's footprint. Ours is unmapped when the thread is joined. The lowest page is a guard.
    const std::size_t page = pageSize();
    const std::size_t usable = (stackSize + page - 1) / page * page;
    void* base = ::mmap(nullptr, usable + page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        return false;
    }
    stack_ = {base, usable + page};
    body_ = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attr;
    bool ready = ::pthread_attr_init(&attr) == 0;
    if (ready) {
        ready = ::mprotect(base, page, PROT_NONE) == 0 &&
                ::pthread_attr_setstack(&attr, static_cast<char*>(base) + page, usable) == 0;
        running_ = ready && ::pthread_create(&thread_, &attr, &trampoline, body_.get()) == 0;
        ::pthread_attr_destroy(&attr);
    }
    if (!running_) {
        body_.reset();
        stack_.release();
    }
    return running_;
}

void SmallStackThread::join() {
    if (running_) {
        ::pthread_join(thread_, nullptr);
        running_ = false;
        body_.reset();
        stack_.release();
    }
}

} // namespace velmo::helper
