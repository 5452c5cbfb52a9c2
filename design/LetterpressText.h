#pragma once

#include "design/Kit.h"

#include <optional>

namespace velmo::design {

// Text that looks pressed into the surface: a highlight below the letters and a shade above,
// both following the look even when the text colour is given.
class LetterpressText final : public KitWidget {
public:
    LetterpressText(Kit& kit, QString content, FaceSize font, std::optional<Color> color = {},
                    QWidget* parent = nullptr);

    Color textColor() const;
    Color highlightColor() const;
    Color shadeColor() const;

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString content_;
    FaceSize font_;
    std::optional<Color> color_;
};

} // namespace velmo::design
