#pragma once

#include "design/Kit.h"
#include "startup/views/Paragraph.h"
#include "startup/views/StartupListing.h"

namespace velmo::startup {

// A section's title row: the title in tracked capitals and, on the first section only, the
// "highest use first" hint at the trailing end. Read as a heading named by the title as written.
class SectionHeader final : public design::KitWidget {
public:
    SectionHeader(design::Kit& kit, QString title, bool showsSortHint, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    bool showsSortHint() const { return showsSortHint_; }
    void setShowsSortHint(bool shows);
    design::Color textColor() const;

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
    QString accessibleName() const override { return title_; }
    QString accessibleHint() const override;

    static constexpr double kMargin = 4;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont titleFont() const;
    QFont hintFont() const;

    QString title_;
    bool showsSortHint_;
};

// The indeterminate spinner: twelve spokes whose brightness goes round once a second. It turns
// only while shown, a spoke at a time on the scheduler, so it wakes and repaints twelve times a
// second and never at rest.
class Spinner final : public design::KitWidget {
public:
    explicit Spinner(design::Kit& kit, double side = 22.4, QWidget* parent = nullptr);

    bool turning() const { return tick_.pending(); }
    // The spoke that is brightest now (0 at the top, clockwise).
    int leadingSpoke() const { return spoke_; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Animation; }
    QString accessibleName() const override { return QStringLiteral("Scanning"); }

    static constexpr int kSpokes = 12;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void step();

    double side_;
    int spoke_ = 0;
    runtime::Cancellable tick_;
};

// What the screen shows instead of a list: the scan under way, nothing found, or nothing
// matching the search. Centred in the column's full width, with room above and below.
class ScreenStateView final : public design::KitWidget {
public:
    enum class State { scanning, empty, noMatch };

    ScreenStateView(design::Kit& kit, State state, QWidget* parent = nullptr);

    State state() const { return state_; }
    // The texts shown, top to bottom.
    std::vector<QString> texts() const;
    Spinner* spinner() const { return spinner_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { layoutChildren(); }

private:
    struct Metrics {
        double margin;
        double spacing;
        std::string symbol;
        double symbolPx;
    };
    Metrics metrics() const;
    void layoutChildren();

    State state_;
    Spinner* spinner_ = nullptr;
    std::vector<ParagraphView*> lines_;
};

// The note under the list: how many of the system's own items the list leaves out.
std::vector<RunStyle> hiddenSystemFootnoteRuns(long long hiddenSystemCount);

} // namespace velmo::startup
