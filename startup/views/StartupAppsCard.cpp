#include "startup/views/StartupAppsCard.h"

#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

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
    std::vector<StartupAppRow*> rows;
    for (auto& item : items) {
        const bool callout = showsCallout(flagged_, item);
        StartupAppRow* row = nullptr;
        if (auto it = kept.find(item.id); it != kept.end()) {
            row = it->second;
            kept.erase(it);
            row->setItem(std::move(item));
            row->setShowCallout(callout);
            // Still listed: whatever it asked for did not take it away.
            row->forgetRemovalAsk();
        } else {
            row = new StartupAppRow(*context_, std::move(item), callout, body_);
        }
        rows.push_back(row);
    }
    for (auto& [id, row] : kept) {
        if (row->removalAsked()) {
            // Named again: clang 14, which lint compiles with, cannot capture a structured binding.
            StartupAppRow* leaving = row;
            leaving->leave([this, leaving] { rowLeft(leaving); });
        } else {
            // A row that left may be the one whose click brought this list: it goes once that
            // is over.
            row->hide();
            row->deleteLater();
        }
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
    placeRows(std::exchange(onScreen_, {}));
}

void StartupAppsCard::placeRows(const std::vector<StartupAppRow*>& before) {
    while (layout_->count() > 0) {
        delete layout_->takeAt(0);
    }
    // Each leaving row keeps its place after the listed row it followed (at the top when none).
    std::map<StartupAppRow*, std::vector<StartupAppRow*>> after;
    StartupAppRow* anchor = nullptr;
    for (auto* row : before) {
        if (std::find(rows_.begin(), rows_.end(), row) != rows_.end()) {
            anchor = row;
        } else if (row->leaving()) {
            after[anchor].push_back(row);
        }
    }
    const auto add = [this](QWidget* w) {
        layout_->addWidget(w);
        w->show();
    };
    const auto addLeaving = [&](StartupAppRow* anchorRow) {
        for (auto* row : after[anchorRow]) {
            layout_->addWidget(row);
            onScreen_.push_back(row);
        }
    };
    addLeaving(nullptr);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        add(rows_[i]);
        onScreen_.push_back(rows_[i]);
        addLeaving(rows_[i]);
        if (i < hairlines_.size()) {
            add(hairlines_[i]);
        }
    }
    updateGeometry();
}

void StartupAppsCard::rowLeft(StartupAppRow* row) {
    onScreen_.erase(std::remove(onScreen_.begin(), onScreen_.end(), row), onScreen_.end());
    layout_->removeWidget(row);
    row->deleteLater();
    updateGeometry();
    if (rows_.empty() && onScreen_.empty() && onEmptied_) {
        onEmptied_();
    }
}

std::vector<StartupAppRow*> StartupAppsCard::rows() const {
    return rows_;
}

std::vector<StartupAppRow*> StartupAppsCard::leavingRows() const {
    std::vector<StartupAppRow*> out;
    std::copy_if(onScreen_.begin(), onScreen_.end(), std::back_inserter(out),
                 [](const StartupAppRow* row) { return row->leaving(); });
    return out;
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
