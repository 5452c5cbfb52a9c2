#pragma once

#include <QLayout>
#include <QList>

namespace velmo::windows {

// Stacks views top to bottom at the column's full width. The spacing is measured between the
// views' frames: a card's room for its shadows (its bleed) reaches into the gaps and the margins
// instead of widening them.
class SettingsColumnLayout final : public QLayout {
public:
    SettingsColumnLayout(QWidget* parent, int spacing);
    ~SettingsColumnLayout() override;
    SettingsColumnLayout(const SettingsColumnLayout&) = delete;
    SettingsColumnLayout& operator=(const SettingsColumnLayout&) = delete;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (only measures unless `apply`); returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
};

} // namespace velmo::windows
