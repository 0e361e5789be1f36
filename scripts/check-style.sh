#!/usr/bin/env bash
#   check-style.sh [BASE]
# Checks what changed since BASE (committed or not): the changed lines of
# C++ files against .clang-format (git clang-format-19 --diff), and the
# changed .cpp files under src/ and tools/ with clang-tidy-19 (.clang-tidy)
# over the build's compile_commands.json (build/, configured if it is not
# yet). Exits non-zero on any finding. BASE defaults to where the branch
# left main, or HEAD~1 on main itself.
set -euo pipefail
cd "$(dirname "$0")/.."

if (($#)); then
  base="$1"
elif [ "$(git rev-parse --abbrev-ref HEAD)" = main ]; then
  base="HEAD~1"
else
  base="$(git merge-base HEAD main)"
fi
git rev-parse --verify -q "$base^{commit}" >/dev/null || { echo "check-style: no commit $base" >&2; exit 2; }

status=0

# Formatting: only the lines the change touched.
format_out="$(git clang-format-19 --binary clang-format-19 --diff --extensions cpp,hpp,h,cc "$base" -- src tools tests bench || true)"
case "$format_out" in
  "" | "no modified files to format" | "clang-format did not modify any files") ;;
  *)
    echo "$format_out"
    echo "check-style: the lines above are not formatted as .clang-format says (git clang-format-19 --binary clang-format-19 $base applies it)" >&2
    status=1
    ;;
esac

# clang-tidy: the changed source files that still exist.
mapfile -t sources < <(git diff --name-only --diff-filter=d "$base" -- 'src/*.cpp' 'tools/*.cpp')
if ((${#sources[@]})); then
  [ -f build/compile_commands.json ] || ./scripts/build.sh --configure >/dev/null
  # The build's flags are GCC's: clang does not know a few of its warnings,
  # and needs the standard library's deprecation marks off as in the clang
  # builds (CMakeLists.txt says why).
  if ! clang-tidy-19 -p build --quiet --warnings-as-errors='*' --extra-arg=-Wno-unknown-warning-option \
    --extra-arg=-U__DEPRECATED "${sources[@]}"; then
    echo "check-style: clang-tidy-19 found the above in ${#sources[@]} changed file(s)" >&2
    status=1
  fi
fi

[ "$status" -eq 0 ] && echo "check-style: clean since $base"
exit "$status"
