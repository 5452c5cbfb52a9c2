#include "startup/views/StartupAppsCard.h"

#include <QApplication>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>

namespace velmo::startup {

namespace {

template <typename T> void erase(std::vector<T>& from, const T& value) {
    from.erase(std::remove(from.begin(), from.end(), value), from.end());
}

} // namespace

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

void StartupAppsCard::setItems(std::vector<StartupItem> items, const Filter& shown) {
    std::map<std::string, Listed> kept;
    for (const auto& l : listed_) {
        kept.emplace(l.row->item().id, l);
    }
    std::vector<Listed> listed;
    listed.reserve(items.size());
    for (auto& item : items) {
        const bool show = !shown || shown(item);
        const bool callout = showsCallout(flagged_, item);
        StartupAppRow* row = nullptr;
        if (auto it = kept.find(item.id); it != kept.end()) {
            row = it->second.row;
            kept.erase(it);
            row->setItem(std::move(item));
            row->setShowCallout(callout);
            // Still listed: whatever it asked for did not take it away.
            row->forgetRemovalAsk();
        } else {
            row = new StartupAppRow(*context_, std::move(item), callout, body_);
            row->holdHeight(held_);
        }
        listed.push_back({row, show});
    }
    for (auto& [id, l] : kept) {
        drop(l.row, l.shown);
    }
    listed_ = std::move(listed);
    placeRows();
}

void StartupAppsCard::updateInPlace(const std::vector<StartupItem>& items) {
    std::map<std::string, const StartupItem*> byId;
    for (const auto& item : items) {
        byId.emplace(item.id, &item);
    }
    std::vector<Listed> still;
    for (const auto& l : listed_) {
        const auto it = byId.find(l.row->item().id);
        if (it == byId.end()) {
            drop(l.row, l.shown);
            continue;
        }
        l.row->setItem(*it->second);
        // A note may fold away where it stands; a new one would push the rows below down.
        l.row->setShowCallout(l.row->showsCallout() && showsCallout(flagged_, *it->second));
        l.row->forgetRemovalAsk();
        still.push_back(l);
    }
    listed_ = std::move(still);
}

void StartupAppsCard::setHeld(bool held) {
    if (held == held_) {
        return;
    }
    held_ = held;
    for (const auto& l : listed_) {
        l.row->holdHeight(held);
    }
    // Let go, a row that has left closes its room and goes.
    for (auto* row : leavingRows()) {
        row->holdHeight(held);
    }
}

void StartupAppsCard::drop(StartupAppRow* row, bool wasShown) {
    if (wasShown && (row->removalAsked() || held_)) {
        row->leave([this, row] { rowLeft(row); });
        return;
    }
    // Out of the layout now, so no later layout takes its place for a new widget's.
    layout_->removeWidget(row);
    erase(placed_, static_cast<QWidget*>(row));
    erase(onScreen_, row);
    // A row that left may be the one whose click brought this list: it goes once that is over.
    row->hide();
    row->deleteLater();
}

void StartupAppsCard::placeRows() {
    const auto shownCount = static_cast<std::size_t>(
        std::count_if(listed_.begin(), listed_.end(), [](const Listed& l) { return l.shown; }));
    // n rows, n - 1 hairlines between them.
    matchHairlines(shownCount == 0 ? 0 : shownCount - 1);
    std::vector<StartupAppRow*> onScreen;
    std::vector<QWidget*> placed = arrangement(onScreen);
    if (placed != placed_) {
        while (layout_->count() > 0) {
            delete layout_->takeAt(0);
        }
        for (auto* w : placed) {
            layout_->addWidget(w);
        }
        placed_ = std::move(placed);
    }
    std::vector<std::pair<QWidget*, bool>> changes;
    for (const auto& l : listed_) {
        if (l.row->isHidden() == l.shown) {
            changes.emplace_back(l.row, l.shown);
        }
    }
    for (auto* h : hairlines_) {
        if (h->isHidden()) {
            changes.emplace_back(h, true);
        }
    }
    showAndHide(changes);
    onScreen_ = std::move(onScreen);
    updateGeometry();
}

void StartupAppsCard::matchHairlines(std::size_t needed) {
    while (hairlines_.size() > needed) {
        erase(placed_, static_cast<QWidget*>(hairlines_.back()));
        delete hairlines_.back();
        hairlines_.pop_back();
    }
    while (hairlines_.size() < needed) {
        hairlines_.push_back(new design::CardHairline(kit(), body_));
    }
}

std::vector<QWidget*> StartupAppsCard::arrangement(std::vector<StartupAppRow*>& onScreen) const {
    std::set<const StartupAppRow*> shown;
    for (const auto& l : listed_) {
        if (l.shown) {
            shown.insert(l.row);
        }
    }
    // Each leaving row keeps its place after the shown row it followed (at the top when none).
    std::map<const StartupAppRow*, std::vector<StartupAppRow*>> after;
    const StartupAppRow* anchor = nullptr;
    for (auto* row : onScreen_) {
        if (shown.count(row) > 0) {
            anchor = row;
        } else if (row->leaving()) {
            after[anchor].push_back(row);
        }
    }
    std::vector<QWidget*> placed;
    const auto addLeaving = [&](const StartupAppRow* anchorRow) {
        for (auto* row : after[anchorRow]) {
            onScreen.push_back(row);
            placed.push_back(row);
        }
    };
    addLeaving(nullptr);
    std::size_t hairline = 0;
    bool rowAbove = false;
    for (const auto& l : listed_) {
        if (!l.shown) {
            continue;
        }
        if (rowAbove && hairline < hairlines_.size()) {
            placed.push_back(hairlines_[hairline++]);
        }
        rowAbove = true;
        onScreen.push_back(l.row);
        placed.push_back(l.row);
        addLeaving(l.row);
    }
    return placed;
}

void StartupAppsCard::showAndHide(const std::vector<std::pair<QWidget*, bool>>& changes) {
    // A widget shown in a visible parent lays out every ancestor again there and then, so rows
    // shown one by one (a search taken back) would lay the whole list out once per row. Shown
    // while the body is hidden, they are laid out once, as the body shows again. Not with the
    // focus inside: hiding the body would hand the focus on, and the scroll area would scroll to
    // its new holder.
    const bool batch = changes.size() > 1 && body_->isVisible() &&
                       !body_->isAncestorOf(QApplication::focusWidget());
    if (batch) {
        body_->hide();
    }
    for (const auto& [widget, shown] : changes) {
        widget->setVisible(shown);
    }
    if (batch) {
        body_->show();
    }
}

void StartupAppsCard::rowLeft(StartupAppRow* row) {
    erase(onScreen_, row);
    erase(placed_, static_cast<QWidget*>(row));
    layout_->removeWidget(row);
    row->deleteLater();
    updateGeometry();
    if (listed_.empty() && onScreen_.empty() && onEmptied_) {
        onEmptied_();
    }
}

std::vector<StartupAppRow*> StartupAppsCard::rows() const {
    std::vector<StartupAppRow*> out;
    for (const auto& l : listed_) {
        if (l.shown) {
            out.push_back(l.row);
        }
    }
    return out;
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
    for (const auto& l : listed_) {
        if (l.shown && l.row->item().id == id) {
            return l.row;
        }
    }
    return nullptr;
}

} // namespace velmo::startup
