#pragma once

#include "runtime/UniqueFd.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>

namespace velmo::test {

// Makes a FIFO at `path`; false when it cannot.
inline bool makeFifo(const std::string& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

// Runs `work` on its own thread while a FIFO lies at `fifo`, and says whether it came back by
// itself. Code that opens a FIFO blindly waits in open() for the other end forever; so the test
// cannot hang with it, a late `work` is released by an end that both reads and writes, which
// wakes a waiting reader or writer alike and keeps a writer clear of SIGPIPE.
template <class Fn> bool finishesWithoutAPartner(const std::string& fifo, Fn work) {
    auto done = std::async(std::launch::async, std::move(work));
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
        done.get();
        return true;
    }
    runtime::UniqueFd partner(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    done.wait_for(std::chrono::seconds(20));
    partner.reset(); // a reader past open() now sees the end of the stream
    done.get();
    return false;
}

} // namespace velmo::test
