/*
 * Opens an X display connection when constructed and closes it on destruction, then answers two
 * kinds of query on it. facts() reports one window's map state, override-redirect flag,
 * input-shape rectangle count and whether it holds the input focus. rootPixel() reports the colour
 * of one root-window pixel. Both give the structs' defaults (false, -1) when there is no
 * connection or the server call fails.
 */
#include "tests/design/XProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace velmo::design::testing {

namespace {
// Turns the opaque pointer kept in the header back into an Xlib Display.
Display* dpy(void* d) {
    return static_cast<Display*>(d);
}
} // namespace

XProbe::XProbe() : display_(XOpenDisplay(nullptr)) {}

XProbe::~XProbe() {
    if (display_) {
        XCloseDisplay(dpy(display_));
    }
}

XProbe::WindowFacts XProbe::facts(std::uintptr_t window) const {
    WindowFacts f;
    const auto id = static_cast<Window>(window);
    XWindowAttributes attrs{};
    if (!display_ || !XGetWindowAttributes(dpy(display_), id, &attrs)) {
        return f;
    }
    f.viewable = attrs.map_state == IsViewable;
    f.overrideRedirect = attrs.override_redirect;
    int ordering = 0;
    XRectangle* rects =
        XShapeGetRectangles(dpy(display_), id, ShapeInput, &f.inputRectangles, &ordering);
    // Only the rectangle count is kept, so the array Xlib allocated is freed at once.
    if (rects) {
        XFree(rects);
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy(display_), &focus, &revert);
    f.focused = focus == id;
    return f;
}

XProbe::Rgb XProbe::rootPixel(int x, int y) const {
    if (!display_) {
        return {};
    }
    XImage* img =
        XGetImage(dpy(display_), DefaultRootWindow(dpy(display_)), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) {
        return {};
    }
    const unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    // Takes red, green and blue from bits 23-16, 15-8 and 7-0 of the pixel value; for example,
    // 0x336699 gives 51, 102, 153.
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
            static_cast<int>(p & 0xff)};
}

} // namespace velmo::design::testing
