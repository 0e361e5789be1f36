#include "services/common/file_limits.hpp"

#include <fmt/format.h>

namespace corvanta::file_limits {

Status check_file_size(std::string_view what, std::uint64_t size, std::uint64_t limit) {
    if (size <= limit) return {};
    // Rounded up, so a file just past the limit never reads as the limit itself.
    const std::uint64_t tenth = kMegabyte / 10;
    const std::uint64_t tenths = size / tenth + (size % tenth != 0);
    return fail(AppError::validation(fmt::format("{} is too large: {}.{} MB (the limit is {} MB)", what, tenths / 10,
                                                 tenths % 10, limit / kMegabyte))
                    .as_bare());
}

}  // namespace corvanta::file_limits
