#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need (skips what
# is already there). Node.js 20 and npm come with the machine.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  openssl  # the TLS tests make their own certificate authority with it
  ccache  # both builds compile through it when it is there
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libfmt-dev
  libcurl4-openssl-dev libssl-dev libargon2-dev uuid-dev libpcre2-dev
  libhpdf-dev libpoppler-cpp-dev libzip-dev libpugixml-dev libfreexl-dev
  libicu-dev  # the full Unicode upper-case mapping of currency codes
  libwebkit2gtk-4.1-dev libsoup-3.0-dev brotli libbrotli-dev
  chromium xvfb xauth
  x11-utils  # xprop, xwininfo, xdpyinfo: the window smoke test reads the window's title and icon
  librsvg2-bin  # rsvg-convert: the build renders the installed icon's PNG sizes
  desktop-file-utils  # desktop-file-validate: the install test checks the desktop entry
  appstream  # appstreamcli: the install test validates the metainfo
  help2man  # the build writes each program's manual page from its --help
  man-db  # man: the install test reads the installed pages
  devscripts  # hardening-check, for the install test (no lighter package has it; without recommends, perl modules)
  fonts-noto-core fonts-noto-cjk  # the page's fallback faces: the font test draws Japanese with them
  fonts-dejavu-core fonts-ipafont-gothic fonts-wqy-microhei  # TrueType faces the invoice PDF embeds for what Helvetica cannot draw (Latin beyond Western Europe, Japanese, Chinese and Korean)
  libfontconfig-dev  # finds those faces
  clang-19 libclang-rt-19-dev llvm-19
  clang-format-19 clang-tidy-19  # scripts/check-style.sh
  python3 python3-openpyxl python3-odf python3-xlwt
  python3-aiosmtpd  # the mail tests talk to a real SMTP server on 127.0.0.1
  poppler-utils  # pdftoppm: the invoice PDF tests render every page
  python3-argon2 python3-cryptography  # the protection tests check our hashes and "ENC:" values with them
  ofx  # ofxdump: the OFX parser's tests compare their reading with it
  strace  # the verified backup's test traces its renames and syncs
  tesseract-ocr tesseract-ocr-eng  # the receipt scans read images with it; its tests run it
  locales  # its sources: the build makes the tests' de_DE.UTF-8 (decimal comma) in its own folder
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "Node.js 20 and npm are needed to build the user interface" >&2
  exit 1
fi
