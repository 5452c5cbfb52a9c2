#include "design/RowLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace velmo::design {

namespace {

constexpr double kLabelPx = 13;
constexpr double kDescriptionPx = 11.5;
constexpr double kLineGap = 1.5;
constexpr double kLabelGap = 3;

// Lays out `text` in lines of `width`; the last allowed line is elided when more would follow.
struct WrappedText {
    std::vector<QString> lines;
    double lineHeight = 0;
    double height() const {
        const auto n = static_cast<double>(lines.size());
        return lines.empty() ? 0 : n * lineHeight + (n - 1) * kLineGap;
    }
};

WrappedText wrap(const QString& text, const QFont& font, double width, int maxLines) {
    WrappedText out;
    const QFontMetricsF fm(font);
    out.lineHeight = fm.height();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(std::max(1.0, width));
        if (static_cast<int>(out.lines.size()) == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            out.lines.push_back(fm.elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        out.lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

} // namespace

RowLayout::RowLayout(Kit& kit, std::string icon, IconTileKind kind, QString label,
                     std::optional<QString> description, QWidget* parent)
    : KitWidget(kit, parent), icon_(std::move(icon)), kind_(kind), label_(std::move(label)),
      description_(std::move(description)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RowLayout::setControl(KitWidget* control) {
    control_ = control;
    control_->setParent(this);
    layoutControl();
    updateGeometry();
}

QSizeF RowLayout::controlSize() const {
    if (control_) {
        return QSizeF(control_->size()).shrunkBy(QMarginsF(control_->bleed()));
    }
    return paintedControlSize();
}

double RowLayout::textWidthFor(double width) const {
    const double controlW = controlSize().width();
    return std::max(20.0, width - 2 * kPadH - kTileSize - kSpacing - kMinFlex -
                              (controlW > 0 ? controlW + kSpacing : 0));
}

double RowLayout::textHeightFor(double textWidth, int* lines) const {
    const QFontMetricsF label(geist(kLabelPx, Weight::regular));
    double h = label.height();
    if (description_) {
        const auto wrapped = wrap(*description_, geist(kDescriptionPx, Weight::regular), textWidth,
                                  kMaxDescriptionLines);
        h += kLabelGap + wrapped.height();
        if (lines) {
            *lines = static_cast<int>(wrapped.lines.size());
        }
    } else if (lines) {
        *lines = 0;
    }
    return h;
}

int RowLayout::heightForWidth(int width) const {
    const double content =
        std::max({kTileSize, textHeightFor(textWidthFor(width)), controlSize().height()});
    return static_cast<int>(std::ceil(content + 2 * kPadV));
}

QSize RowLayout::sizeHint() const {
    return {420, heightForWidth(420)};
}
QSize RowLayout::minimumSizeHint() const {
    return {200, heightForWidth(200)};
}

int RowLayout::descriptionLineCount() const {
    int lines = 0;
    textHeightFor(textWidthFor(width()), &lines);
    return lines;
}

QRectF RowLayout::tileRect() const {
    return {kPadH, (height() - kTileSize) / 2, kTileSize, kTileSize};
}

QRectF RowLayout::textRect() const {
    const double w = textWidthFor(width());
    const double h = textHeightFor(w);
    return {kPadH + kTileSize + kSpacing, (height() - h) / 2, w, h};
}

QRectF RowLayout::controlRect() const {
    const QSizeF s = controlSize();
    return {width() - kPadH - s.width(), (height() - s.height()) / 2, s.width(), s.height()};
}

void RowLayout::layoutControl() {
    if (control_) {
        control_->setFrameGeometry(controlRect().toAlignedRect());
    }
}

void RowLayout::resizeEvent(QResizeEvent*) {
    layoutControl();
}

void RowLayout::lookChanged() {
    update();
}

void RowLayout::paintFocusRing(QPainter& p) const {
    if (!hasFocus()) {
        return;
    }
    const Color c = (isDark() ? VelmoTheme::mintPale : VelmoTheme::tealDeep).at(0.7);
    strokePath(p, continuousRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8), 1.5,
               c.toQColor());
}

void RowLayout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    if (const Color bg = background(); bg.a > 0) {
        p.fillRect(rect(), bg.toQColor());
    }
    IconTile::paint(p, kit(), tileRect(), icon_, kind_, dark);

    const QRectF text = textRect();
    const QFont labelFont = geist(kLabelPx, Weight::regular);
    const QFontMetricsF lm(labelFont);
    p.setFont(labelFont);
    p.setPen(VelmoTheme::primaryInk(dark).toQColor());
    p.drawText(QRectF(text.left(), text.top(), text.width(), lm.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               lm.elidedText(label_, Qt::ElideRight, text.width()));
    if (description_) {
        const QFont descFont = geist(kDescriptionPx, Weight::regular);
        const auto wrapped = wrap(*description_, descFont, text.width(), kMaxDescriptionLines);
        p.setFont(descFont);
        p.setPen((dark ? Color::white(0.58) : VelmoTheme::inkMuted).toQColor());
        double y = text.top() + lm.height() + kLabelGap;
        for (const auto& line : wrapped.lines) {
            p.drawText(QRectF(text.left(), y, text.width() + 1, wrapped.lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, line);
            y += wrapped.lineHeight + kLineGap;
        }
    }
    if (!control_) {
        paintControl(p, controlRect());
    }
    paintFocusRing(p);
}

} // namespace velmo::design
