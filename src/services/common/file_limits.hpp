#pragma once
// How large a file from outside may be, checked before it is parsed or
// stored. A file's bytes travel as a JSON array of numbers (up to four
// characters a byte), so the byte limits keep a call under the local
// server's 64 MB body limit.
#include "core/error.hpp"

#include <cstdint>
#include <string_view>

namespace corvanta::file_limits {

inline constexpr std::uint64_t kMegabyte = 1'000'000;
inline constexpr std::uint64_t kReceiptLimit = 15 * kMegabyte;
inline constexpr std::uint64_t kAttachmentLimit = 15 * kMegabyte;
inline constexpr std::uint64_t kTaxFileLimit = 10 * kMegabyte;
inline constexpr std::uint64_t kBankStatementLimit = 50 * kMegabyte;

// "{What} is too large: {size} MB (the limit is {limit} MB)" past the
// limit, the size with one decimal.
Status check_file_size(std::string_view what, std::uint64_t size, std::uint64_t limit);

}  // namespace corvanta::file_limits
