#pragma once

// What the built app shows under the tests' X server, read back from the server itself: for the
// desktop tests that drive the real binary.
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <cstdlib>
#include <functional>
#include <vector>
#include <xcb/xcb.h>

namespace velmo::test {

// The windows `xdotool search` finds with `args` ("--onlyvisible", "--name", "^Velmo$"...).
inline std::vector<xcb_window_t> findWindows(const QStringList& args) {
    QProcess search;
    search.start("xdotool", QStringList{"search"} + args);
    search.waitForFinished(5000);
    std::vector<xcb_window_t> ids;
    for (const auto& line : search.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const auto id = line.trimmed().toUInt(&ok);
        if (ok) {
            ids.push_back(id);
        }
    }
    return ids;
}

// The visible windows named exactly "Velmo".
inline std::vector<xcb_window_t> velmoWindows() {
    return findWindows({"--onlyvisible", "--name", "^Velmo$"});
}

// What the window shows, read back from the X server.
inline QImage windowImage(xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QImage image;
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (geometry != nullptr) {
        auto* reply = xcb_get_image_reply(c,
                                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                        geometry->width, geometry->height, ~0U),
                                          nullptr);
        // A window of 32 bits holds premultiplied alpha in the byte the others leave unused.
        if (reply != nullptr && (reply->depth == 24 || reply->depth == 32)) {
            image = QImage(xcb_get_image_data(reply), geometry->width, geometry->height,
                           reply->depth == 32 ? QImage::Format_ARGB32_Premultiplied
                                              : QImage::Format_RGB32)
                        .copy();
        }
        std::free(reply);
    }
    std::free(geometry);
    xcb_disconnect(c);
    return image;
}

// The whole X screen, the window manager's frame included.
inline QImage screenImage() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QImage image;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0U),
                            nullptr);
    if (reply != nullptr && reply->depth == 24) {
        image = QImage(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                       QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    xcb_disconnect(c);
    return image;
}

// Keeps `image` as <folder>/<name>.png, for a person to look at.
inline void saveRender(const QImage& image, const QString& folder, const QString& name) {
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
}

// Whether the image is all one colour, as a window is before the app first draws it.
inline bool oneColour(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return false;
            }
        }
    }
    return true;
}

// `read` once what it reads is drawn and holds still: the same in two reads more than a display
// frame apart (a window still unfurling or fading in differs between them). A null image if that
// does not come within `ms`.
inline QImage stillImage(const std::function<QImage()>& read, int ms) {
    constexpr int kFrameMs = 20;
    QImage last = read();
    QElapsedTimer since;
    since.start();
    QImage still;
    waitUntil(
        [&] {
            if (since.elapsed() <= kFrameMs) {
                return false;
            }
            QImage now = read();
            since.restart();
            if (!now.isNull() && now == last && !oneColour(now)) {
                still = std::move(now);
                return true;
            }
            last = std::move(now);
            return false;
        },
        ms);
    return still;
}

} // namespace velmo::test
