#include "helper/SmallStackThread.h"

namespace velmo::helper {

void* SmallStackThread::trampoline(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return nullptr;
}

bool SmallStackThread::start(std::function<void()> body, std::size_t stackSize) {
    if (running_) {
        return false;
    }
    body_ = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) {
        return false;
    }
    const bool sized = ::pthread_attr_setstacksize(&attr, stackSize) == 0;
    running_ = sized && ::pthread_create(&thread_, &attr, &trampoline, body_.get()) == 0;
    ::pthread_attr_destroy(&attr);
    if (!running_) {
        body_.reset();
    }
    return running_;
}

void SmallStackThread::join() {
    if (running_) {
        ::pthread_join(thread_, nullptr);
        running_ = false;
        body_.reset();
    }
}

} // namespace velmo::helper
