#pragma once

#include <cstdint>

namespace velmo::design::testing {

// Reads what the X server says of windows and the screen, on a connection of its own (Xlib's
// macros stay in XProbe.cpp).
class XProbe {
public:
    XProbe();
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool connected() const { return display_ != nullptr; }

    struct WindowFacts {
        bool viewable = false;
        bool overrideRedirect = false;
        int inputRectangles = -1;
        bool focused = false;
    };
    WindowFacts facts(std::uintptr_t window) const;

    struct Rgb {
        int r = -1, g = -1, b = -1;
    };
    // The root window's pixel: what the compositor put on screen.
    Rgb rootPixel(int x, int y) const;

private:
    void* display_;
};

} // namespace velmo::design::testing
