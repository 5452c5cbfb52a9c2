/*
 * Lays out and draws multi-run paragraphs. Paragraph joins its runs into one string, and layoutFor
 * builds a QTextLayout over it with one format range per run, kept for the last width asked.
 * height adds a two-entry cache so that alternating widths are not laid out each time.
 * ParagraphView builds its Paragraph lazily from style runs, resolving fonts at the widget's DPI
 * and colours for the current look. It drops the Paragraph whenever the runs, the alignment or the
 * look change.
 */
#include "startup/views/Paragraph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>
#include <cmath>

namespace velmo::startup {

Paragraph::Paragraph(std::vector<TextRun> runs, double lineSpacing, Qt::Alignment alignment)
    : runs_(std::move(runs)), lineSpacing_(lineSpacing), alignment_(alignment) {
    for (const auto& run : runs_) {
        // The joined text follows the run order, which the format ranges in layoutFor rely on for
        // their offsets.
        text_ += run.text;
    }
}

QTextLayout& Paragraph::layoutFor(double width) const {
    // A cached layout is used only for exactly the same width; any other width replaces it.
    if (layout_ && layoutWidth_ == width) {
        return *layout_;
    }
    // With no runs, the layout falls back to a default QFont over an empty string.
    layout_ = std::make_unique<QTextLayout>(text_, runs_.empty() ? QFont() : runs_.front().font);
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const auto& run : runs_) {
        QTextCharFormat format;
        format.setFont(run.font);
        format.setForeground(run.color.toQColor());
        // Ranges are in QString units and follow one another: runs "Hi " and "there" give {0, 3}
        // and {3, 5}.
        formats.append({start, static_cast<int>(run.text.size()), format});
        start += static_cast<int>(run.text.size());
    }
    layout_->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment_);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    double y = 0;
    layout_->beginLayout();
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        // Widths below 1 are raised to 1, so a zero or negative width still lays out, one narrow
        // line after another.
        line.setLineWidth(std::max(1.0, width));
        if (y > 0) {
            // Spacing goes only between lines: two 14-unit lines with spacing 4 give a height of
            // 32.
            y += lineSpacing_;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout_->endLayout();
    layoutWidth_ = width;
    layoutHeight_ = y;
    return *layout_;
}

double Paragraph::height(double width) const {
    for (const auto& known : heights_) {
        if (known.width == width) {
            return known.height;
        }
    }
    layoutFor(width);
    // The older entry is pushed out and the newest takes slot 0, so the two last distinct widths
    // stay known.
    heights_[1] = heights_[0];
    heights_[0] = {width, layoutHeight_};
    return layoutHeight_;
}

int Paragraph::lineCount(double width) const {
    return layoutFor(width).lineCount();
}

double Paragraph::naturalWidth() const {
    if (naturalWidth_ < 0) {
        // Laid out without a limit the text stays on one line (unless it holds a line break).
        const QTextLayout& layout = layoutFor(1e6);
        naturalWidth_ = 0;
        for (int i = 0; i < layout.lineCount(); ++i) {
            naturalWidth_ = std::max(naturalWidth_, layout.lineAt(i).naturalTextWidth());
        }
    }
    return naturalWidth_;
}

double Paragraph::firstBaseline() const {
    // Reuses the last width laid out, or the one-line width if there has been none, so asking does
    // not force a fresh layout.
    const QTextLayout& layout = layoutFor(layoutWidth_ < 0 ? 1e6 : layoutWidth_);
    if (layout.lineCount() == 0) {
        return runs_.empty() ? 0 : QFontMetricsF(runs_.front().font).ascent();
    }
    return layout.lineAt(0).ascent();
}

void Paragraph::draw(QPainter& p, const QRectF& rect) const {
    layoutFor(rect.width()).draw(&p, rect.topLeft());
}

// ---- ParagraphView

ParagraphView::ParagraphView(design::Kit& kit, std::vector<RunStyle> runs, double lineSpacing,
                             bool wraps, QWidget* parent)
    : KitWidget(kit, parent), runs_(std::move(runs)), lineSpacing_(lineSpacing), wraps_(wraps) {
    // A wrapping view takes its preferred width and asks height-for-width; a one-line view is
    // fixed in both directions.
    QSizePolicy policy(wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
}

void ParagraphView::setRuns(std::vector<RunStyle> runs) {
    runs_ = std::move(runs);
    paragraph_.reset();
    // The size changes with the text, so the layout is told as well as the paint.
    updateGeometry();
    update();
}

void ParagraphView::setCentred(bool centred) {
    centred_ = centred;
    paragraph_.reset();
    update();
}

const Paragraph& ParagraphView::paragraph() const {
    if (!paragraph_) {
        std::vector<TextRun> runs;
        for (const auto& r : runs_) {
            runs.push_back(
                {r.text, kit().fonts.font(r.face, logicalDpiY()), isDark() ? r.dark : r.light});
        }
        paragraph_ = std::make_unique<Paragraph>(std::move(runs), lineSpacing_,
                                                 centred_ ? Qt::AlignHCenter : Qt::AlignLeft);
    }
    return *paragraph_;
}

void ParagraphView::lookChanged() {
    // Colours are baked into the paragraph when it is built, so a look change must rebuild it.
    paragraph_.reset();
    update();
}

QSize ParagraphView::sizeHint() const {
    const double w = paragraph().naturalWidth();
    // Rounded up plus one: a natural width of 80.3 gives 82, and the height is then measured at
    // that width, where the text stays on one line.
    const int width = static_cast<int>(std::ceil(w)) + 1;
    return {width, static_cast<int>(std::ceil(paragraph().height(width)))};
}

QSize ParagraphView::minimumSizeHint() const {
    if (!wraps_) {
        return sizeHint();
    }
    // A wrapping view may shrink to 16 units wide and to the depth of its first baseline.
    return {16, static_cast<int>(std::ceil(paragraph().firstBaseline()))};
}

int ParagraphView::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(paragraph().height(width)));
}

void ParagraphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paragraph().draw(p, QRectF(rect()));
}

} // namespace velmo::startup
