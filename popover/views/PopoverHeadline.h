#pragma once

#include "design/Kit.h"

#include <vector>

class QPainter;

namespace velmo::popover {

// The line under the ring, at most two lines, centred, broken where the lines come out even;
// a new text fades in (0.32 s after 0.18 s) while the old one fades out (0.18 s).
class PopoverHeadline final : public design::KitWidget {
public:
    static constexpr double kPx = 13;
    static constexpr int kLines = 2;

    explicit PopoverHeadline(design::Kit& kit, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    QFont font() const;
    // The lines `text` takes at `width`, and the height they need (one line at least).
    std::vector<QString> lines(const QString& text, int width) const;
    int textHeight(const QString& text, int width) const;
    int textHeight(int width) const { return textHeight(text_, width); }

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void lookChanged() override { update(); }

private:
    void draw(QPainter& p, const QString& text, double opacity);

    struct Broken {
        QString text;
        int width;
        std::vector<QString> lines;
    };
    static constexpr std::size_t kRemembered = 4;

    QString text_;
    QString old_;
    mutable std::vector<Broken> broken_;
    design::AnimatedValue in_;
    design::AnimatedValue out_;
};

} // namespace velmo::popover
