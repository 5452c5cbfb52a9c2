#pragma once

#include "design/Kit.h"
#include "design/values/Animation.h"

#include <QImage>

namespace velmo::design {
class LetterpressText;
}

namespace velmo::windows {

// The serif title of an onboarding screen or the crash report, read as a heading.
class ScreenTitle final : public design::KitWidget {
public:
    static constexpr double kOnboardingPx = 26;
    static constexpr double kCrashReportPx = 24;

    ScreenTitle(design::Kit& kit, QString title, QWidget* parent = nullptr,
                double px = kOnboardingPx);

    const QString& text() const { return title_; }
    QSize sizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
    QString accessibleName() const override { return title_; }
    bool accessibleChildrenHidden() const override { return true; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QString title_;
    design::LetterpressText* text_;
};

// A picture of what a screen showed, laid over its new content and faded out, so one state
// gives way to the next smoothly. Presses pass through it.
class CrossFade final : public design::KitWidget {
public:
    explicit CrossFade(design::Kit& kit, QWidget* parent = nullptr);

    // Shows `before` at full opacity and fades it out over the animation.
    void start(QImage before, const design::Animation& animation);
    bool running() const { return !isHidden(); }
    double opacity() const { return fade_.value(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage before_;
    design::AnimatedValue fade_;
};

} // namespace velmo::windows
