#pragma once

#include <QString>
#include <QUuid>
#include <functional>

class QWidget;

namespace velmo::startup {

// A request that waits for the user's yes: what to ask, and what to run on confirmation.
struct RowConfirmation {
    QUuid id = QUuid::createUuid();
    QString title;
    QString message;
    QString actionLabel;
    std::function<void()> action;
};

// Asks the user to confirm a row's request. Tests answer it themselves.
class ConfirmationPresenter {
public:
    virtual ~ConfirmationPresenter() = default;
    // Shows the question over `owner` (which it must not outlive) and later calls `answer` once:
    // true when the user confirmed, false for Cancel or any other dismissal.
    virtual void present(QWidget& owner, const RowConfirmation& confirmation,
                         std::function<void(bool)> answer) = 0;
};

// The desktop's form: a window-modal message box opened without blocking, the destructive
// button first, then Cancel, which Escape and Return choose.
class MessageBoxConfirmationPresenter final : public ConfirmationPresenter {
public:
    void present(QWidget& owner, const RowConfirmation& confirmation,
                 std::function<void(bool)> answer) override;
};

} // namespace velmo::startup
