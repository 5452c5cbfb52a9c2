#include "startup/views/StartupAppsView.h"

#include "startup/views/BulkBanner.h"
#include "startup/views/Paragraph.h"
#include "startup/views/SearchField.h"
#include "startup/views/StartupAppsCard.h"
#include "startup/views/StartupScreenPieces.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>
#include <optional>
#include <string>

namespace velmo::startup {

namespace {

constexpr int kColumnSpacing = 18;
constexpr int kBannerSpacing = 10;
constexpr double kSpentBannerOpacity = 0.4;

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
      column_(new QVBoxLayout(this)), place_(*this, [this] { return landmarks(); }) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(kColumnSpacing);

    search_ = new SearchField(kit(), this);
    search_->installEventFilter(this);
    search_->setOnQueryChanged([this](const QString& q) {
        query_ = q;
        regroup();
    });
    search_->hide();

    for (auto section :
         {StartupSection::flagged, StartupSection::leftovers, StartupSection::rest}) {
        auto* header = new SectionHeader(kit(), sectionTitle(section), false, this);
        header->hide();
        headers_[indexOf(section)] = header;
    }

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
    regroup();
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
        if (c && c->isVisibleTo(this)) {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<SectionHeader*> StartupAppsView::sectionHeaders() const {
    std::vector<SectionHeader*> out;
    for (auto* h : headers_) {
        if (h->isVisibleTo(this)) {
            out.push_back(h);
        }
    }
    return out;
}

// ---- holding still under the pointer

bool StartupAppsView::event(QEvent* event) {
    const bool handled = KitWidget::event(event);
    // Losing the focus lets go as leaving does. Gaining it does not decide the hold: a window
    // given the focus while the popover still rolled up is never counted active by Qt, yet the
    // hand on its list is as real as anywhere.
    if (event->type() == QEvent::WindowDeactivate) {
        pointerOn_ = false;
        pointerOnSearch_ = false;
        updateHold();
    } else if (event->type() == QEvent::WindowActivate) {
        pointerOn_ = underMouse();
        updateHold();
    }
    return handled;
}

bool StartupAppsView::eventFilter(QObject* watched, QEvent* event) {
    // The search field sits above the list: a hand there is not on the rows, and what it types
    // regroups them anyway, so the rows a removal left as gaps close up.
    if (watched == search_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        pointerOnSearch_ = event->type() == QEvent::Enter;
        updateHold();
    }
    return KitWidget::eventFilter(watched, event);
}

bool StartupAppsView::focusNextPrevChild(bool next) {
    return place_.takeFocusOff() || KitWidget::focusNextPrevChild(next);
}

void StartupAppsView::enterEvent(QEnterEvent* event) {
    KitWidget::enterEvent(event);
    pointerOn_ = true;
    updateHold();
}

void StartupAppsView::leaveEvent(QEvent* event) {
    KitWidget::leaveEvent(event);
    pointerOn_ = false;
    updateHold();
}

bool StartupAppsView::pointerOnList() const {
    return pointerOn_ && !pointerOnSearch_ && isVisible();
}

void StartupAppsView::updateHold() {
    if (pointerOnList() || !held_) {
        setHeld(pointerOnList());
        return;
    }
    // Let go in a pass of its own: the event that tells it (a Leave, handed to each widget the
    // pointer left in turn) is still on its way to widgets the regrouping takes away.
    kit().clock.scheduler().post([self = QPointer(this)] {
        if (self && !self->pointerOnList()) {
            self->setHeld(false);
        }
    });
}

void StartupAppsView::setHeld(bool held) {
    if (held == held_) {
        return;
    }
    held_ = held;
    if (!held) {
        regroup();
        return;
    }
    for (auto* card : cards_) {
        if (card) {
            card->setHeld(true);
        }
    }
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
    pointerOn_ = false;
    updateHold();
    place_.release();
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
}

void StartupAppsView::placeSection(StartupSection section, const std::vector<StartupItem>& members,
                                   const QueryMatcher& matches, bool sortHint) {
    auto& card = cards_[indexOf(section)];
    SectionHeader* header = headers_[indexOf(section)];
    if (members.empty()) {
        header->hide();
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
    if (!card) {
        card = new StartupAppsCard(context_, {}, section == StartupSection::flagged, this);
        card->setHeld(held_);
        card->setOnEmptied([this] {
            // In a pass of its own: the card that tells it goes with the redraw.
            kit().clock.scheduler().post([self = QPointer(this)] {
                if (self) {
                    self->refresh();
                }
            });
        });
    }
    // The rows the search leaves out stay in the card, hidden.
    card->setItems(members, matches);
    const bool listed = !card->rows().empty();
    if (listed) {
        header->setShowsSortHint(sortHint);
        column_->addWidget(header);
    }
    header->setVisible(listed);
    if (listed || !card->leavingRows().empty()) {
        column_->addWidget(card);
        card->show();
    } else {
        card->hide();
    }
}

void StartupAppsView::placeBanners() {
    const int leftoverCount = static_cast<int>(deps_.service.leftovers().size());
    const int updaterCount = static_cast<int>(deps_.service.updaters().size());
    if (leftoverCount == 0 && updaterCount == 0) {
        return;
    }
    auto* box = bannerBox_ = new QWidget(this);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kBannerSpacing);
    const auto add = [&](BulkBanner::Kind kind, const BannerTexts& t, BannerRole role,
                         std::function<void()> action) {
        std::vector<BulkBanner::Action> actions{{QUuid::createUuid(), t.actionLabel,
                                                 t.actionAccessibilityLabel, role,
                                                 std::move(action)}};
        auto* banner = new BulkBanner(kit(), kind, t.title, t.subtitle, std::move(actions), box);
        stack->addWidget(banner);
        banners_.push_back(banner);
    };
    if (leftoverCount > 0) {
        add(BulkBanner::Kind::leftover, leftoverBannerTexts(leftoverCount), BannerRole::destructive,
            [this] { removeAllLeftovers(); });
    }
    if (updaterCount > 0) {
        add(BulkBanner::Kind::updater, updaterBannerTexts(updaterCount), BannerRole::pauseAll,
            [this] { deps_.service.pauseAllUpdaters(); });
    }
    column_->addWidget(box);
    box->show();
}

void StartupAppsView::placeStateView(bool noMatch) {
    // The state view is kept while its state holds, so the spinner does not restart.
    std::optional<ScreenStateView::State> wanted;
    if (state_ == State::scanning) {
        wanted = ScreenStateView::State::scanning;
    } else if (state_ == State::empty) {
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
    if (stateView_) {
        column_->addWidget(stateView_);
        stateView_->show();
    }
}

void StartupAppsView::refresh() {
    // A list on screen holds still under the pointer; the first list, in place of the scan's
    // spinner, shows at once.
    if (held_ && state_ == State::list) {
        refreshInPlace();
    } else {
        regroup();
    }
}

void StartupAppsView::refreshInPlace() {
    const auto& items = deps_.service.items.get();
    const int leftoverCount = static_cast<int>(deps_.service.leftovers().size());
    search_->setCounts(static_cast<int>(items.size()), leftoverCount);
    for (auto* card : cards_) {
        if (card) {
            card->updateInPlace(items);
        }
    }
    // A banner with nothing left to act on stays in its place, faded and deaf, until the list
    // lets go.
    const int updaterCount = static_cast<int>(deps_.service.updaters().size());
    for (auto* banner : banners_) {
        const bool acts =
            (banner->kind() == BulkBanner::Kind::leftover ? leftoverCount : updaterCount) > 0;
        if (!acts && banner->isEnabled()) {
            banner->setEnabled(false);
            auto* fade = new QGraphicsOpacityEffect(banner);
            fade->setOpacity(kSpentBannerOpacity);
            banner->setGraphicsEffect(fade);
        }
    }
    // Under everything else, the note moves nothing.
    if (const int hidden = deps_.service.hiddenSystemCount.get(); footnote() && hidden >= 1) {
        footnote_->setRuns(hiddenSystemFootnoteRuns(hidden));
    }
}

std::vector<ListPlace::Landmark> StartupAppsView::landmarks() const {
    std::vector<ListPlace::Landmark> out{{"search", search_}};
    for (auto* banner : banners_) {
        out.push_back({"banner " + std::to_string(static_cast<int>(banner->kind())), banner,
                       banner->buttons().empty() ? nullptr : banner->buttons().front()});
    }
    for (std::size_t s = 0; s < cards_.size(); ++s) {
        out.push_back({"header " + std::to_string(s), headers_[s]});
        if (!cards_[s]) {
            continue;
        }
        auto rows = cards_[s]->rows();
        const auto leaving = cards_[s]->leavingRows();
        rows.insert(rows.end(), leaving.begin(), leaving.end());
        for (auto* row : rows) {
            out.push_back({"row " + row->item().id, row, &row->primaryButton()});
        }
    }
    return out;
}

void StartupAppsView::regroup() {
    // Noted before the cards let go: a row that has left then closes up and hides.
    place_.note(search_);
    for (auto* card : cards_) {
        if (card) {
            card->setHeld(held_);
        }
    }
    rebuild();
    place_.restore();
}

void StartupAppsView::rebuild() {
    const auto& items = deps_.service.items.get();
    const bool scanning = deps_.service.isScanning.get();
    const int hidden = deps_.service.hiddenSystemCount.get();

    clearLayout();
    state_ = items.empty() ? (scanning ? State::scanning : State::empty) : State::list;
    const bool list = state_ == State::list;

    search_->setVisible(list);
    if (list) {
        column_->addWidget(search_);
        search_->setCounts(static_cast<int>(items.size()),
                           static_cast<int>(deps_.service.leftovers().size()));
    }
    if (list && !isSearching(query_)) {
        placeBanners();
    }

    // Every item has a row in its section's card; the search only shows or hides them.
    const auto all = groupedItems(items, QString());
    const auto shown = groupedItems(items, query_);
    const QueryMatcher matches(query_);
    for (auto section :
         {StartupSection::flagged, StartupSection::leftovers, StartupSection::rest}) {
        placeSection(section, all.section(section), matches, showsSortHint(section, shown));
    }
    placeStateView(list && shown.empty());

    const bool footnoteShown = list && hidden >= 1;
    footnoteBox_->setVisible(footnoteShown);
    if (footnoteShown) {
        footnote_->setRuns(hiddenSystemFootnoteRuns(hidden));
        column_->addWidget(footnoteBox_);
    }
    column_->addStretch(1);
}

} // namespace velmo::startup
