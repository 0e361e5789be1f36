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
  tesseract-ocr tesseract-ocr-eng  # the receipt scans read images with it; its tests run it
  locales  # de_DE.UTF-8, below: the tests read numbers under a locale whose decimal mark is a comma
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

# The desktop program runs under the user's locale; the tests that read
# numbers under a German one need it generated.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i de_DE -c -f UTF-8 -A /usr/share/locale/locale.alias de_DE.UTF-8
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "Node.js 20 and npm are needed to build the user interface" >&2
  exit 1
fi
