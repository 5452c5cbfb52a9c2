/*
 * Builds and lays out the settings sidebar: the brand heading, then the tab buttons inside a
 * grouping list, over a painted wash and a trailing hairline. The constructor makes one button per
 * offered tab and stores it at that tab's index. resizeEvent stacks the buttons in index order and
 * skips the empty slots.
 */
#include "windows/settings/SettingsSidebar.h"

#include <QLinearGradient>
#include <QPainter>

namespace velmo::windows {

using design::Color;

SettingsSidebar::SettingsSidebar(design::Kit& kit, const std::vector<core::VelmoSettingsTab>& tabs,
                                 const Actions& actions, QWidget* parent)
    : KitWidget(kit, parent),
      brand_(new SettingsHeading(kit, QStringLiteral("Velmo"),
                                 design::FaceSize::fraunces(15, design::Weight::regular), this)),
      list_(new SettingsTabList(kit, this)) {
    for (const auto tab : tabs) {
        // Each callback captures its own tab, so select and hover report which button fired. at()
        // throws on an index past the array.
        buttons_.at(static_cast<std::size_t>(tab)) = new SettingsTabButton(
            kit, tab, [select = actions.select, tab] { select(tab); },
            [hover = actions.hover, tab](bool hovering) { hover(tab, hovering); }, list_);
    }
    setFixedWidth(kWidth);
}

SettingsTabButton& SettingsSidebar::button(core::VelmoSettingsTab tab) const {
    return *buttons_.at(static_cast<std::size_t>(tab));
}

Color SettingsSidebar::edgeColor() const {
    return isDark() ? Color::white(0.08) : Color::black(0.08);
}

Color SettingsSidebar::washColor() const {
    return Color::white(isDark() ? 0.012 : 0.32);
}

void SettingsSidebar::resizeEvent(QResizeEvent*) {
    // Buttons are inset kPadSide = 6 on each side, so at kWidth 204 they are 192 wide.
    const int inner = width() - 2 * kPadSide;
    const QSize brand = brand_->sizeHint();
    brand_->setGeometry(kPadSide + kBrandLeading, kPadTop, brand.width(), brand.height());
    // y is measured inside list_, since the buttons are its children.
    int y = 0;
    for (auto* button : buttons_) {
        if (button == nullptr) {
            continue;
        }
        const int h = button->sizeHint().height();
        button->setGeometry(0, y, inner, h);
        y += h + kTabSpacing;
    }
    // The list height drops the spacing after the last button: two buttons 30 tall give 30 + 2 +
    // 30 = 62.
    list_->setGeometry(kPadSide, kPadTop + brand.height() + kBrandBottom, inner,
                       std::max(0, y - kTabSpacing));
}

void SettingsSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The edge is half a point wide: it covers half of the last column.
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wash(0, 0, 0, height());
    wash.setColorAt(0, washColor().toQColor());
    wash.setColorAt(1, Color::white(0).toQColor());
    p.fillRect(rect(), wash);
    // The hairline is drawn after the wash so it sits on top of it.
    p.fillRect(QRectF(width() - kEdgeWidth, 0, kEdgeWidth, height()), edgeColor().toQColor());
}

} // namespace velmo::windows
