#!/usr/bin/env bash
# Installs the build into a fresh prefix as a packager would and checks
# what lands where: the program and the tools in bin/, the reader children
# in libexec/corvanta/, the desktop entry (desktop-file-validate passes on
# it), its AppStream metainfo (appstreamcli validate passes on it), the
# icon in the hicolor theme at each size and a manual page for each
# program man finds in the prefix. The five programs are hardened as
# hardening-check reads them, and each reader loads only what reading its
# file needs. Then starts the program its entry names, from the prefix,
# under Xvfb (desktop_smoke.sh).
# usage: install_smoke.sh BUILD_DIR HARDENING
#   HARDENING  what hardening-check asks: "all", its options (such as
#              --nofortify: a build that does not optimise), or "none" (a
#              build that is not hardened: cmake/hardening.cmake)
set -euo pipefail
build="$1"
hardening="$2"
here="$(cd "$(dirname "$0")" && pwd)"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

id=com.velmoragroup.corvanta
entry="$prefix/share/applications/$id.desktop"
programs=(bin/corvanta bin/corvanta-call bin/corvanta-serve
  libexec/corvanta/corvanta-pdf-reader libexec/corvanta/corvanta-xls-reader)
for program in "${programs[@]}"; do
  [ -x "$prefix/$program" ] || { echo "install smoke: $program is not installed" >&2; exit 1; }
done
desktop-file-validate "$entry"
grep -qx 'Categories=Office;Finance;' "$entry"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null ||
  { appstreamcli validate --no-net --pedantic "$metainfo" >&2; exit 1; }
# It lists the release the installed program is.
version="$("$prefix/bin/corvanta" --version | sed 's/.* //')"
grep -q "<release version=\"$version\"" "$metainfo" ||
  { echo "install smoke: the metainfo has no release $version" >&2; exit 1; }
for program in corvanta corvanta-call corvanta-serve; do
  page="$(MANPATH="$prefix/share/man" man -P cat "$program" 2>&1)" ||
    { echo "install smoke: man $program: $page" >&2; exit 1; }
  # Its name and one line of what it is, and a synopsis from the usage.
  grep -q "^ *$program - [A-Za-z]" <<<"$page" && grep -q "^SYNOPSIS" <<<"$page" &&
    grep -q "^ *$program .*--help" <<<"$page" ||
    { echo "install smoke: the manual page of $program lacks its name or synopsis:" >&2; echo "$page" >&2; exit 1; }
done

if [ "$hardening" != none ]; then
  options=()
  [ "$hardening" = all ] || read -r -a options <<<"$hardening"
  (cd "$prefix" && hardening-check --quiet "${options[@]}" "${programs[@]}")
fi
# A reader links its file's library (poppler, FreeXL), fmt and the C and
# C++ runtimes, and loads none of the books' libraries (SQLite, curl,
# OpenSSL, libharu and the rest of the back end's).
reader_links() {
  local reader="$prefix/libexec/corvanta/$1" allowed=" $2 libfmt libstdc++ libm libgcc_s libc " lib loaded
  for lib in $(readelf -d "$reader" | sed -n 's/.*(NEEDED).*\[\(.*\)\.so.*\]/\1/p'); do
    [[ "$allowed" == *" $lib "* ]] || { echo "install smoke: $1 links $lib" >&2; exit 1; }
  done
  loaded="$(ldd "$reader")"
  if grep -E 'not found|lib(sqlite3|curl|crypto|ssl|hpdf|argon2|icuuc|zip|pugixml|pcre2-8|uuid|soup|gtk|webkit)[.-]' <<<"$loaded" >&2; then
    echo "install smoke: $1 loads the above" >&2
    exit 1
  fi
}
reader_links corvanta-pdf-reader libpoppler-cpp
reader_links corvanta-xls-reader libfreexl
[ -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ]
for size in 16 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  # A PNG's width and height are the two numbers after its IHDR tag.
  python3 - "$png" "$size" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read(24)
assert data[:8] == b'\x89PNG\r\n\x1a\n', sys.argv[1] + ' is no PNG'
w, h = struct.unpack('>II', data[16:24])
assert (w, h) == (int(sys.argv[2]),) * 2, f'{sys.argv[1]} is {w}x{h}'
PY
done
# Nothing of the build folder's own (tests, build steps) is installed.
extra="$(cd "$prefix" && find . -type f |
  grep -v -E "^\./(bin|libexec/corvanta|share/applications|share/metainfo|share/icons/hicolor|share/man/man1)/" || true)"
[ -z "$extra" ] || { echo "install smoke: installed beyond the program: $extra" >&2; exit 1; }

# The program as the entry starts it: its Exec found on the PATH.
exec_line="$(sed -n 's/^Exec=//p' "$entry")"
program="$(PATH="$prefix/bin" command -v "${exec_line%% *}")"
[ "$program" = "$prefix/bin/corvanta" ]
"$here/desktop_smoke.sh" "$program" "$prefix/smoke.png" "document.querySelector('[data-testid=app-sidebar]') !== null"
echo "install smoke passed: $(cd "$prefix" && find . -type f | wc -l) files installed"
