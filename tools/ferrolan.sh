#!/usr/bin/env bash
# The project's two everyday commands, on a fresh Debian 12 machine:
#   tools/ferrolan.sh run [ARGS...]   build and run the plug-in (reads JSON-RPC on standard input)
#   tools/ferrolan.sh test [PRESET]   build and run every test (PRESET: default, asan or tsan)
#   tools/ferrolan.sh build PRESET    only build (CI builds the next preset while tests run)
# Missing Debian packages are installed when run as root; otherwise the apt-get line is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libssl-dev openssl
          libx11-dev libxfixes-dev iproute2 nftables xvfb xauth)

ensure_packages() {
  local missing=()
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
      || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  else
    echo "missing packages; run as root: apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

build() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
}

# Nothing run from here may discover, announce or scan on the machine's own networks:
# the empty list means no interface counts as usable hardware.
export FERROLAN_INTERFACES=

command=${1:-}
shift || true
case "$command" in
  run)
    ensure_packages
    build default >&2
    exec build/default/ferrolan "$@"
    ;;
  test)
    preset=${1:-default}
    # npm installs the LocalSend peer below; a machine that has it from elsewhere keeps it.
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ensure_packages
    # The LocalSend peer we did not write, for the interoperability test (it skips without it).
    tools/npm-peer/install.sh || echo "the npm peer is not installed; its test will skip" >&2
    build "$preset"
    # Most tests wait on sockets, processes and time-outs rather than the processor, so
    # more of them run at once than there are cores.
    jobs=$(( $(nproc) * 2 > 8 ? $(nproc) * 2 : 8 ))
    ctest --preset "$preset" -j "$jobs"
    ;;
  build)
    ensure_packages
    build "${1:-default}"
    ;;
  *)
    echo "usage: tools/ferrolan.sh run [ARGS...] | test [default|asan|tsan] | build PRESET" >&2
    exit 2
    ;;
esac
