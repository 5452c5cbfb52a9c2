#pragma once

#include <string_view>

namespace velmo::protocol {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool isValidUtf8(std::string_view bytes);

// What a string on the wire must be: valid UTF-8 without NUL characters.
bool isWireText(std::string_view bytes);

} // namespace velmo::protocol
