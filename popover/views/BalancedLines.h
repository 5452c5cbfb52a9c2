#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace velmo::popover {

// How wide a run of text is drawn.
using MeasureText = std::function<double(const QString&)>;

// Breaks `text` at its line-break opportunities into lines no wider than `width`, as few as a
// plain wrap needs, with the lines made as even as that count allows: the widest line is as
// narrow as it can be. A short last line left alone under a long one ("it." under a sentence)
// reads as a mistake in a centred headline. Where the text's sentences fit that many lines
// whole, it breaks only between sentences (evened the same way). Lines carry no spaces at their
// ends.
//
// A word wider than `width` keeps a line of its own and overflows it. When the text needs more
// than `maxLines` lines, the first lines are filled as they come and the last one ends in an
// ellipsis within `width`. An empty text gives no lines.
std::vector<QString> balancedLines(const QString& text, double width, int maxLines,
                                   const MeasureText& measure);

} // namespace velmo::popover
