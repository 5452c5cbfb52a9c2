#pragma once

#include "design/SettingsCard.h"
#include "startup/views/StartupAppRow.h"

#include <functional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace velmo::startup {

// One section's card: a row per item with a hairline between neighbours. Rows are keyed by item
// id: a new list updates the rows it keeps in place (their hover, pending confirmation and
// folded callout survive), makes rows for new ids and drops the rest. A row the search filters
// out is hidden, not dropped, so the next keystroke that matches it again only shows it. A row
// dropped after it asked for its own removal leaves slowly, in its place, while the rows below
// close the gap; any other goes at once. In the heavy-apps card the enabled, non-leftover rows
// carry the callout.
//
// While held (the pointer is on the list) nothing moves: rows change in place, rows that leave
// keep their room, and the card is laid out again only once let go.
class StartupAppsCard final : public design::KitWidget {
public:
    using Filter = std::function<bool(const StartupItem&)>;

    StartupAppsCard(StartupRowContext& context, std::vector<StartupItem> items, bool isFlaggedGroup,
                    QWidget* parent = nullptr);

    // The section's items, each shown when `shown` says so (every one when it is empty).
    void setItems(std::vector<StartupItem> items, const Filter& shown = {});
    // Each listed row takes the new state of its item in `items` where it stands; a shown row
    // whose item is not there leaves, keeping its room while the card is held. No row is made,
    // moved, shown or hidden, and no hairline comes or goes.
    void updateInPlace(const std::vector<StartupItem>& items);
    void setHeld(bool held);
    bool isFlaggedGroup() const { return flagged_; }
    // Told, in a pass of its own, when the last leaving row has gone and no row is listed.
    void setOnEmptied(std::function<void()> fn) { onEmptied_ = std::move(fn); }

    // The rows shown in display order (not those leaving or filtered out), and how many
    // hairlines separate them.
    std::vector<StartupAppRow*> rows() const;
    std::vector<StartupAppRow*> leavingRows() const;
    int hairlineCount() const;
    // The shown row of that id.
    StartupAppRow* row(const std::string& id) const;

    QMargins bleed() const override { return card_->bleed(); }

private:
    struct Listed {
        StartupAppRow* row;
        bool shown;
    };
    static bool showsCallout(bool flagged, const StartupItem& item);
    // A row no longer listed: shown and asked to go (or held), it leaves slowly; else at once.
    void drop(StartupAppRow* row, bool wasShown);
    // Lays out the shown rows with their hairlines, each leaving row after the shown row it
    // followed; the layout is rebuilt only when that order changed.
    void placeRows();
    void matchHairlines(std::size_t needed);
    // The widgets in layout order, and the rows among them.
    std::vector<QWidget*> arrangement(std::vector<StartupAppRow*>& onScreen) const;
    void showAndHide(const std::vector<std::pair<QWidget*, bool>>& changes);
    void rowLeft(StartupAppRow* row);

    StartupRowContext* context_;
    bool flagged_;
    bool held_ = false;
    design::SettingsCard* card_;
    QWidget* body_;
    QVBoxLayout* layout_;
    std::vector<Listed> listed_;
    // Shown and leaving rows, as they stand in the layout.
    std::vector<StartupAppRow*> onScreen_;
    // What the layout holds, in order.
    std::vector<QWidget*> placed_;
    std::vector<design::CardHairline*> hairlines_;
    std::function<void()> onEmptied_;
};

} // namespace velmo::startup
