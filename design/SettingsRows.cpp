#include "design/SettingsRows.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QUrl>
#include <cmath>

namespace velmo::design {

// ---- ClickableRow

ClickableRow::ClickableRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
                           std::optional<QString> description, QWidget* parent)
    : RowLayout(kit, std::move(icon), kind, std::move(label), std::move(description), parent),
      press_(*this, PressBehaviour::wholeWidget(*this), [this] { activate(); }) {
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

// ---- ToggleRow

ToggleRow::ToggleRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
                     std::optional<QString> description, bool isOn, QWidget* parent)
    : RowLayout(kit, std::move(icon), kind, std::move(label), std::move(description), parent),
      toggle_(new GlassToggle(kit, isOn, GlassToggle::Metrics::settingsRow(), this)) {
    toggle_->setAccessibleTexts(this->label(), this->description().value_or(QString()));
    setControl(toggle_);
}

// ---- ActionRow

ActionRow::ActionRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
                     std::optional<QString> description, std::function<void()> action,
                     QWidget* parent)
    : ClickableRow(kit, std::move(icon), kind, std::move(label), std::move(description), parent),
      action_(std::move(action)) {}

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

} // namespace velmo::design
