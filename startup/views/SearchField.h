#pragma once

#include "design/Kit.h"
#include "startup/views/Paragraph.h"

#include <functional>

class QLineEdit;

namespace velmo::startup {

// The search box of the startup-apps screen with the item counts beside it. The owner keeps the
// query: it hears each edit and passes the counts in; the field only draws and edits. Return
// does nothing.
class SearchField final : public design::KitWidget {
public:
    explicit SearchField(design::Kit& kit, QWidget* parent = nullptr);

    QString query() const;
    // Sets the text without calling back.
    void setQuery(const QString& query);
    void setOnQueryChanged(std::function<void(const QString&)> fn) {
        onQueryChanged_ = std::move(fn);
    }
    // Both counts are of all items, whatever the search.
    void setCounts(int totalCount, int leftoverCount);
    QString countText() const;

    QLineEdit& editor() const { return *editor_; }
    bool focused() const;
    design::Color borderColor() const;
    double borderWidth() const { return focused() ? 1.0 : 0.5; }
    QRectF fieldRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr double kRadius = 9;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { layoutChildren(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void lookChanged() override;

private:
    void applyLook();
    void layoutChildren();
    double boxHeight() const;

    QLineEdit* editor_;
    ParagraphView* count_;
    std::function<void(const QString&)> onQueryChanged_;
    bool settingQuery_ = false;
    int totalCount_ = 0;
    int leftoverCount_ = 0;
};

} // namespace velmo::startup
