#include "design/HotkeyRow.h"

#include "core/HotkeyCombo.h"
#include "design/KbdPill.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace velmo::design {

// Sees every event of the application while recording: accepting ShortcutOverride keeps the
// shortcut map (menus, actions) from firing, and swallowing presses and releases keeps keys
// from reaching controls and from moving focus (Tab).
class HotkeyRow::KeyFilter final : public QObject {
public:
    explicit KeyFilter(HotkeyRow& row) : row_(row) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            event->accept();
            return true;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            row_.handleKeyPress(key->key(), key->modifiers());
            return true;
        }
        case QEvent::KeyRelease:
            return true;
        default:
            return false;
        }
    }

private:
    HotkeyRow& row_;
};

namespace {
constexpr double kPromptPx = 11.5;
constexpr double kDot = 7;
} // namespace

HotkeyRow::HotkeyRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
                     std::optional<QString> description, QString combo,
                     core::HotkeyRecordingGate* gate, QWidget* parent)
    : ClickableRow(kit, std::move(icon), kind, std::move(label), std::move(description), parent),
      combo_(std::move(combo)), gate_(gate), filter_(std::make_unique<KeyFilter>(*this)),
      recordingAnim_(kit.clock, 0), pulseAnim_(kit.clock, 0) {
    recordingAnim_.setOnChange([this] { update(); });
    pulseAnim_.setOnChange([this] { update(); });
}

HotkeyRow::~HotkeyRow() {
    stopRecording();
}

const QString& HotkeyRow::promptText() {
    static const QString text = QStringLiteral("Press a combination…");
    return text;
}

void HotkeyRow::setCombo(QString combo) {
    combo_ = std::move(combo);
    updateGeometry();
    update();
    notifyAccessibleChange(QAccessible::ValueChanged);
}

void HotkeyRow::startRecording() {
    if (recording_) {
        return;
    }
    recording_ = true;
    if (auto* app = QCoreApplication::instance()) {
        app->installEventFilter(filter_.get());
        monitorInstalled_ = true;
    }
    if (gate_) {
        gate_->suspendForRecording();
    }
    recordingAnim_.animate(1, Animation::easeOut(0.18));
    pulse_ = true;
    pulseAnim_.set(0);
    pulseAnim_.animate(1, Animation::easeInOut(1.4).repeatingForever(true));
    updateGeometry();
    update();
    notifyAccessibleChange(QAccessible::ValueChanged);
}

void HotkeyRow::stopRecording() {
    if (!recording_) {
        return;
    }
    recording_ = false;
    if (monitorInstalled_) {
        if (auto* app = QCoreApplication::instance()) {
            app->removeEventFilter(filter_.get());
        }
        monitorInstalled_ = false;
    }
    recordingAnim_.animate(0, Animation::easeOut(0.18));
    pulse_ = false;
    pulseAnim_.set(0);
    updateGeometry();
    update();
    notifyAccessibleChange(QAccessible::ValueChanged);
    if (gate_) {
        gate_->resumeAfterRecording();
    }
}

std::optional<QString> HotkeyRow::keyToken(int key) {
    switch (key) {
    case Qt::Key_Return:
        return QStringLiteral("↩");
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift+Tab arrives as its own key
        return QStringLiteral("⇥");
    case Qt::Key_Space:
        return QStringLiteral("Space");
    case Qt::Key_Backspace:
        return QStringLiteral("⌫");
    case Qt::Key_Escape:
        return std::nullopt;
    case Qt::Key_Home:
        return QStringLiteral("↖");
    case Qt::Key_PageUp:
        return QStringLiteral("⇞");
    case Qt::Key_Delete:
        return QStringLiteral("⌦");
    case Qt::Key_End:
        return QStringLiteral("↘");
    case Qt::Key_PageDown:
        return QStringLiteral("⇟");
    case Qt::Key_Left:
        return QStringLiteral("←");
    case Qt::Key_Right:
        return QStringLiteral("→");
    case Qt::Key_Down:
        return QStringLiteral("↓");
    case Qt::Key_Up:
        return QStringLiteral("↑");
    default:
        break;
    }
    // Printable keys carry their character (upper case for letters) as the key code; special
    // keys (function keys, keypad Enter, modifiers) sit above the Unicode range.
    if (key <= 0 || key > 0x10FFFF) {
        return std::nullopt;
    }
    const auto ch = static_cast<char32_t>(key);
    if (!QChar::isLetterOrNumber(ch)) {
        return std::nullopt;
    }
    return QString::fromUcs4(&ch, 1).toUpper();
}

