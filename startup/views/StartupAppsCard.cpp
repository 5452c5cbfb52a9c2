#include "startup/views/StartupAppsCard.h"

#include <QVBoxLayout>
#include <map>

namespace velmo::startup {

StartupAppsCard::StartupAppsCard(StartupRowContext& context, std::vector<StartupItem> items,
                                 bool isFlaggedGroup, QWidget* parent)
    : KitWidget(context.kit, parent), context_(&context), flagged_(isFlaggedGroup),
      card_(new design::SettingsCard(context.kit, this)), body_(new QWidget),
      layout_(new QVBoxLayout(body_)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(card_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    card_->addRow(body_);
    setItems(std::move(items));
}

bool StartupAppsCard::showsCallout(bool flagged, const StartupItem& item) {
    return flagged && item.isEnabled && !item.isLeftover;
}

void StartupAppsCard::setItems(std::vector<StartupItem> items) {
    std::map<std::string, StartupAppRow*> kept;
    for (auto* row : rows_) {
        kept.emplace(row->item().id, row);
    }
    while (layout_->count() > 0) {
        delete layout_->takeAt(0);
    }
    std::vector<StartupAppRow*> rows;
    for (auto& item : items) {
        const bool callout = showsCallout(flagged_, item);
        StartupAppRow* row = nullptr;
        if (auto it = kept.find(item.id); it != kept.end()) {
            row = it->second;
            kept.erase(it);
            row->setItem(std::move(item));
            row->setShowCallout(callout);
        } else {
            row = new StartupAppRow(*context_, std::move(item), callout, body_);
        }
        rows.push_back(row);
    }
    // A row that left may be the one whose click brought this list: it goes once that is over.
    for (auto& [id, row] : kept) {
        row->hide();
        row->deleteLater();
    }
    rows_ = std::move(rows);

    // n rows, n - 1 hairlines between them.
    const std::size_t needed = rows_.empty() ? 0 : rows_.size() - 1;
    while (hairlines_.size() > needed) {
        delete hairlines_.back();
        hairlines_.pop_back();
    }
    while (hairlines_.size() < needed) {
        hairlines_.push_back(new design::CardHairline(kit(), body_));
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        layout_->addWidget(rows_[i]);
        rows_[i]->show();
        if (i < hairlines_.size()) {
            layout_->addWidget(hairlines_[i]);
            hairlines_[i]->show();
        }
    }
    updateGeometry();
}

std::vector<StartupAppRow*> StartupAppsCard::rows() const {
    return rows_;
}

int StartupAppsCard::hairlineCount() const {
    return static_cast<int>(hairlines_.size());
}

StartupAppRow* StartupAppsCard::row(const std::string& id) const {
    for (auto* row : rows_) {
        if (row->item().id == id) {
            return row;
        }
    }
    return nullptr;
}

} // namespace velmo::startup
