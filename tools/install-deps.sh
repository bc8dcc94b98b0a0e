#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need, only
# those that are missing. Runs as root, or through sudo otherwise.
set -euo pipefail
packages=(
  g++ cmake ninja-build make binutils pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libopenblas64-serial-dev libfftw3-dev
  libmpfr-dev libmpc-dev libgmp-dev
  libsleef-dev libgsl-dev libboost-dev
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
