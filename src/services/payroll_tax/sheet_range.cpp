// A worksheet's used range: made from the cells a reader found, read out of
// an XLS file (FreeXL), and written as the XLS reader child's answer and
// read back. Everything here reads outside bytes.
#include "services/payroll_tax/sheet_range.hpp"

#include <fmt/format.h>
#include <freexl.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace corvanta::payroll_tax {
namespace {

std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | bytes[at + static_cast<std::size_t>(i)];
    return v;
}

// FreeXL 1.0 reads the directory entries of the file's first directory
// sector and converts each one's name by the length the entry gives, up to
// 64 KiB, from a 128-byte entry in a buffer on its stack: a file that gives
// more than the 64 bytes a name has makes it read past its buffer. Such a
// file is refused here, before FreeXL sees it. The sector is found as
// FreeXL finds it (in 32-bit arithmetic, as it computes it); a sector the
// file does not hold whole, FreeXL does not read.
bool directory_names_fit(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kHeader = 512, kEntry = 128, kNameSizeAt = 64, kNameBytes = 64;
    if (bytes.size() < kHeader) return true;  // FreeXL refuses a file without a whole header
    const std::uint32_t shift = little_endian(bytes, 0x1E, 2);
    if (shift != 9 && shift != 12) return true;  // nor one of another sector size
    const std::uint32_t sector_size = 1u << shift;
    const std::uint32_t start = (little_endian(bytes, 0x30, 4) + 1u) * sector_size;
    if (start > bytes.size() || bytes.size() - start < sector_size) return true;
    for (std::size_t entry = 0; entry < sector_size / kEntry; ++entry)
        if (little_endian(bytes, start + entry * kEntry + kNameSizeAt, 2) > kNameBytes) return false;
    return true;
}

template <class T>
std::optional<T> number_before(std::string_view& in, char end, int base = 10) {
    T v{};
    auto [p, ec] = std::from_chars(in.data(), in.data() + in.size(), v, base);
    if (ec != std::errc{} || p == in.data() + in.size() || *p != end) return std::nullopt;
    in.remove_prefix(static_cast<std::size_t>(p - in.data()) + 1);
    return v;
}

std::optional<text::Cell> decode_cell(std::string_view& in) {
    if (in.empty()) return std::nullopt;
    const char tag = in.front();
    in.remove_prefix(1);
    switch (tag) {
        case 'o':
            return text::CellOther{};
        case 't':
            return true;
        case 'f':
            return false;
        case 'i':
            if (auto v = number_before<std::int64_t>(in, ';')) return *v;
            return std::nullopt;
        case 'd': {
            if (in.size() < 16) return std::nullopt;
            const std::string_view hex = in.substr(0, 16);
            std::uint64_t bits = 0;
            auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
            if (ec != std::errc{} || p != hex.data() + hex.size()) return std::nullopt;
            in.remove_prefix(16);
            return std::bit_cast<double>(bits);
        }
        case 's': {
            auto length = number_before<std::size_t>(in, ':');
            if (!length || *length > in.size()) return std::nullopt;
            std::string value(in.substr(0, *length));
            in.remove_prefix(*length);
            return value;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

// The rectangle from the first to the last used row and column.
std::optional<SheetRange> dense_range(std::vector<PlacedCell>& cells) {
    if (cells.empty()) return SheetRange{};
    std::size_t r0 = SIZE_MAX, r1 = 0, c0 = SIZE_MAX, c1 = 0;
    for (const PlacedCell& c : cells) {
        r0 = std::min(r0, c.row), r1 = std::max(r1, c.row);
        c0 = std::min(c0, c.col), c1 = std::max(c1, c.col);
    }
    const std::size_t rows = r1 - r0 + 1, cols = c1 - c0 + 1;
    if (rows > kMaxRangeCells / cols) return std::nullopt;
    SheetRange out(rows, std::vector<text::Cell>(cols));
    for (PlacedCell& c : cells) out[c.row - r0][c.col - c0] = std::move(c.value);
    return out;
}

bool is_compound_file(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kCompoundFile[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return bytes.size() >= sizeof kCompoundFile && std::memcmp(bytes.data(), kCompoundFile, sizeof kCompoundFile) == 0;
}

// FreeXL opens files by path only: the bytes go into an anonymous file in
// memory, named by its descriptor.
std::optional<SheetRange> read_xls_sheet(std::span<const std::uint8_t> bytes) {
    if (!is_compound_file(bytes) || !directory_names_fit(bytes)) return std::nullopt;
    int fd = ::memfd_create("corvanta-xls", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) return std::nullopt;
        written += static_cast<std::size_t>(n);
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
        if (handle) freexl_close(handle);
        return std::nullopt;
    }
    struct Handle {
        const void* h;
        ~Handle() { freexl_close(h); }
    } owner{handle};
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) return std::nullopt;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK) return std::nullopt;
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) return std::nullopt;
    if (cols != 0 && rows > kMaxRangeCells / cols) return std::nullopt;
    std::vector<PlacedCell> cells;
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) return std::nullopt;
            switch (v.type) {
                case FREEXL_CELL_INT:
                    cells.push_back({r, c, std::int64_t{v.value.int_value}});
                    break;
                case FREEXL_CELL_DOUBLE:
                    cells.push_back({r, c, v.value.double_value});
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cells.push_back({r, c, std::string(v.value.text_value ? v.value.text_value : "")});
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cells.push_back({r, c, text::CellOther{}});
                    break;
                default:
                    break;
            }
        }
    return dense_range(cells);
}

std::string encode_sheet_range(const SheetRange& range) {
    std::string out = fmt::format("{} {}\n", range.size(), range.empty() ? 0 : range.front().size());
    for (const auto& row : range)
        for (const text::Cell& cell : row) {
            if (std::holds_alternative<text::CellOther>(cell)) {
                out += 'o';
            } else if (const bool* b = std::get_if<bool>(&cell)) {
                out += *b ? 't' : 'f';
            } else if (const std::int64_t* i = std::get_if<std::int64_t>(&cell)) {
                fmt::format_to(std::back_inserter(out), "i{};", *i);
            } else if (const double* d = std::get_if<double>(&cell)) {
                fmt::format_to(std::back_inserter(out), "d{:016x}", std::bit_cast<std::uint64_t>(*d));
            } else {
                const std::string& s = std::get<std::string>(cell);
                fmt::format_to(std::back_inserter(out), "s{}:", s.size());
                out += s;
            }
        }
    return out;
}

std::optional<SheetRange> decode_sheet_range(std::string_view answer) {
    auto rows = number_before<std::size_t>(answer, ' ');
    auto cols = rows ? number_before<std::size_t>(answer, '\n') : std::nullopt;
    if (!cols || (*rows == 0) != (*cols == 0) || (*rows != 0 && *rows > kMaxRangeCells / *cols)) return std::nullopt;
    if (answer.size() < *rows * *cols) return std::nullopt;  // each cell takes a byte at least
    SheetRange range(*rows, std::vector<text::Cell>(*cols));
    for (auto& row : range)
        for (text::Cell& cell : row) {
            auto value = decode_cell(answer);
            if (!value) return std::nullopt;
            cell = std::move(*value);
        }
    if (!answer.empty()) return std::nullopt;
    return range;
}

}  // namespace corvanta::payroll_tax
