#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail
# qt6-translations-l10n holds Qt's Japanese texts (qtbase_ja.qm), which both programs load.
# ccache keeps compiled objects between runs of the test command (see scripts/test.sh).
packages=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev qt6-base-dev qt6-translations-l10n zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev fonts-ipafont-gothic xvfb xauth locales ccache)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
