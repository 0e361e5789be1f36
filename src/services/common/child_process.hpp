#pragma once
// Outside programs (text recognition, our own PDF and XLS readers) run as child
// processes: started with an argument vector and no shell, fed from a pipe
// or /dev/null, no other descriptor inherited, and held to a wall-clock
// time, an address-space size and an output size. Each child leads a
// process group of its own, so whatever it starts goes with it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::child_process {

struct ProgramRun {
    int exit_code = 0;  // 128 + the signal for a child a signal ended
    std::string out;
    std::string err;
    bool timed_out = false;    // killed at the wall-clock limit
    bool output_over = false;  // killed when its output passed the limit
};

struct ChildLimits {
    std::optional<std::chrono::milliseconds> wall_clock;
    // RLIMIT_AS in bytes. Left out in sanitized builds, whose runtime
    // reserves far more address space than it uses.
    std::optional<std::uint64_t> address_space;
    std::size_t max_output = std::numeric_limits<std::size_t>::max();
};

// The limits the program gives the outside readers, and the program that
// recognises text. Only tests change them (a stand-in program, a shorter time).
struct ChildSettings {
    std::string ocr_program = "tesseract";
    std::chrono::milliseconds time_limit{60'000};
    std::uint64_t memory_limit = std::uint64_t{1} << 30;
};
ChildSettings& child_settings();

// Whether the memory limit is applied in this build.
bool applies_memory_limit();

// The limits every reader of an outside file runs under: the settings' time
// and memory, and `max_output` bytes of answer.
ChildLimits reader_limits(std::size_t max_output = std::numeric_limits<std::size_t>::max());

// Starts `argv[0]` (searched for on PATH when it has no "/"). `input` is
// written to the child's stdin (else /dev/null); stdout and stderr are
// drained together. The child gets this process's environment with `env`
// ("NAME=value") set over it. When the child ends, or a limit ends it, its
// whole process group is killed before it is reaped. Fails with the
// system's error text when it cannot be started.
std::expected<ProgramRun, std::string> run_program(const std::vector<std::string>& argv,
                                                   const std::vector<std::string>& env = {},
                                                   const ChildLimits& limits = {},
                                                   std::optional<std::span<const std::uint8_t>> input = std::nullopt);

// Where one of our own reader programs is: beside this program, one folder
// up (the tests and tools of a build folder), or where an install puts them
// (libexec/corvanta/ beside the program's bin/). Empty when it is in none.
std::string reader_program_path(std::string_view name);
// The same, for a program at `self`.
std::string reader_program_path(const std::filesystem::path& self, std::string_view name);

// For the reader programs: all of standard input, or why it could not be read.
std::expected<std::vector<std::uint8_t>, std::string> read_standard_input();

}  // namespace corvanta::child_process
