#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAbstractScrollArea;
class QScrollBar;
class QWidget;

namespace velmo::startup {

// Where the user is in a list that rebuilds its widgets: the focused control and what stands in
// the view of the scroll area around it. Noted before the list regroups and given back after, so
// the regroup scrolls nothing.
//
// Two things would scroll otherwise. A focused widget that hides or turns deaf hands the focus
// down the chain, and the scroll area scrolls the next holder into view, wherever it stands (a
// widget the regroup has just made is not laid out yet): while the list regroups, the focus comes
// off such a widget instead, and after it goes to the entry's control in its new place (Qt's
// setFocus scrolls nothing). And whatever leaves or grows above the view moves what is in it: the
// first landmark that was in view and is still there after the regroup is held where it stood,
// through the layout passes the regroup sets off and the rows that close up after it, until the
// user scrolls.
class ListPlace final : public QObject {
public:
    // Something in the list that is still the same thing after a regroup, whatever widget then
    // shows it: the search field, a banner of a kind, a section's header, an entry's row.
    struct Landmark {
        std::string key;
        QWidget* widget;
        // Where the focus goes when the focused control went with the old widget.
        QWidget* focusTarget = nullptr;
    };
    using Landmarks = std::function<std::vector<Landmark>()>;

    // `list` is the widget inside the scroll area; `landmarks` lists its landmarks as shown now.
    ListPlace(QWidget& list, Landmarks landmarks);
    ~ListPlace() override;

    // Before a regroup: notes what is in view and where the focus is in the list (unless in
    // `keepFocusIn`, which the regroup keeps in place).
    void note(const QWidget* keepFocusIn);
    // During it, when Qt asks the list to hand the focus on (its holder hides or turns deaf):
    // takes the focus off instead. False outside a regroup: the focus moves on as ever (Tab).
    bool takeFocusOff();
    // After it: gives the focus back and holds what was in view where it stood.
    void restore();
    // The user moved on (the list hid): nothing is held any more.
    void release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Spot {
        std::string key;
        int y;
    };
    QAbstractScrollArea* scrollArea() const;
    void noteView(const std::vector<Landmark>& now);
    void noteFocus(const std::vector<Landmark>& now, const QWidget* keepFocusIn);
    int yInView(const QWidget& w) const;
    void restoreFocus(const std::vector<Landmark>& now);
    void holdAnchor(const std::vector<Landmark>& now);
    void watch(QScrollBar* bar);
    void keep();

    QWidget* list_;
    Landmarks landmarks_;
    // Noted before the regroup.
    std::vector<Spot> inView_;
    bool hadFocus_ = false;
    QPointer<QWidget> focus_;
    std::string focusKey_;
    // Held after it: the widget, where it stood in the view, and the widgets whose moves move it.
    QPointer<QWidget> anchor_;
    int anchorY_ = 0;
    std::vector<QPointer<QWidget>> watched_;
    QPointer<QScrollBar> bar_;
    std::vector<QMetaObject::Connection> barConnections_;
    bool regrouping_ = false;
    bool scrolling_ = false;
};

} // namespace velmo::startup