std::optional<QString> HotkeyRow::comboFor(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool opt = modifiers.testFlag(Qt::AltModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool cmd = modifiers.testFlag(Qt::MetaModifier);
    if (!ctrl && !opt && !shift && !cmd) {
        return std::nullopt;
    }
    const auto token = keyToken(key);
    if (!token) {
        return std::nullopt;
    }
    QStringList parts;
    if (ctrl) {
        parts << QStringLiteral("ctrl");
    }
    if (opt) {
        parts << QStringLiteral("opt");
    }
    if (shift) {
        parts << QStringLiteral("shift");
    }
    if (cmd) {
        parts << QStringLiteral("cmd");
    }
    parts << *token;
    return parts.join('+');
}

void HotkeyRow::handleKeyPress(int key, Qt::KeyboardModifiers modifiers) {
    if (!recording_) {
        return;
    }
    if (key == Qt::Key_Escape) {
        stopRecording();
        return;
    }
    const auto combo = comboFor(key, modifiers);
    if (!combo) {
        return;
    }
    // A system-wide hot key with Shift alone would take a capital letter from every app, and a
    // combo the hot key cannot read would leave the user with none: keep recording instead.
    const bool strongModifier =
        modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!strongModifier || !core::parseCombo(combo->toStdString())) {
        return;
    }
    combo_ = *combo;
    if (onComboChanged_) {
        onComboChanged_(combo_);
    }
    stopRecording();
}

QString HotkeyRow::accessibleValue() const {
    if (recording_) {
        return QStringLiteral("Recording. Press a key combination, or press Escape to cancel.");
    }
    if (combo_.isEmpty()) {
        return QStringLiteral("No shortcut set");
    }
    return QStringLiteral("Current shortcut: %1").arg(HotkeyPills::text(combo_));
}

QString HotkeyRow::accessibleHint() const {
    return recording_ ? QStringLiteral("Press Escape to cancel")
                      : QStringLiteral("Activates to record a new keyboard shortcut");
}

Color HotkeyRow::background() const {
    if (!hovered() || recording_) {
        return Color::clear();
    }
    return isDark() ? Color::white(0.03) : VelmoTheme::glassHighlight;
}

QSizeF HotkeyRow::capsuleSize() const {
    const QFontMetricsF fm(geist(kPromptPx, Weight::regular));
    return {10 + kDot + 8 + fm.horizontalAdvance(promptText()) + 12,
            std::max(kDot, fm.height()) + 8};
}

QSizeF HotkeyRow::paintedControlSize() const {
    QSizeF caps = HotkeyPills::size(kit(), combo_, logicalDpiY());
    if (recording_ || recordingAnim_.value() > 0) {
        const QSizeF cap = capsuleSize();
        caps = {std::max(caps.width(), cap.width()), std::max(caps.height(), cap.height())};
    }
    return caps;
}

void HotkeyRow::paintControl(QPainter& p, const QRectF& frame) {
    const double r = std::clamp(recordingAnim_.value(), 0.0, 1.0);
    const QSizeF caps = HotkeyPills::size(kit(), combo_, logicalDpiY());
    if (r < 1) {
        p.save();
        p.setOpacity(1 - r);
        HotkeyPills::paint(
            p, kit(),
            QRectF(frame.right() - caps.width(), frame.top(), caps.width(), frame.height()), combo_,
            isDark(), logicalDpiY());
        p.restore();
    }
    if (r > 0) {
        const QSizeF cs = capsuleSize();
        p.save();
        p.setOpacity(r);
        paintCapsule(p, QRectF(frame.right() - cs.width(), frame.center().y() - cs.height() / 2,
                               cs.width(), cs.height()));
        p.restore();
    }
}

void HotkeyRow::paintCapsule(QPainter& p, const QRectF& frame) {
    const QPainterPath shape = capsule(frame);
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, VelmoTheme::gold.at(0.18).toQColor());
    fill.setColorAt(1, VelmoTheme::gold.at(0.1).toQColor());
    p.fillPath(shape, fill);
    strokePath(p, capsule(frame.adjusted(0.4, 0.4, -0.4, -0.4)), 0.8,
               VelmoTheme::gold.at(0.38).toQColor());

    const QPointF dot(frame.left() + 10 + kDot / 2, frame.center().y());
    QPainterPath disc;
    disc.addEllipse(dot, kDot / 2, kDot / 2);
    p.fillPath(disc, VelmoTheme::gold.toQColor());
    const double t = std::clamp(pulseAnim_.value(), 0.0, 1.0);
    const double ringScale = 1 + 0.2 * t;
    QPainterPath ring;
    ring.addEllipse(dot, kDot / 2 * ringScale, kDot / 2 * ringScale);
    p.save();
    p.setOpacity(p.opacity() * (1 - t));
    strokePath(p, ring, 3 * ringScale, VelmoTheme::gold.at(0.22).toQColor());
    p.restore();

    p.setFont(geist(kPromptPx, Weight::regular));
    p.setPen((isDark() ? Color::white(0.78) : VelmoTheme::inkSecondary).toQColor());
    p.drawText(QRectF(frame.left() + 10 + kDot + 8, frame.top(), frame.width(), frame.height()),
               Qt::AlignLeft | Qt::AlignVCenter, promptText());
}

void HotkeyRow::hideEvent(QHideEvent* e) {
    // A row taken off the screen (window closed, another tab) must not keep the keyboard.
    stopRecording();
    ClickableRow::hideEvent(e);
}

} // namespace velmo::design
