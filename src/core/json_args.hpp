#pragma once
// The arguments of a call from JSON text, as the transports receive them.
// A file travels as an array of numbers, one per byte: a 10 MB upload is
// 35 MB of text and ten million array elements. A top-level `fileData` or
// `bytes` array (every command that takes a file's bytes names it so) is
// therefore kept as bytes (a binary value) while the text is
// parsed, which the byte-list reader takes as it is; an array that holds
// anything but integers 0 to 255 stays an ordinary array, refused by the
// reader as before.
//
// A key given twice in one object, at any depth, is kept as the mark of a
// repeated key (json::is_repeated_key) instead of either value: the readers
// refuse it as a field or argument given twice ("duplicate field `{}`"), as
// JSON text read as a record is refused, and skip it where nothing reads it.
#include "core/json_write.hpp"

#include <string_view>

namespace corvanta::json {

// The parsed value, or a discarded one when the text is not JSON.
Value parse_arguments(std::string_view text);

}  // namespace corvanta::json
