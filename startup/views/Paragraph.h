#pragma once

#include "design/Kit.h"

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <array>
#include <memory>
#include <vector>

namespace velmo::startup {

// One stretch of a paragraph in its own font and colour.
struct TextRun {
    QString text;
    QFont font;
    design::Color color;
};

// Runs that wrap together as one paragraph, at word boundaries (anywhere inside a word too long
// for a line), with extra room between lines. The layout for the last width asked is kept.
class Paragraph {
public:
    explicit Paragraph(std::vector<TextRun> runs, double lineSpacing = 0,
                       Qt::Alignment alignment = Qt::AlignLeft);

    const QString& text() const { return text_; }
    double height(double width) const;
    int lineCount(double width) const;
    // The width of the text on one line.
    double naturalWidth() const;
    // The first line's baseline below the paragraph's top.
    double firstBaseline() const;
    // Draws the paragraph wrapped at rect's width from its top left corner.
    void draw(QPainter& p, const QRectF& rect) const;

private:
    QTextLayout& layoutFor(double width) const;

    std::vector<TextRun> runs_;
    QString text_;
    double lineSpacing_;
    Qt::Alignment alignment_;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable double layoutWidth_ = -1;
    mutable double layoutHeight_ = 0;
    mutable double naturalWidth_ = -1;
    // The heights at the two widths last asked: a layout asks at a view's width and at its size
    // hint's in turn, and each new width lays the text out again.
    struct Height {
        double width = -1;
        double height = 0;
    };
    mutable std::array<Height, 2> heights_{};
};

// One run's face and its colour in each look.
struct RunStyle {
    QString text;
    design::FaceSize face;
    design::Color dark;
    design::Color light;
};

// A paragraph on screen, read by accessibility clients as one static text. Wraps to its width
// (its height follows), or keeps to one line at its natural width when `wraps` is false.
class ParagraphView final : public design::KitWidget {
public:
    ParagraphView(design::Kit& kit, std::vector<RunStyle> runs, double lineSpacing = 0,
                  bool wraps = true, QWidget* parent = nullptr);

    void setRuns(std::vector<RunStyle> runs);
    const Paragraph& paragraph() const;
    // Lines centred instead of leading-aligned.
    void setCentred(bool centred);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wraps_; }
    int heightForWidth(int width) const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return paragraph().text(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void lookChanged() override;

private:
    std::vector<RunStyle> runs_;
    double lineSpacing_;
    bool wraps_;
    bool centred_ = false;
    mutable std::unique_ptr<Paragraph> paragraph_;
};

} // namespace velmo::startup
