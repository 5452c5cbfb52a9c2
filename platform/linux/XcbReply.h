#pragma once

#include <cstdlib>
#include <memory>

namespace velmo::platform {

// An xcb reply, which the caller frees with free().
template <class T> struct XcbFree {
    void operator()(T* p) const { std::free(p); }
};
template <class T> using XReply = std::unique_ptr<T, XcbFree<T>>;

} // namespace velmo::platform
