#pragma once

#include "design/SettingsCard.h"
#include "startup/views/StartupAppRow.h"

#include <vector>

class QVBoxLayout;

namespace velmo::startup {

// One section's card: a row per item with a hairline between neighbours. Rows are keyed by item
// id: a new list updates the rows it keeps in place (their hover, pending confirmation and
// folded callout survive), makes rows for new ids and drops the rest. In the heavy-apps card
// the enabled, non-leftover rows carry the callout.
class StartupAppsCard final : public design::KitWidget {
public:
    StartupAppsCard(StartupRowContext& context, std::vector<StartupItem> items, bool isFlaggedGroup,
                    QWidget* parent = nullptr);

    void setItems(std::vector<StartupItem> items);
    bool isFlaggedGroup() const { return flagged_; }

    // The rows in display order, and how many hairlines separate them.
    std::vector<StartupAppRow*> rows() const;
    int hairlineCount() const;
    StartupAppRow* row(const std::string& id) const;

    QMargins bleed() const override { return card_->bleed(); }

private:
    static bool showsCallout(bool flagged, const StartupItem& item);

    StartupRowContext* context_;
    bool flagged_;
    design::SettingsCard* card_;
    QWidget* body_;
    QVBoxLayout* layout_;
    std::vector<StartupAppRow*> rows_;
    std::vector<design::CardHairline*> hairlines_;
};

} // namespace velmo::startup
