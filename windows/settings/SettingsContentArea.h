#pragma once

#include "design/Kit.h"
#include "design/PresenceFade.h"
#include "runtime/CancelToken.h"
#include "windows/settings/SettingsToastStack.h"

#include <QScrollArea>
#include <memory>
#include <optional>
#include <vector>

namespace velmo::windows {

// What the scroll area holds: the selected tab's body, padded, at the area's full width. A new
// body replaces the old one rather than updating it: the old one fades out as it drops a little,
// the new one fades in as it rises into place.
class SettingsBodyStack final : public QWidget {
public:
    static constexpr int kPadH = 28;
    static constexpr int kPadTop = 10;
    static constexpr int kPadBottom = 26;
    static constexpr double kDrop = 4;

    SettingsBodyStack(design::AnimationClock& clock, QWidget* parent = nullptr);
    ~SettingsBodyStack() override;

    void replace(std::unique_ptr<QWidget> body, std::optional<design::Animation> animation);
    QWidget* current() const { return bodies_.empty() ? nullptr : bodies_.back().view; }
    // Bodies still on screen, the leaving ones first.
    std::size_t bodyCount() const { return bodies_.size(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Body {
        QWidget* view;
        std::unique_ptr<design::PresenceFade> fade;
    };
    int bodyHeight(const QWidget& body, int width) const;
    void place(QWidget& view, const design::PresenceFade& fade) const;
    void purge();

    design::AnimationClock* clock_;
    std::vector<Body> bodies_; // the current one last
    runtime::Lifetime lifetime_;
};

// The area under the header: a vertical scroll area without indicators holding the tab's body,
// and over its top the Sneaky Apps tab's toasts.
class SettingsContentArea final : public QWidget {
public:
    SettingsContentArea(design::Kit& kit, std::vector<ToastFeed> toasts, QWidget* parent = nullptr);
    ~SettingsContentArea() override;

    void showBody(std::unique_ptr<QWidget> body, std::optional<design::Animation> animation);
    QWidget* body() const { return stack_->current(); }
    SettingsBodyStack& bodies() const { return *stack_; }
    QScrollArea& scrollArea() const { return *scroll_; }
    SettingsToastStack& toasts() { return toasts_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QScrollArea* scroll_;
    SettingsBodyStack* stack_;
    SettingsToastStack toasts_;
};

} // namespace velmo::windows
