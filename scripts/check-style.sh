#!/usr/bin/env bash
#   check-style.sh [BASE]
# Checks every C++ file of the tree against .clang-format (the whole tree
# keeps it), and the .cpp files under src/ and tools/ changed since BASE
# (committed or not) with clang-tidy-19 (.clang-tidy) over the build's
# compile_commands.json (build/, configured if it is not yet), one file per
# core. Exits non-zero on any finding. BASE defaults to where the branch
# left main, or HEAD~1 on main itself (on a merge: what the merge brought).
set -euo pipefail
cd "$(dirname "$0")/.."

if (($#)); then
  base="$1"
  git rev-parse --verify -q "$base^{commit}" >/dev/null || { echo "check-style: no commit $base" >&2; exit 2; }
elif [ "$(git rev-parse --abbrev-ref HEAD)" != main ] && git rev-parse --verify -q main >/dev/null; then
  base="$(git merge-base HEAD main)"
else
  # main itself, or a checkout without a main branch (CI's): the last commit.
  base="HEAD~1"
fi
if ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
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

# clang-tidy: the changed source files that still exist.
sources=()
[ -z "$base" ] || mapfile -t sources < <(git diff --name-only --diff-filter=d "$base" -- 'src/*.cpp' 'tools/*.cpp')
if ((${#sources[@]})); then
  [ -f build/compile_commands.json ] || ./scripts/build.sh --configure >/dev/null
  # The build's flags are GCC's: clang does not know a few of its warnings,
  # and needs the standard library's deprecation marks off as in the clang
  # builds (CMakeLists.txt says why).
  if ! printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$jobs" clang-tidy-19 -p build --quiet \
    --warnings-as-errors='*' --extra-arg=-Wno-unknown-warning-option --extra-arg=-U__DEPRECATED; then
    echo "check-style: clang-tidy-19 found the above in ${#sources[@]} changed file(s)" >&2
    status=1
  fi
fi

[ "$status" -eq 0 ] && echo "check-style: clean${base:+ since $base}"
exit "$status"
