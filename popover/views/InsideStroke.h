#pragma once

#include <QPainterPath>

namespace velmo::popover {

// The area a line of `width` covers when it is drawn inside the edge of a shape: `centreLine` is
// the shape already inset by width / 2 (its corners with it). Butt caps, miter joins with a limit
// of 10, no dash. As an area it can be filled with any brush or blurred like any shape.
QPainterPath insideStroke(const QPainterPath& centreLine, double width);

} // namespace velmo::popover
