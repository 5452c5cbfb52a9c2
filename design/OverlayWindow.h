#pragma once

#include <QWidget>

namespace velmo::design {

// A transparent window over the whole screen that draws a glow and never takes a click or the
// keyboard: frameless, translucent, kept out of the window manager's hands (override-redirect)
// and with an empty input shape, so every click reaches the window beneath. Raised without
// being activated, and without closing an open popup. Its content is one child view that fills
// it.
class OverlayWindow final : public QWidget {
public:
    OverlayWindow();

    // Takes the view (as its Qt parent) and lays it over the whole window.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Places the window on `geometry` and maps it above everything, without focus.
    void showOn(const QRect& geometry);
    // Moves a mapped window (a screen changed); no effect on where a hidden one will show.
    void place(const QRect& geometry);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* content_ = nullptr;
};

} // namespace velmo::design
