#pragma once
// Upper-casing by the full Unicode mapping, locale-independent: one letter
// may become several ("ß" -> "SS", "ŉ" -> "ʼN"). ASCII takes a fast path;
// other text goes through ICU's case mapping.
#include <string>
#include <string_view>

namespace corvanta::unicode {

// Ill-formed UTF-8 comes back with each bad subpart as U+FFFD.
std::string to_upper_full(std::string_view text);

}  // namespace corvanta::unicode
