#pragma once
// Base64 of the standard alphabet (RFC 4648, "+" and "/"): stored
// ciphertexts, the bank feed's setup token and Basic credentials, encoded
// mail headers, exported blobs.
#include <expected>
#include <string>
#include <string_view>

namespace corvanta::base64 {

// With "=" padding to a multiple of four characters.
std::string encode(std::string_view bytes);
// The same without the padding.
std::string encode_unpadded(std::string_view bytes);

// The strict reader: a length that is a multiple of four, canonical
// padding and no stray bits, so one text reads one way only. The error
// says what is wrong ("invalid character at offset 3").
std::expected<std::string, std::string> decode(std::string_view text);

// The value of one alphabet character, -1 for any other.
int sextet(char c);

}  // namespace corvanta::base64
