#pragma once

#include "core/NotificationNames.h"
#include "design/Kit.h"
#include "design/PresenceFade.h"
#include "runtime/CancelToken.h"
#include "windows/settings/SettingsText.h"

#include <memory>
#include <optional>
#include <vector>

namespace velmo::windows {

// The selected tab's title and the line under it: one face per tab.
class SettingsHeaderFace final : public design::KitWidget {
public:
    SettingsHeaderFace(design::Kit& kit, core::VelmoSettingsTab tab, QWidget* parent = nullptr);

    core::VelmoSettingsTab tab() const { return tab_; }
    SettingsHeading& title() const { return *title_; }
    const QString& subtitle() const { return subtitle_; }
    design::Color subtitleColor() const;

    static constexpr double kTitlePx = 24;
    static constexpr double kSubtitlePx = 12;
    static constexpr double kSpacing = 2;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRectF subtitleRect() const;

    core::VelmoSettingsTab tab_;
    SettingsHeading* title_;
    QString subtitle_;
};

// The header over the tab's body; it does not scroll. A change of tab cross-fades the faces.
class SettingsHeader final : public design::KitWidget {
public:
    SettingsHeader(design::Kit& kit, core::VelmoSettingsTab tab, QWidget* parent = nullptr);
    ~SettingsHeader() override;

    // Without an animation the new face replaces the old one at once.
    void setTab(core::VelmoSettingsTab tab, std::optional<design::Animation> animation);
    // The face of the tab shown last.
    SettingsHeaderFace& face() const;
    std::size_t faceCount() const { return faces_.size(); }

    static constexpr int kPadH = 28;
    static constexpr int kPadTop = 26;
    static constexpr int kPadBottom = 14;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    struct Face {
        SettingsHeaderFace* view;
        std::unique_ptr<design::PresenceFade> fade;
    };
    void place(SettingsHeaderFace& view) const;
    // Drops the faces that have faded out (on a later pass: never inside the clock's step).
    void purge();

    std::vector<Face> faces_; // the current one last
    runtime::Lifetime lifetime_;
};

} // namespace velmo::windows
