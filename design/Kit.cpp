#include "design/Kit.h"

#include "design/PressBehaviour.h"

#include <QAccessibleWidget>
#include <algorithm>
#include <vector>

namespace velmo::design {

namespace {

class KitAccessible final : public QAccessibleWidget {
public:
    explicit KitAccessible(KitWidget* w) : QAccessibleWidget(w, w->accessibleRole()) {}

    KitWidget* view() const { return static_cast<KitWidget*>(widget()); }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return view()->accessibleName();
        case QAccessible::Value:
            return view()->accessibleValue();
        case QAccessible::Description:
            return view()->accessibleHint();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::Role role() const override { return view()->accessibleRole(); }
    QAccessible::State state() const override {
        auto s = QAccessibleWidget::state();
        if (auto checked = view()->accessibleChecked()) {
            s.checkable = true;
            s.checked = *checked;
        }
        if (auto selected = view()->accessibleSelected()) {
            s.selectable = true;
            s.selected = *selected;
        }
        return s;
    }
    int childCount() const override { return static_cast<int>(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto shown = shownChildren();
        return index >= 0 && index < static_cast<int>(shown.size())
                   ? shown[static_cast<std::size_t>(index)]
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        const auto shown = shownChildren();
        const auto it = std::find(shown.begin(), shown.end(), c);
        return it == shown.end() ? -1 : static_cast<int>(it - shown.begin());
    }
    QStringList actionNames() const override {
        return view()->accessibleRole() == QAccessible::StaticText ? QStringList{}
                                                                   : QStringList{pressAction()};
    }
    // The widget's accessible children less the decoration.
    std::vector<QAccessibleInterface*> shownChildren() const {
        std::vector<QAccessibleInterface*> shown;
        if (view()->accessibleChildrenHidden()) {
            return shown;
        }
        for (int i = 0, n = QAccessibleWidget::childCount(); i < n; ++i) {
            QAccessibleInterface* c = QAccessibleWidget::child(i);
            const auto* kitChild = c ? dynamic_cast<const KitWidget*>(c->object()) : nullptr;
            if (c && !(kitChild && kitChild->accessibleHidden())) {
                shown.push_back(c);
            }
        }
        return shown;
    }
    void doAction(const QString& name) override {
        if (name == pressAction() || name == toggleAction()) {
            view()->accessiblePress();
        }
    }
};

QAccessibleInterface* kitAccessibleFactory(const QString&, QObject* object) {
    if (auto* w = dynamic_cast<KitWidget*>(object)) {
        return new KitAccessible(w); // owned by Qt's accessibility cache
    }
    return nullptr;
}

} // namespace

Kit::Kit(AnimationClock& c, platform::AppearanceSource& a) : clock(c), appearance(a) {
    static const bool installed = [] {
        QAccessible::installFactory(&kitAccessibleFactory);
        return true;
    }();
    (void)installed;
}

KitWidget::KitWidget(Kit& kit, QWidget* parent)
    : QWidget(parent), kit_(&kit), dark_(kit.appearance.isDark()) {
    lookSub_ = kit.appearance.subscribe([this](bool dark) { setDark(dark); });
}

void KitWidget::setDark(bool dark) {
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    lookChanged();
}

QFont KitWidget::geist(double px, Weight weight) const {
    return kit_->fonts.geist(px, weight, logicalDpiY());
}

bool KitWidget::accessiblePress() {
    if (!press_) {
        return false;
    }
    press_->activate();
    return true;
}

void KitWidget::notifyAccessibleChange(QAccessible::Event event) {
    if (QAccessible::isActive()) {
        QAccessibleEvent e(this, event);
        QAccessible::updateAccessibility(&e);
    }
}

} // namespace velmo::design
