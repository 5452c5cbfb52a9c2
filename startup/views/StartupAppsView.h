#pragma once

#include "design/Kit.h"
#include "runtime/Scheduler.h"
#include "runtime/Subscription.h"
#include "runtime/UserDefaults.h"
#include "startup/StartupItemService.h"
#include "startup/views/ListPlace.h"
#include "startup/views/StartupListing.h"
#include "startup/views/StartupRowContext.h"

#include <array>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace velmo::startup {

class BulkBanner;
class ParagraphView;
class ScreenStateView;
class SearchField;
class SectionHeader;
class StartupAppsCard;

// The Sneaky Apps screen: the service's items filtered by the search text and grouped into
// sections, with the bulk banners over them and the note about the system's own items under
// them. Everything shown is derived afresh from the service's published state; the screen keeps
// only the search text and the cards, so rows keep their state while they stay in their card.
// Each appearance starts a scan; each leave (a tab switch, the window closing, but not a
// minimise) stores the visit date the next scan reads to mark new items.
//
// A list the pointer is on never moves under it: while the pointer is over the screen in the
// active window, every row and banner keeps its place (an acted-on row shows its new state where
// it stands, one that went leaves its room empty, new ones wait), and the sections regroup once
// the pointer has left or the window lost the focus. A search regroups at once: the keys ask for
// a new list. A regroup scrolls nothing: what stood at the top of the view stands there after it,
// and the focus stays with its entry.
class StartupAppsView final : public design::KitWidget {
public:
    struct Dependencies {
        design::Kit& kit;
        StartupItemService& service;
        runtime::UserDefaults& defaults;
        // Its wall clock dates the visit.
        runtime::Scheduler& scheduler;
        ConfirmationPresenter& confirmations;
        AppIconCache& icons;
    };

    enum class State { scanning, empty, list };

    explicit StartupAppsView(Dependencies deps, QWidget* parent = nullptr);
    ~StartupAppsView() override;

    State state() const { return state_; }
    QString searchQuery() const { return query_; }
    void setSearchQuery(const QString& query);

    // Removes every current leftover, in the service's order, without undo.
    void removeAllLeftovers();
    // Stores now as the date of the last visit.
    void markVisited();

    // What is on screen now, for tests and accessibility clients.
    SearchField* searchField() const;
    std::vector<BulkBanner*> banners() const { return banners_; }
    std::vector<SectionHeader*> sectionHeaders() const;
    std::vector<StartupAppsCard*> cards() const;
    ScreenStateView* stateView() const { return stateView_; }
    ParagraphView* footnote() const;
    // Whether the list holds still under the pointer.
    bool holdsStill() const { return held_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Regroups, or changes the rows in place while the list holds still.
    void refresh();
    // Lets the cards go and rebuilds the sections, the user's place kept (see ListPlace).
    void regroup();
    void rebuild();
    // What the user's place is told by: each names the same thing before and after a regroup.
    std::vector<ListPlace::Landmark> landmarks() const;
    void refreshInPlace();
    void placeStateView(bool noMatch);
    void placeBanners();
    // The section's header and card, the card holding a row for each member and showing those
    // that match; or a card whose last rows are still leaving.
    void placeSection(StartupSection section, const std::vector<StartupItem>& members,
                      const QueryMatcher& matches, bool sortHint);
    void clearLayout();
    void leave();
    bool pointerOnList() const;
    void updateHold();
    void setHeld(bool held);

    Dependencies deps_;
    StartupRowContext context_;
    QVBoxLayout* column_;
    QString query_;
    State state_ = State::empty;
    bool appeared_ = false;
    bool pointerOn_ = false;
    bool pointerOnSearch_ = false;
    bool held_ = false;

    SearchField* search_ = nullptr;
    QWidget* footnoteBox_ = nullptr;
    ParagraphView* footnote_ = nullptr;
    ScreenStateView* stateView_ = nullptr;
    // By section: the cards kept while their section has items, the headers for good.
    std::array<StartupAppsCard*, 3> cards_{};
    std::array<SectionHeader*, 3> headers_{};
    QWidget* bannerBox_ = nullptr;
    std::vector<BulkBanner*> banners_;
    ListPlace place_;
    std::vector<runtime::Subscription> subscriptions_;
};

} // namespace velmo::startup
