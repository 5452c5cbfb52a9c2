#pragma once

#include <string>
#include <string_view>

namespace velmo::startup {

// A sentence of ours around an app's name, in this platform's words: only the sentence's own
// words are replaced, never the name ("Paused " + "Mac Fan Gauge" + ". Six seconds to undo."
// keeps the app called Mac Fan Gauge as it is).
std::string platformTextAround(std::string_view before, std::string_view name,
                               std::string_view after);

} // namespace velmo::startup
