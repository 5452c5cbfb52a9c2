#include "startup/views/StartupAppsView.h"

#include "startup/views/BulkBanner.h"
#include "startup/views/Paragraph.h"
#include "startup/views/SearchField.h"
#include "startup/views/StartupAppsCard.h"
#include "startup/views/StartupScreenPieces.h"

#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>
#include <optional>

namespace velmo::startup {

namespace {

constexpr int kColumnSpacing = 18;
constexpr int kBannerSpacing = 10;

std::size_t indexOf(StartupSection s) {
    return static_cast<std::size_t>(s);
}

} // namespace

StartupAppsView::StartupAppsView(Dependencies deps, QWidget* parent)
    : KitWidget(deps.kit, parent),
      deps_(deps), context_{deps.kit, deps.icons, deps.confirmations,
                            StartupRowActions{
                                [this](const StartupItem& item) {
                                    deps_.service.remove(item, true);
                                },
                                [this](const StartupItem& item, bool enabled) {
                                    deps_.service.setEnabled(enabled, item, true);
                                },
                                [this](const StartupItem& item) { deps_.service.quit(item); }}},
      column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(kColumnSpacing);

    search_ = new SearchField(kit(), this);
    search_->setOnQueryChanged([this](const QString& q) {
        query_ = q;
        refresh();
    });
    search_->hide();

    footnoteBox_ = new QWidget(this);
    auto* footnoteLayout = new QVBoxLayout(footnoteBox_);
    footnoteLayout->setContentsMargins(2, 4, 2, 0);
    footnote_ = new ParagraphView(kit(), {}, 0, true, footnoteBox_);
    footnoteLayout->addWidget(footnote_);
    footnoteBox_->hide();

    // Every change of the service's state redraws from all of it.
    subscriptions_.push_back(deps_.service.items.subscribe([this](const auto&) { refresh(); }));
    subscriptions_.push_back(
        deps_.service.isScanning.subscribe([this](const auto&) { refresh(); }));
    subscriptions_.push_back(
        deps_.service.hiddenSystemCount.subscribe([this](const auto&) { refresh(); }));
    refresh();
}

StartupAppsView::~StartupAppsView() {
    // Destruction while on screen is a leave too (the settings window replaced its body).
    if (appeared_) {
        markVisited();
    }
}

void StartupAppsView::setSearchQuery(const QString& query) {
    search_->setQuery(query);
    query_ = query;
    refresh();
}

void StartupAppsView::removeAllLeftovers() {
    // Taken once: each removal republishes the list.
    for (const auto& item : deps_.service.leftovers()) {
        deps_.service.remove(item, false);
    }
}

void StartupAppsView::markVisited() {
    deps_.defaults.setDate(kLastSneakyVisitAtKey, deps_.scheduler.wallNow());
}

SearchField* StartupAppsView::searchField() const {
    return search_->isVisibleTo(this) ? search_ : nullptr;
}

ParagraphView* StartupAppsView::footnote() const {
    return footnoteBox_->isVisibleTo(this) ? footnote_ : nullptr;
}

std::vector<StartupAppsCard*> StartupAppsView::cards() const {
    std::vector<StartupAppsCard*> out;
    for (auto* c : cards_) {
        if (c) {
            out.push_back(c);
        }
    }
    return out;
}

void StartupAppsView::showEvent(QShowEvent* event) {
    KitWidget::showEvent(event);
    if (event->spontaneous() || appeared_) {
        return;
    }
    appeared_ = true;
    deps_.service.startScan();
}

void StartupAppsView::hideEvent(QHideEvent* event) {
    KitWidget::hideEvent(event);
    if (event->spontaneous()) {
        return;
    }
    leave();
}

void StartupAppsView::leave() {
    if (!appeared_) {
        return;
    }
    appeared_ = false;
    markVisited();
}

void StartupAppsView::clearLayout() {
    while (column_->count() > 0) {
        delete column_->takeAt(0);
    }
    delete bannerBox_;
    bannerBox_ = nullptr;
    banners_.clear();
    for (auto* h : headers_) {
        delete h;
    }
    headers_.clear();
}

