#include "popover/views/BalancedLines.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstddef>
#include <optional>

namespace velmo::popover {

namespace {

// The text cut at each boundary of `type` (line-break opportunities, sentences); each piece
// keeps the spaces that follow it.
std::vector<QString> pieces(const QString& text, QTextBoundaryFinder::BoundaryType type) {
    std::vector<QString> out;
    QTextBoundaryFinder finder(type, text);
    qsizetype from = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        if (at > from) {
            out.push_back(text.mid(from, at - from));
            from = at;
        }
    }
    return out;
}

QString trimmedEnd(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace()) {
        --n;
    }
    return s.left(n);
}

struct Wrap {
    std::vector<QString> lines;
    std::vector<std::size_t> firstPiece; // of each line
    double widest = 0;
};

// The plain wrap: each line takes pieces while they fit.
Wrap wrap(const std::vector<QString>& parts, double width, const MeasureText& measure) {
    Wrap w;
    QString line;
    w.firstPiece.push_back(0);
    const auto close = [&] {
        const QString done = trimmedEnd(line);
        w.widest = std::max(w.widest, measure(done));
        w.lines.push_back(done);
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (!line.isEmpty() && measure(trimmedEnd(line + part)) > width) {
            close();
            w.firstPiece.push_back(i);
            line = part;
        } else {
            line += part;
        }
    }
    if (!line.isEmpty()) {
        close();
    }
    return w;
}

QString elided(QString s, double width, const MeasureText& measure) {
    static const QString kEllipsis(QChar(0x2026));
    while (!s.isEmpty() && measure(s + kEllipsis) > width) {
        s.chop(1);
        s = trimmedEnd(s);
    }
    return s + kEllipsis;
}

// The lines of the plain wrap made even: the narrowest width, to a hundredth of a pixel, at
// which the pieces still take no more than `count` lines within `width`. None when they cannot.
std::optional<std::vector<QString>> evened(const std::vector<QString>& parts, double width,
                                           std::size_t count, const MeasureText& measure) {
    const Wrap plain = wrap(parts, width, measure);
    if (plain.lines.size() > count || plain.widest > width) {
        return std::nullopt;
    }
    double fits = plain.widest;
    double fails = 0;
    while (fits - fails > 0.01) {
        const double mid = (fits + fails) / 2;
        const Wrap w = wrap(parts, mid, measure);
        if (w.lines.size() <= count && w.widest <= mid) {
            fits = mid;
        } else {
            fails = mid;
        }
    }
    Wrap even = wrap(parts, fits, measure);
    // Widths that do not add up exactly (kerning across a break) could cost a line.
    return even.lines.size() <= count ? even.lines : plain.lines;
}

} // namespace

std::vector<QString> balancedLines(const QString& text, double width, int maxLines,
                                   const MeasureText& measure) {
    const std::vector<QString> parts = pieces(text, QTextBoundaryFinder::Line);
    const Wrap plain = wrap(parts, width, measure);
    const auto count = plain.lines.size();
    const auto most = static_cast<std::size_t>(std::max(1, maxLines));
    if (count > most) {
        const std::size_t last = most - 1;
        std::vector<QString> lines(plain.lines.begin(),
                                   plain.lines.begin() + static_cast<std::ptrdiff_t>(last));
        QString rest;
        for (std::size_t i = plain.firstPiece[last]; i < parts.size(); ++i) {
            rest += parts[i];
        }
        lines.push_back(elided(trimmedEnd(rest), width, measure));
        return lines;
    }
    if (count <= 1) {
        return plain.lines;
    }
    // Whole sentences on their lines read better than a more even pair that splits one.
    if (auto bySentence =
            evened(pieces(text, QTextBoundaryFinder::Sentence), width, count, measure)) {
        return *bySentence;
    }
    return evened(parts, width, count, measure).value_or(plain.lines);
}

} // namespace velmo::popover
