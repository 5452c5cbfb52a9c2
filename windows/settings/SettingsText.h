#pragma once

#include "design/Kit.h"
#include "design/LetterpressText.h"

namespace velmo::windows {

// Letterpress text that screen readers take as a heading: one element named by its text.
class SettingsHeading final : public design::KitWidget {
public:
    SettingsHeading(design::Kit& kit, QString content, design::FaceSize font,
                    QWidget* parent = nullptr);

    const QString& content() const { return content_; }
    design::LetterpressText& text() const { return *text_; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
    QString accessibleName() const override { return content_; }
    bool accessibleChildrenHidden() const override { return true; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QString content_;
    design::LetterpressText* text_;
};

// The small spaced capitals over each card of a settings tab. Shown uppercased, read as written.
class SettingsSectionTitle final : public design::KitWidget {
public:
    SettingsSectionTitle(design::Kit& kit, QString title, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    QString shownText() const { return title_.toUpper(); }
    design::Color color() const;
    QFont font() const;

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return title_; }

    static constexpr double kLeadingPadding = 4;
    static constexpr double kTracking = 2.2;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
};

} // namespace velmo::windows
