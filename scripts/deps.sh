#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the fuzzers and the benchmarks need; with
# --demo only what the library and the example program need (scripts/demo.sh).
# Idempotent and quiet when everything is already present.
#   scripts/deps.sh [--demo]
set -euo pipefail

packages=(
  build-essential g++-12 cmake ninja-build pkg-config
  libexpected-dev libfmt-dev libspdlog-dev libssl-dev libre2-dev libpugixml-dev nlohmann-json3-dev
)
if [ "${1:-}" != "--demo" ]; then
  packages+=(
    clang lld
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    iproute2 tshark cyclonedds-dev cyclonedds-tools libfastrtps-dev
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# tshark's package asks whether non-root users may capture; they need not.
echo "wireshark-common wireshark-common/install-setuid boolean false" | $sudo debconf-set-selections
if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; then
  $sudo apt-get update -qq
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi
