#include "design/SettingsRows.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <cmath>

namespace velmo::design {

// ---- ClickableRow

void ClickableRow::initClickable() {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void ClickableRow::setHovered(bool hovered) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    hoverChanged();
    update();
}

bool ClickableRow::accessiblePress() {
    activate();
    return true;
}

void ClickableRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
    }
}

void ClickableRow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    pressed_ = false;
    update();
    if (rect().contains(e->position().toPoint())) {
        activate();
    }
}

void ClickableRow::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    if ((k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) && !e->isAutoRepeat()) {
        activate();
        return;
    }
    RowLayout::keyPressEvent(e);
}

// ---- ToggleRow

ToggleRow::ToggleRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
                     std::optional<QString> description, bool isOn, QWidget* parent)
    : RowLayout(kit, std::move(icon), kind, std::move(label), std::move(description), parent),
      toggle_(new GlassToggle(kit, isOn, 32, 18, 14, 2, this)) {
    toggle_->setAccessibleTexts(this->label(), this->description().value_or(QString()));
    setControl(toggle_);
}

// ---- ActionRow

ActionRow::ActionRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
                     std::optional<QString> description, std::function<void()> action,
                     QWidget* parent)
    : ClickableRow(kit, std::move(icon), kind, std::move(label), std::move(description), parent),
      action_(std::move(action)) {
    initClickable();
}

QString ActionRow::accessibleHint() const {
    return description().value_or(QStringLiteral("Opens this option"));
}

void ActionRow::activate() {
    if (action_) {
        action_();
    }
}

Color ActionRow::background() const {
    if (!hovered() && !pressed()) {
        return Color::clear();
    }
    return isDark() ? Color::white(0.03) : VelmoTheme::glassHighlight;
}

QSizeF ActionRow::paintedControlSize() const {
    const double side = IconBook::glyphSide(11);
    return {side, side};
}

void ActionRow::paintControl(QPainter& p, const QRectF& frame) {
    const QImage chevron = kit().icons.render("chevron.right", Weight::semibold, 11,
                                              VelmoTheme::inkFaint, devicePixelRatioF());
    p.drawImage(frame.topLeft(), chevron);
}

// ---- PrimaryActionRow

PrimaryActionRow::PrimaryActionRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
                                   std::optional<QString> description, QString buttonTitle,
                                   std::function<void()> action, QWidget* parent)
    : RowLayout(kit, std::move(icon), kind, std::move(label), std::move(description), parent),
      button_(new GlassPillButton(kit, std::move(buttonTitle), std::move(action), this)) {
    updateAccessibleTexts();
    setControl(button_);
}

void PrimaryActionRow::setButtonTitle(QString title) {
    button_->setTitle(std::move(title));
    updateAccessibleTexts();
    setControl(button_);
}

void PrimaryActionRow::updateAccessibleTexts() {
    button_->setAccessibleTexts(QStringLiteral("%1: %2").arg(button_->title(), label()),
                                description().value_or(QStringLiteral("Performs this action")));
}

// ---- StatusRow

StatusRow::StatusRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
                     std::optional<QString> description, QWidget* parent)
    : RowLayout(kit, std::move(icon), kind, std::move(label), std::move(description), parent) {}

QString StatusRow::accessibleName() const {
    return description() ? label() + QStringLiteral(". ") + *description() : label();
}

// ---- ExternalLinkRow

ExternalLinkRow::ExternalLinkRow(Kit& kit, platform::Desktop& desktop, std::string icon,
                                 IconTileKind kind, QString label,
                                 std::optional<QString> description, std::string url,
                                 QWidget* parent)
    : ClickableRow(kit, std::move(icon), kind, std::move(label), std::move(description), parent),
      desktop_(&desktop), url_(std::move(url)), hover_(kit.clock, 0) {
    hover_.setOnChange([this] { update(); });
    initClickable();
}

bool ExternalLinkRow::isWebAddress(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == "http" || scheme == "https") &&
           !parsed.host().isEmpty() && platform::Desktop::isOpenableUrl(url);
}

QString ExternalLinkRow::accessibleHint() const {
    return description().value_or(QStringLiteral("Opens in your browser"));
}

void ExternalLinkRow::activate() {
    if (isWebAddress(url_)) {
        desktop_->openUrl(url_);
    }
}

void ExternalLinkRow::hoverChanged() {
    hover_.animate(hovered() ? 1.0 : 0.0, Animation::easeOut(0.18));
}

