#!/usr/bin/env bash
#   check-style.sh [BASE]
#   check-style.sh --all
# Checks every C++ file of the tree against .clang-format (the whole tree
# keeps it), and with clang-tidy-19 (.clang-tidy), one file per core, the
# .cpp files under src/, tools/, tests/ and bench/ changed since BASE
# (committed or not), with the one beside each changed header; --all tidies
# every one of them. Exits non-zero on any finding. BASE defaults to where
# the branch left main, or HEAD~1 on main itself (on a merge: what the merge
# brought).
# Tidy reads the flags of each source from build-tidy/compile_commands.json:
# a configure without unity batches (CORVANTA_UNITY_BUILD=OFF), never built,
# as the ordinary build's batches leave no entry of a source's own and tidy
# would guess its flags. No source includes a generated header, so the
# configure alone serves. Sources no target of it compiles (the fuzz targets
# need clang, the ThreadSanitizer test a build of its own) are named and
# skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
# One byte order for the sorted lists compared below.
export LC_ALL=C

all=0
if [ "${1:-}" = "--all" ]; then
  all=1
  base=""
elif (($#)); then
  base="$1"
  git rev-parse --verify -q "$base^{commit}" >/dev/null || { echo "check-style: no commit $base" >&2; exit 2; }
elif [ "$(git rev-parse --abbrev-ref HEAD)" != main ] && git rev-parse --verify -q main >/dev/null; then
  base="$(git merge-base HEAD main)"
else
  # main itself, or a checkout without a main branch (CI's): the last commit.
  base="HEAD~1"
fi
if [ "$all" -eq 0 ] && ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  # A checkout with one commit of history has no change to tidy.
  echo "check-style: no commit $base here; formatting checked, clang-tidy skipped"
  base=""
fi

status=0

# Formatting: every C++ file git knows, a few per process.
mapfile -t cpp_files < <(git ls-files -- 'src/*.cpp' 'src/*.hpp' 'src/*.h' 'tools/*.cpp' 'tools/*.hpp' \
  'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'bench/*.hpp')
jobs="${CORVANTA_CORES:-$(nproc)}"
if ! printf '%s\0' "${cpp_files[@]}" | xargs -0 -n 20 -P "$jobs" clang-format-19 --dry-run --Werror; then
  echo "check-style: the files above are not formatted as .clang-format says (clang-format-19 -i FILE applies it)" >&2
  status=1
fi

# clang-tidy: the changed source files that still exist, or all of them.
tidy_globs=('src/*.cpp' 'tools/*.cpp' 'tests/*.cpp' 'bench/*.cpp')
sources=()
if [ "$all" -eq 1 ]; then
  mapfile -t sources < <(git ls-files -- "${tidy_globs[@]}")
elif [ -n "$base" ]; then
  mapfile -t changed < <(git diff --name-only --diff-filter=d "$base" -- "${tidy_globs[@]}" \
    'src/*.hpp' 'tools/*.hpp' 'tests/*.hpp' 'bench/*.hpp')
  for f in "${changed[@]}"; do
    case "$f" in
      *.cpp) sources+=("$f") ;;
      *.hpp) [ ! -f "${f%.hpp}.cpp" ] || sources+=("${f%.hpp}.cpp") ;;
    esac
  done
  ((${#sources[@]} == 0)) || mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u)
fi
if ((${#sources[@]})); then
  # Configured each time: a source added since would have no entry. The
  # benchmarks and every test case are in it; no UI is built for it.
  mkdir -p build-tidy
  cmake -B build-tidy -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCORVANTA_UNITY_BUILD=OFF -DCORVANTA_BUILD_UI=OFF -DCORVANTA_BUILD_BENCH=ON -DCORVANTA_UNIT_TESTS=ALL \
    -DCORVANTA_UNFUZZED_OPT= >build-tidy/configure.log 2>&1 || {
    cat build-tidy/configure.log >&2
    echo "check-style: configuring build-tidy/ for clang-tidy failed" >&2
    exit 2
  }
  mapfile -t entries < <(python3 -c '
import json, os, sys
for e in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(e["directory"], e["file"]), sys.argv[2]))
' build-tidy/compile_commands.json "$PWD" | sort -u)
  mapfile -t skipped < <(comm -23 <(printf '%s\n' "${sources[@]}") <(printf '%s\n' "${entries[@]}"))
  mapfile -t sources < <(comm -12 <(printf '%s\n' "${sources[@]}") <(printf '%s\n' "${entries[@]}"))
  ((${#skipped[@]} == 0)) || echo "check-style: no compile entry, not tidied: ${skipped[*]}"
fi
if ((${#sources[@]})); then
  # The build's flags are GCC's: clang does not know a few of its warnings,
  # and needs the standard library's deprecation marks off as in the clang
  # builds (CMakeLists.txt says why).
  if ! printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$jobs" clang-tidy-19 -p build-tidy --quiet \
    --warnings-as-errors='*' --extra-arg=-Wno-unknown-warning-option --extra-arg=-U__DEPRECATED; then
    echo "check-style: clang-tidy-19 found the above in ${#sources[@]} file(s)" >&2
    status=1
  fi
fi

[ "$status" -eq 0 ] && echo "check-style: clean${base:+ since $base}$([ "$all" -eq 0 ] || echo ', every source tidied')"
exit "$status"
