/*
 * Turns bytes into Base64 text and back. Both encoders share one routine that differs only in
 * padding, while the decoder gathers six bits per character and emits a byte whenever eight are
 * ready. It reports bad input as an error text instead of returning partial output.
 */
#include "core/base64.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace corvanta::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encoded(std::string_view bytes, bool pad) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters. Unpadded output may use
    // fewer.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Without the unsigned cast, bytes from 0x80 up could sign-extend and spoil the neighbouring
    // bits.
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One left-over byte gives two characters, two give three. "M" (0x4D) yields 19 and 16, so
        // "TQ", then "==" when padded.
        std::uint32_t v = at(i) << 16;
        if (rest == 2) v |= at(i + 1) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        if (rest == 2) out += kAlphabet[(v >> 6) & 63];
        if (pad) out.append(3 - rest, '=');
    }
    return out;
}

}  // namespace

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string encode(std::string_view bytes) { return encoded(bytes, true); }

std::string encode_unpadded(std::string_view bytes) { return encoded(bytes, false); }

std::expected<std::string, std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::unexpected(fmt::format("length {} is not a multiple of 4", text.size()));
    std::size_t padding = 0;
    // Counts at most two closing "=". One standing anywhere else reaches sextet, gets -1 and is
    // refused.
    if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        int v = sextet(text[i]);
        if (v < 0) return std::unexpected(fmt::format("invalid character at offset {}", i));
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // At most six bits stay pending, so old bits shifted off the top of acc do no harm. "TQ=="
        // leaves 0000; "TR==" leaves 0001 and fails below.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // Whatever bits are left over must be zero, or two texts would read alike.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::unexpected(std::string("non-zero trailing bits"));
    return out;
}

}  // namespace corvanta::base64