Color ExternalLinkRow::background() const {
    if (!hovered()) {
        return Color::clear();
    }
    return isDark() ? Color::white(0.03) : VelmoTheme::glassHighlight;
}

Color ExternalLinkRow::accentColor() const {
    const Color base = isDark() ? VelmoTheme::mintPale : VelmoTheme::tealDeep;
    return base.at(0.78 + 0.22 * std::clamp(hover_.value(), 0.0, 1.0));
}

QFont ExternalLinkRow::markFont() const {
    QFont f = geist(11, Weight::regular);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return f;
}

QSizeF ExternalLinkRow::paintedControlSize() const {
    const QFontMetricsF fm(markFont());
    const double arrow = IconBook::glyphSide(10.5);
    return {fm.horizontalAdvance(QStringLiteral("Open")) + 5 + arrow + 1.5,
            std::max(fm.height(), arrow)};
}

void ExternalLinkRow::paintControl(QPainter& p, const QRectF& frame) {
    const double h = std::clamp(hover_.value(), 0.0, 1.0);
    const Color accent = accentColor();
    const QFont font = markFont();
    const QFontMetricsF fm(font);
    const double textW = fm.horizontalAdvance(QStringLiteral("Open"));
    p.setFont(font);
    p.setPen(accent.toQColor());
    p.drawText(QRectF(frame.left(), frame.top(), textW + 1, frame.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Open"));
    const double side = IconBook::glyphSide(10.5);
    const QImage arrow =
        kit().icons.render("arrow.up.right", Weight::semibold, 10.5, accent, devicePixelRatioF());
    p.drawImage(
        QPointF(frame.left() + textW + 5 + 1.5 * h, frame.center().y() - side / 2 - 1.5 * h),
        arrow);
}

// ---- QuitButton

QuitButton::QuitButton(Kit& kit, QString title, std::function<void()> action, QWidget* parent)
    : KitWidget(kit, parent), title_(std::move(title)), action_(std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

QSize QuitButton::sizeHint() const {
    const QFontMetricsF fm(geist(12, Weight::medium));
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(title_) + 28)) + 2,
            static_cast<int>(std::ceil(fm.height() + 12)) + 2};
}

void QuitButton::setHovered(bool hovered) {
    hovered_ = hovered;
    update();
}

void QuitButton::setPressed(bool pressed) {
    pressed_ = pressed;
    update();
}

Color QuitButton::borderColor() const {
    if (isDark()) {
        return Color::white(hovered_ ? 0.22 : 0.14);
    }
    return hovered_ ? VelmoTheme::inkFaint : VelmoTheme::warmShadow;
}

bool QuitButton::accessiblePress() {
    if (action_) {
        action_();
    }
    return true;
}

void QuitButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        setPressed(true);
    }
}

void QuitButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    setPressed(false);
    if (rect().contains(e->position().toPoint()) && action_) {
        action_();
    }
}

void QuitButton::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    if ((k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) && !e->isAutoRepeat()) {
        accessiblePress();
        return;
    }
    KitWidget::keyPressEvent(e);
}

void QuitButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    // One point of room so the stroke and the focus ring stay inside the widget.
    QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (pressed_) {
        const QPointF c = frame.center();
        frame = QRectF(c.x() - frame.width() * 0.97 / 2, c.y() - frame.height() * 0.97 / 2,
                       frame.width() * 0.97, frame.height() * 0.97);
    }
    const double fillAlpha = dark ? (hovered_ ? 0.08 : 0.04) : (hovered_ ? 0.7 : 0.42);
    p.fillPath(capsule(frame), Color::white(fillAlpha).toQColor());
    strokePath(p, capsule(frame.adjusted(0.3, 0.3, -0.3, -0.3)), 0.6, borderColor().toQColor());
    const Color text = dark ? Color::grey(hovered_ ? 0.95 : 0.72)
                            : (hovered_ ? VelmoTheme::ink : VelmoTheme::inkMuted);
    QFont f = geist(12, Weight::medium);
    if (pressed_) {
        f.setPointSizeF(f.pointSizeF() * 0.97);
    }
    p.setFont(f);
    p.setPen(text.toQColor());
    p.drawText(frame, Qt::AlignCenter, title_);
    if (hasFocus()) {
        strokePath(p, capsule(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75)), 1.5,
                   (dark ? VelmoTheme::mintPale : VelmoTheme::tealDeep).at(0.7).toQColor());
    }
}

} // namespace velmo::design
