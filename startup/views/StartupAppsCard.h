#pragma once

#include "design/SettingsCard.h"
#include "startup/views/StartupAppRow.h"

#include <functional>
#include <vector>

class QVBoxLayout;

namespace velmo::startup {

// One section's card: a row per item with a hairline between neighbours. Rows are keyed by item
// id: a new list updates the rows it keeps in place (their hover, pending confirmation and
// folded callout survive), makes rows for new ids and drops the rest. A row dropped after it
// asked for its own removal leaves slowly, in its place, while the rows below close the gap;
// any other goes at once. In the heavy-apps card the enabled, non-leftover rows carry the
// callout.
class StartupAppsCard final : public design::KitWidget {
public:
    StartupAppsCard(StartupRowContext& context, std::vector<StartupItem> items, bool isFlaggedGroup,
                    QWidget* parent = nullptr);

    void setItems(std::vector<StartupItem> items);
    bool isFlaggedGroup() const { return flagged_; }
    // Told, in a pass of its own, when the last leaving row has gone and no row is listed.
    void setOnEmptied(std::function<void()> fn) { onEmptied_ = std::move(fn); }

    // The listed rows in display order (not those leaving), and how many hairlines separate
    // them.
    std::vector<StartupAppRow*> rows() const;
    std::vector<StartupAppRow*> leavingRows() const;
    int hairlineCount() const;
    StartupAppRow* row(const std::string& id) const;

    QMargins bleed() const override { return card_->bleed(); }

private:
    static bool showsCallout(bool flagged, const StartupItem& item);
    // Lays out the listed rows with their hairlines, each leaving row after the listed row it
    // followed.
    void placeRows(const std::vector<StartupAppRow*>& before);
    void rowLeft(StartupAppRow* row);

    StartupRowContext* context_;
    bool flagged_;
    design::SettingsCard* card_;
    QWidget* body_;
    QVBoxLayout* layout_;
    std::vector<StartupAppRow*> rows_;
    // Listed and leaving rows, as they stand in the layout.
    std::vector<StartupAppRow*> onScreen_;
    std::vector<design::CardHairline*> hairlines_;
    std::function<void()> onEmptied_;
};

} // namespace velmo::startup
