#pragma once

#include "design/Fonts.h"
#include "design/Icons.h"
#include "design/Paint.h"
#include "design/values/Animation.h"
#include "design/values/VelmoTheme.h"
#include "platform/AppearanceSource.h"
#include "runtime/Subscription.h"

#include <QAccessible>
#include <QWidget>

namespace velmo::design {

class PressBehaviour;

// What every view of the kit draws with: the animation clock, the look, fonts, icons and the
// blur cache. Built once by the composition root and handed to each view.
class Kit {
public:
    Kit(AnimationClock& clock, platform::AppearanceSource& appearance);
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    AnimationClock& clock;
    platform::AppearanceSource& appearance;
    FontBook fonts;
    IconBook icons;
    BlurCache blurs;
};

// A view of the kit: follows the look and answers accessibility clients with the name, value
// and hint its subclass gives. `accessibleChildrenHidden` makes it one combined element.
class KitWidget : public QWidget {
public:
    explicit KitWidget(Kit& kit, QWidget* parent = nullptr);

    Kit& kit() const { return *kit_; }
    bool isDark() const { return dark_; }
    VelmoTheme theme() const { return {dark_}; }
    // Applies a look at once (the appearance subscription applies later ones).
    void setDark(bool dark);

    QFont geist(double px, Weight weight) const;

    // Room around the view's frame for what it draws outside it (shadows); layouts place the
    // frame, and the widget extends by this much on each side.
    virtual QMargins bleed() const { return {}; }
    // The view's own frame inside the widget.
    QRectF frameRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(bleed())); }
    // Places the view so that its frame (not its bleed) covers `frame` in the parent.
    void setFrameGeometry(const QRect& frame) { setGeometry(frame.marginsAdded(bleed())); }

    virtual QAccessible::Role accessibleRole() const { return QAccessible::Client; }
    virtual QString accessibleName() const { return {}; }
    virtual QString accessibleValue() const { return {}; }
    virtual QString accessibleHint() const { return {}; }
    virtual bool accessibleChildrenHidden() const { return false; }
    // Decoration (glows, frames): a kit parent leaves it out of its accessible children.
    virtual bool accessibleHidden() const { return false; }
    // True for switches: the accessible state then carries checkable/checked.
    virtual std::optional<bool> accessibleChecked() const { return std::nullopt; }
    // Set for views picked out of a group (a tab): the accessible state then carries
    // selectable/selected.
    virtual std::optional<bool> accessibleSelected() const { return std::nullopt; }
    // The default action (press, toggle): the view's PressBehaviour when it has one; false when
    // the view has none.
    virtual bool accessiblePress();

protected:
    // Called after the look changed.
    virtual void lookChanged() { update(); }
    // Tells accessibility clients that the name or value changed.
    void notifyAccessibleChange(QAccessible::Event event);

private:
    friend class PressBehaviour;

    Kit* kit_;
    bool dark_;
    PressBehaviour* press_ = nullptr;
    runtime::Subscription lookSub_;
};

} // namespace velmo::design
