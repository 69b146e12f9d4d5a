#!/usr/bin/env bash
# Installs the Debian packages that building and testing Alinor need, then
# configures and builds the project in build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  qt6-base-dev libgl-dev libicu-dev libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libdtl-dev
  patch python3 xvfb xauth fonts-dejavu-core hyperfine time
  qt6-translations-l10n dpkg-dev file man-db
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_type=${ALINOR_BUILD_TYPE:-Release}
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build "$here/build" -j "$(nproc)"
