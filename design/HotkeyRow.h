#pragma once

#include "core/HotkeyRecordingGate.h"
#include "design/SettingsRows.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace velmo::design {

// The settings row that records the global shortcut. A click (or Space/Return) starts
// recording; the next key pressed with Ctrl, Alt or Meta becomes the combo; Escape cancels.
// While recording every key press goes to the row alone: no shortcut, menu or focus move fires.
class HotkeyRow final : public ClickableRow {
public:
    HotkeyRow(Kit& kit, std::string icon, IconTileKind kind, QString label,
              std::optional<QString> description, QString combo,
              core::HotkeyRecordingGate* gate = nullptr, QWidget* parent = nullptr);
    ~HotkeyRow() override;

    const QString& combo() const { return combo_; }
    // A change of the setting made elsewhere.
    void setCombo(QString combo);
    // Hears each combo the row records, before the hot key is registered again.
    void setOnComboChanged(std::function<void(const QString&)> fn) {
        onComboChanged_ = std::move(fn);
    }

    bool isRecording() const { return recording_; }
    bool pulse() const { return pulse_; }
    // True while the application-wide key filter is installed.
    bool monitorInstalled() const { return monitorInstalled_; }
    double recordingProgress() const { return recordingAnim_.value(); }
    double pulseProgress() const { return pulseAnim_.value(); }

    void startRecording();
    void stopRecording();
    // A key press while recording; every key is consumed.
    void handleKeyPress(int key, Qt::KeyboardModifiers modifiers);

    // The token a key writes (by Qt key code), or none.
    static std::optional<QString> keyToken(int key);
    // The combo a key with its modifiers writes, or none when it has no modifier or no token.
    static std::optional<QString> comboFor(int key, Qt::KeyboardModifiers modifiers);

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleName() const override { return label(); }
    QString accessibleValue() const override;
    QString accessibleHint() const override;

    static const QString& promptText();

protected:
    void activate() override { startRecording(); }
    Color background() const override;
    QSizeF paintedControlSize() const override;
    void paintControl(QPainter& p, const QRectF& frame) override;
    void hideEvent(QHideEvent*) override;

private:
    class KeyFilter;
    QSizeF capsuleSize() const;
    void paintCapsule(QPainter& p, const QRectF& frame);

    QString combo_;
    core::HotkeyRecordingGate* gate_;
    std::function<void(const QString&)> onComboChanged_;
    bool recording_ = false;
    bool pulse_ = false;
    bool monitorInstalled_ = false;
    std::unique_ptr<KeyFilter> filter_;
    AnimatedValue recordingAnim_;
    AnimatedValue pulseAnim_;
};

} // namespace velmo::design
