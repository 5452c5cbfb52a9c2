#pragma once

#include "design/IconTile.h"
#include "design/Kit.h"

#include <optional>
#include <string>

namespace velmo::design {

// The layout every settings row shares: an icon tile, the label with an optional description
// under it, flexible space and a trailing control. The control is either a child view placed by
// the row or drawn by the row itself (paintedControlSize / paintControl).
class RowLayout : public KitWidget {
public:
    RowLayout(Kit& kit, std::string icon, IconTileKind kind, QString label,
              std::optional<QString> description, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    const std::optional<QString>& description() const { return description_; }

    static constexpr double kTileSize = 28;
    static constexpr double kPadH = 14;
    static constexpr double kPadV = 11;
    static constexpr double kSpacing = 12;
    static constexpr double kMinFlex = 8;
    static constexpr int kMaxDescriptionLines = 3;

    QRectF tileRect() const;
    QRectF textRect() const;
    QRectF controlRect() const;
    // The description's lines as laid out at the row's width (for tests and height).
    int descriptionLineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // A child control laid out at the trailing edge; the row does not own more than one.
    void setControl(KitWidget* control);
    KitWidget* control() const { return control_; }
    virtual QSizeF paintedControlSize() const { return {}; }
    virtual void paintControl(QPainter&, const QRectF&) {}
    // Fill behind the whole row (hover highlights).
    virtual Color background() const { return Color::clear(); }
    // Drawn last, over the row (focus ring).
    void paintFocusRing(QPainter& p) const;

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void lookChanged() override;

private:
    QSizeF controlSize() const;
    double textWidthFor(double width) const;
    double textHeightFor(double textWidth, int* lines = nullptr) const;
    void layoutControl();

    std::string icon_;
    IconTileKind kind_;
    QString label_;
    std::optional<QString> description_;
    KitWidget* control_ = nullptr;
};

} // namespace velmo::design
