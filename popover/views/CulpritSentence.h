#pragma once

#include "design/Kit.h"
#include "popover/views/CulpritNames.h"

#include <functional>
#include <vector>

namespace velmo::popover {

class AppNameChip;
class FlowingTextLayout;

// The line under the ring that names the heaviest apps ("Safari and Mail are using the most right
// now."), each name a chip that asks to quit its app. Runs and chips flow into centred rows (no
// gap between them, 2 points between rows). The sentence is laid out in its frame; the frame's
// bleed leaves room for a name wider than the row, which overflows both sides alike, and for the
// chips' tint and hover scale.
class CulpritSentence final : public design::KitWidget {
public:
    struct Segment {
        enum class Kind { text, app };
        Kind kind = Kind::text;
        QString text;            // the run, or the app's name
        std::size_t culprit = 0; // which name, for an app
        bool operator==(const Segment&) const = default;
    };
    static constexpr double kSpacing = 0;
    static constexpr double kLineSpacing = 2;
    // How far a name may overflow the frame on each side before it is cut.
    static constexpr int kOverflow = 30;

    CulpritSentence(design::Kit& kit, std::function<void(const CulpritName&)> onTap,
                    QWidget* parent = nullptr);

    // New names rebuild the runs and chips (their hover starts afresh).
    void setNames(const CulpritNames& names);
    const CulpritNames& names() const { return names_; }
    static std::vector<Segment> segments(const CulpritNames& names);

    // The children in sentence order: runs and chips.
    const std::vector<design::KitWidget*>& pieces() const { return pieces_; }
    std::vector<AppNameChip*> chips() const;
    FlowingTextLayout& flow() const { return *flow_; }

    QMargins bleed() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    // Heights for widths of the whole widget, bleed included.
    int heightForWidth(int width) const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QString accessibleName() const override;

private:
    void rebuild();

    std::function<void(const CulpritName&)> onTap_;
    CulpritNames names_;
    FlowingTextLayout* flow_; // owned by the widget
    std::vector<design::KitWidget*> pieces_;
};

} // namespace velmo::popover
