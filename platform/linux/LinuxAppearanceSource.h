#pragma once

#include "platform/AppearanceSource.h"
#include "runtime/Published.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <optional>

namespace velmo::platform {

// The desktop portal's colour-scheme preference, followed live; where the portal is missing or
// has no preference, the lightness of the application palette's window colour decides.
class LinuxAppearanceSource final : public QObject, public AppearanceSource {
    Q_OBJECT
public:
    explicit LinuxAppearanceSource(runtime::Scheduler& scheduler);
    ~LinuxAppearanceSource() override;

    bool isDark() const override { return dark_.get(); }
    runtime::Subscription subscribe(std::function<void(bool)> fn) override {
        return dark_.subscribe(std::move(fn));
    }

    // A portal reply or signal value: the scheme as a uint32, possibly wrapped in variants.
    static std::optional<std::uint32_t> schemeFromVariant(const QVariant& value);
    static bool paletteIsDark();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    void update();

    std::optional<bool> portalDark_;
    runtime::Published<bool> dark_;
};

} // namespace velmo::platform
