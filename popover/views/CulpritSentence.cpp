/*
 * Builds the culprit sentence from flowing pieces: plain text runs and clickable app-name chips.
 * segments() turns the names into the sentence's parts. rebuild() replaces the child widgets in
 * the flowing layout with new pieces whenever the names change. The layout answers for size and
 * height-for-width, and its margins are the chips' bleed. A tap on a chip hands that chip's name
 * entry to the tap handler.
 */
#include "popover/views/CulpritSentence.h"

#include "popover/views/AppNameChip.h"
#include "popover/views/FlowingText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace velmo::popover {

using design::Color;

namespace {

// A plain run of the sentence: regular text in the run colour, exactly as wide as it advances.
class SentenceRun final : public design::KitWidget {
public:
    SentenceRun(design::Kit& kit, QString text, QWidget* parent)
        : KitWidget(kit, parent), text_(std::move(text)) {
        // A run's width is its text's advance, so runs and chips sit side by side with only the
        // layout's spacing between them.
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override {
        const QFontMetricsF fm(font());
        return {static_cast<int>(std::ceil(fm.horizontalAdvance(text_))),
                static_cast<int>(std::ceil(fm.height()))};
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        const Color c = isDark() ? Color::white(0.66) : design::VelmoTheme::inkSecondary;
        p.setPen(c.toQColor());
        p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text_);
    }

private:
    QFont font() const { return geist(11, design::Weight::regular); }

    QString text_;
};

} // namespace

CulpritSentence::CulpritSentence(design::Kit& kit, std::function<void(const CulpritName&)> onTap,
                                 QWidget* parent)
    : KitWidget(kit, parent), onTap_(std::move(onTap)),
      flow_(new FlowingTextLayout(kSpacing, kLineSpacing, this)) {
    // Margins equal to the bleed give the chips at the sentence's edges room to paint their tint
    // and hover growth.
    flow_->setContentsMargins(bleed());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The pieces wrap onto more lines as the widget narrows, so its height depends on its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

std::vector<CulpritSentence::Segment> CulpritSentence::segments(const CulpritNames& names) {
    using Kind = Segment::Kind;
    std::vector<Segment> out;
    const QString tail =
        QStringLiteral(" ") + names.verb + QStringLiteral(" using the most right now.");
    // Only the first two names are used and any more are ignored; two names with "are" give: name,
    // " and ", name, " are using the most right now."
    for (std::size_t i = 0; i < names.names.size() && i < 2; ++i) {
        if (i == 1) {
            out.push_back({Kind::text, QStringLiteral(" and "), 0});
        }
        out.push_back({Kind::app, names.names[i].name, i});
    }
    // No names give no segments, so the sentence then draws nothing and its accessible name is
    // empty.
    if (!out.empty()) {
        out.push_back({Kind::text, tail, 0});
    }
    return out;
}

void CulpritSentence::setNames(const CulpritNames& names) {
    // Unchanged names leave the existing pieces in place, so nothing is deleted or rebuilt.
    if (names == names_) {
        return;
    }
    names_ = names;
    rebuild();
}

void CulpritSentence::rebuild() {
    for (design::KitWidget* piece : pieces_) {
        flow_->removeWidget(piece);
        piece->hide();
        // New names may come from the very chip tap being handled.
        piece->deleteLater();
    }
    pieces_.clear();
    for (const Segment& s : segments(names_)) {
        design::KitWidget* piece = nullptr;
        if (s.kind == Segment::Kind::app) {
            // Copied by value, so the tap lambda keeps its own entry after names_ changes.
            const CulpritName culprit = names_.names[s.culprit];
            piece = new AppNameChip(
                kit(), culprit,
                [this, culprit] {
                    if (onTap_) {
                        onTap_(culprit);
                    }
                },
                this);
        } else {
            piece = new SentenceRun(kit(), s.text, this);
        }
        flow_->addWidget(piece);
        pieces_.push_back(piece);
        piece->show();
    }
    // Chips paint over their neighbours' edges (their tint reaches past the text).
    for (AppNameChip* chip : chips()) {
        chip->raise();
    }
    updateGeometry();
    // Assistive technology rereads accessibleName(), which is built from the same segments as the
    // pieces.
    notifyAccessibleChange(QAccessible::NameChanged);
}

std::vector<AppNameChip*> CulpritSentence::chips() const {
    std::vector<AppNameChip*> out;
    for (design::KitWidget* piece : pieces_) {
        // Only AppNameChip pieces count; SentenceRun pieces are skipped.
        if (auto* chip = dynamic_cast<AppNameChip*>(piece)) {
            out.push_back(chip);
        }
    }
    return out;
}

QMargins CulpritSentence::bleed() const {
    // Vertically, the chips' own room (the tint's 2 points, grown by the hover scale).
    return {kOverflow, 4, kOverflow, 4};
}

QSize CulpritSentence::sizeHint() const {
    return flow_->sizeHint(); // the layout's margins are the bleed
}

int CulpritSentence::heightForWidth(int width) const {
    return flow_->heightForWidth(width);
}

QString CulpritSentence::accessibleName() const {
    QString text;
    for (const Segment& s : segments(names_)) {
        text += s.text;
    }
    return text;
}

} // namespace velmo::popover
