#include "runtime/AltSignalStack.h"

#include <algorithm>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace velmo::runtime {
namespace {

std::size_t pageSize() {
    const long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::size_t>(p) : 4096;
}

} // namespace

std::size_t AltSignalStack::usableSize() {
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
    std::size_t size = std::max<std::size_t>(64 * 1024, minimum > 0 ? 4 * minimum : 0);
    const std::size_t page = pageSize();
    return (size + page - 1) / page * page;
}

AltSignalStack AltSignalStack::forThisThread() {
    AltSignalStack s;
    const std::size_t page = pageSize();
    const std::size_t length = usableSize() + page;
    void* base =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return s;
    }
    // The stack grows down, so the guard page sits at the low end.
    if (::mprotect(base, page, PROT_NONE) != 0) {
        ::munmap(base, length);
        return s;
    }
    stack_t st{};
    st.ss_sp = static_cast<char*>(base) + page;
    st.ss_size = length - page;
    st.ss_flags = 0;
    if (::sigaltstack(&st, nullptr) != 0) {
        ::munmap(base, length);
        return s;
    }
    s.base_ = base;
    s.length_ = length;
    return s;
}

AltSignalStack::~AltSignalStack() {
    release();
}

AltSignalStack::AltSignalStack(AltSignalStack&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), length_(std::exchange(other.length_, 0)) {}

AltSignalStack& AltSignalStack::operator=(AltSignalStack&& other) noexcept {
    if (this != &other) {
        release();
        base_ = std::exchange(other.base_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

void AltSignalStack::release() {
    if (base_ == nullptr) {
        return;
    }
    // Only unhook the stack if it is still this thread's; never leave a thread pointing at
    // unmapped memory.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 &&
        current.ss_sp == static_cast<char*>(base_) + pageSize()) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(base_, length_);
    }
    // Otherwise the stack stays mapped: a small leak is better than a dangling signal stack.
    base_ = nullptr;
    length_ = 0;
}

} // namespace velmo::runtime