void StartupAppsView::placeSection(StartupSection section, const GroupedItems& groups) {
    auto& card = cards_[indexOf(section)];
    const auto& members = groups.section(section);
    if (members.empty()) {
        if (card) {
            card->setItems({});
        }
        if (card && !card->leavingRows().empty()) {
            // Its last rows were removed: the card stays, without its header, until they have
            // faded and closed up.
            column_->addWidget(card);
            card->show();
            return;
        }
        // A row that leaves its card starts afresh.
        delete card;
        card = nullptr;
        return;
    }
    auto* header =
        new SectionHeader(kit(), sectionTitle(section), showsSortHint(section, groups), this);
    headers_.push_back(header);
    column_->addWidget(header);
    header->show();
    if (card) {
        card->setItems(members);
    } else {
        card = new StartupAppsCard(context_, members, section == StartupSection::flagged, this);
        card->setOnEmptied([this] {
            // In a pass of its own: the card that tells it goes with the redraw.
            kit().clock.scheduler().post([self = QPointer(this)] {
                if (self) {
                    self->refresh();
                }
            });
        });
    }
    column_->addWidget(card);
    card->show();
}

void StartupAppsView::refresh() {
    const auto& items = deps_.service.items.get();
    const bool scanning = deps_.service.isScanning.get();
    const int hidden = deps_.service.hiddenSystemCount.get();

    clearLayout();
    const State state = items.empty() ? (scanning ? State::scanning : State::empty) : State::list;
    const auto groups = state == State::list ? groupedItems(items, query_) : GroupedItems{};
    const bool noMatch = state == State::list && groups.empty();

    // The state view is kept while its state holds, so the spinner does not restart.
    std::optional<ScreenStateView::State> wanted;
    if (state == State::scanning) {
        wanted = ScreenStateView::State::scanning;
    } else if (state == State::empty) {
        wanted = ScreenStateView::State::empty;
    } else if (noMatch) {
        wanted = ScreenStateView::State::noMatch;
    }
    if (stateView_ && (!wanted || stateView_->state() != *wanted)) {
        delete stateView_;
        stateView_ = nullptr;
    }
    if (wanted && !stateView_) {
        stateView_ = new ScreenStateView(kit(), *wanted, this);
    }
    state_ = state;

    search_->setVisible(state == State::list);
    if (state == State::list) {
        column_->addWidget(search_);
        search_->setCounts(static_cast<int>(items.size()),
                           static_cast<int>(deps_.service.leftovers().size()));
    }

    if (state == State::list && !isSearching(query_)) {
        const int leftoverCount = static_cast<int>(deps_.service.leftovers().size());
        const int updaterCount = static_cast<int>(deps_.service.updaters().size());
        if (leftoverCount > 0 || updaterCount > 0) {
            auto* box = bannerBox_ = new QWidget(this);
            auto* stack = new QVBoxLayout(box);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(kBannerSpacing);
            const auto add = [&](BulkBanner::Kind kind, const BannerTexts& t, BannerRole role,
                                 std::function<void()> action) {
                std::vector<BulkBanner::Action> actions{{QUuid::createUuid(), t.actionLabel,
                                                         t.actionAccessibilityLabel, role,
                                                         std::move(action)}};
                auto* banner =
                    new BulkBanner(kit(), kind, t.title, t.subtitle, std::move(actions), box);
                stack->addWidget(banner);
                banners_.push_back(banner);
            };
            if (leftoverCount > 0) {
                add(BulkBanner::Kind::leftover, leftoverBannerTexts(leftoverCount),
                    BannerRole::destructive, [this] { removeAllLeftovers(); });
            }
            if (updaterCount > 0) {
                add(BulkBanner::Kind::updater, updaterBannerTexts(updaterCount),
                    BannerRole::pauseAll, [this] { deps_.service.pauseAllUpdaters(); });
            }
            column_->addWidget(box);
            box->show();
        }
    }

    for (auto section :
         {StartupSection::flagged, StartupSection::leftovers, StartupSection::rest}) {
        placeSection(section, groups);
    }

    if (stateView_) {
        column_->addWidget(stateView_);
        stateView_->show();
    }

    const bool footnoteShown = state == State::list && hidden >= 1;
    footnoteBox_->setVisible(footnoteShown);
    if (footnoteShown) {
        footnote_->setRuns(hiddenSystemFootnoteRuns(hidden));
        column_->addWidget(footnoteBox_);
    }
    column_->addStretch(1);
}

} // namespace velmo::startup
