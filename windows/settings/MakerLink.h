#pragma once

#include "design/Kit.h"
#include "design/PressBehaviour.h"
#include "platform/Desktop.h"

#include <string>

namespace velmo::windows {

// The link to the maker's web site at the foot of the About tab: the site's name and a small
// arrow that lifts toward the upper right under the pointer.
class MakerLink final : public design::KitWidget {
public:
    MakerLink(design::Kit& kit, platform::Desktop& desktop, std::string url, QString siteName,
              QWidget* parent = nullptr);

    // Opens the site in the default browser.
    void openSite();
    bool hovered() const { return hovered_; }
    void setHovered(bool hovered);

    const QString& label() const { return siteName_; }
    design::Color baseColor() const;
    design::Color tintColor() const;
    // As drawn now, following the hover animation.
    design::Color nameColor() const;
    design::Color arrowColor() const;
    QPointF arrowOffset() const;

    static constexpr double kNamePx = 13;
    static constexpr double kArrowPx = 9.5;
    static constexpr double kSpacing = 5;
    static constexpr double kLift = 1.5;
    static design::Animation hoverAnimation() { return design::Animation::easeOut(0.18); }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Link; }
    QString accessibleName() const override { return siteName_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }

private:
    double progress() const;
    QFont nameFont() const;

    platform::Desktop* desktop_;
    std::string url_;
    QString siteName_;
    bool hovered_ = false;
    design::AnimatedValue hover_;
    design::PressBehaviour press_;
};

} // namespace velmo::windows
