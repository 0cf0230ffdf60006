#!/usr/bin/env bash
# The project's two everyday commands, on a fresh Debian 12 machine:
#   tools/ferrolan.sh run [ARGS...]   build the programs, then ferrolan-term with the plug-in in a
#                                     private lab beside a demo peer (root; ARGS go to
#                                     ferrolan-term: FILE... are offered for sending)
#   tools/ferrolan.sh test [PRESET]   build and run every test (PRESET: default, asan, tsan
#                                     or windows: cross-built, run under Wine)
#   tools/ferrolan.sh build PRESET    only build (CI builds the next preset while tests run;
#                                     fuzz: the libFuzzer targets, run by tools/fuzz/run.sh)
#   tools/ferrolan.sh package         the Debian package (Release, the programs alone); prints
#                                     the path of build/package/ferrolan_VERSION_ARCH.deb
#   tools/ferrolan.sh format [check]  format every C++ source with .clang-format; "check"
#                                     changes nothing and fails naming the files that differ
# Missing Debian packages are installed when run as root; otherwise the apt-get line is printed.
set -euo pipefail
# Paths given to "run" are the caller's: ferrolan-term starts in this folder.
caller_dir=$PWD
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libssl-dev openssl
          libx11-dev libxfixes-dev libncurses-dev libdbus-1-dev iproute2 nftables xvfb xauth tmux)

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

# ferrolan-term and the plug-in in host 1 of a two-host lab of network namespaces, and
# a LocalSend receiver called "Demo peer" in host 2 that also sends one text over, so
# a device shows at once and both directions can be tried without touching the
# machine's own networks. Everything lives in a temporary folder and the lab, both
# removed when ferrolan-term ends.
# Checked before anything is built: a build that ends in "cannot make the lab" is
# minutes lost.
demo_preflight() {
  local reason=
  [ "$(id -u)" -eq 0 ] || reason="the demo lab needs root (it makes network namespaces)"
  command -v ip >/dev/null 2>&1 || reason="the demo lab needs ip (iproute2)"
  if [ -n "$reason" ]; then
    echo "tools/ferrolan.sh run: $reason; on your own network run build/default/ferrolan-term instead (README: Use it on your network)" >&2
    exit 1
  fi
}

run_demo() {
  # Global, not local: the exit trap runs after this function has returned.
  demo_lab=fdemo_$$
  demo_dir=$(mktemp -d /tmp/ferrolan-demo.XXXXXX)
  demo_peer=
  demo_sender=
  trap demo_cleanup EXIT
  trap 'exit 130' INT TERM
  local subnet=10.213.90 cli=build/default/ferrolan-cli
  tools/netns-lab up "$demo_lab" 2 "$subnet" >/dev/null
  printf '{"networks": "all", "folder": "%s/inbox"}\n' "$demo_dir" > "$demo_dir/settings.json"
  tools/netns-lab exec "$demo_lab" 2 env XDG_DATA_HOME="$demo_dir/peer" XDG_CACHE_HOME="$demo_dir/cache" HOME="$demo_dir" \
    "$cli" receive --accept --alias "Demo peer" --folder "$demo_dir/peer-inbox" > "$demo_dir/peer.log" 2>&1 &
  demo_peer=$!
  # Once the plug-in listens, the peer sends a text over (tried a few times).
  (
    for _ in 1 2 3 4 5; do
      sleep 3
      tools/netns-lab exec "$demo_lab" 2 env XDG_DATA_HOME="$demo_dir/peer" XDG_CACHE_HOME="$demo_dir/cache" HOME="$demo_dir" \
        "$cli" send "$subnet.1" --alias "Demo peer" --text "Hello from the demo peer" \
        >> "$demo_dir/peer.log" 2>&1 && break
    done
  ) &
  demo_sender=$!
  local project=$PWD
  (cd "$caller_dir" && "$project/tools/netns-lab" exec "$demo_lab" 1 env XDG_DATA_HOME="$demo_dir/share" \
    HOME="$demo_dir" "$project/build/default/ferrolan-term" --data "$demo_dir/data" \
    --settings "$demo_dir/settings.json" "$@")
}

demo_cleanup() {
  set +e
  [ -n "$demo_sender" ] && kill "$demo_sender" 2>/dev/null
  if [ -n "$demo_peer" ]; then
    kill "$demo_peer" 2>/dev/null
    wait "$demo_peer" 2>/dev/null
  fi
  tools/netns-lab down "$demo_lab"
  rm -rf "$demo_dir"
}

build() {  # PRESET [cmake --build arguments, such as --target ...]
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" "${@:2}"
}

# "build windows" and "test windows": the Windows x64 programs cross-built with
# mingw-w64, the portable and Windows test programs run under Wine in a prefix of its
# own in the build folder, then the Linux tests labelled "wine", which run the Windows
# programs under Wine against this system's own (the Schannel client against OpenSSL,
# ferrolan-cli.exe against ferrolan-cli). Their packages are installed for these
# commands alone.
windows_command() {
  local command=$1
  packages+=(g++-mingw-w64-x86-64-posix googletest wine wine64)
  ensure_packages
  build windows
  [ "$command" = test ] || return 0
  export WINEPREFIX="$PWD/build/windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # The prefix is made once, before test programs start side by side in it. Its Wine
  # server (and the desktop it made without a display) is ended before the tests.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
    /usr/lib/wine/wineserver -k || true
  fi
  local status=0
  # A display of its own (Xvfb): Wine makes top-level windows, such as the launcher's
  # message window the updater looks for, only with one, and takes the display when its
  # server starts, so no Wine server of this prefix may run yet.
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  xvfb-run -a ctest --preset windows || status=$?
  build default
  ctest --preset windows-interop || status=$?
  /usr/lib/wine/wineserver -w || true
  return "$status"
}

# Nothing run from here may discover, announce or scan on the machine's own networks:
# the empty list means no interface counts as usable hardware.
export FERROLAN_INTERFACES=

command=${1:-}
shift || true
# The fuzz preset builds with clang and its libFuzzer runtime; llvm-symbolizer names
# the lines in the stack of a finding. Installed for that preset alone.
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev llvm-14)
fi
if [ "${1:-}" = windows ] && { [ "$command" = build ] || [ "$command" = test ]; }; then
  windows_command "$command"
  exit
fi
case "$command" in
  run)
    demo_preflight
    ensure_packages
    # Only the programs the demo starts, not the tests.
    build default --target ferrolan ferrolan-cli ferrolan-term >&2
    run_demo "$@"
    ;;
  package)
    # dpkg-shlibdeps (dpkg-dev) works out the package's library dependencies; man-db
    # is what tools/package-check.sh asks where the pages went.
    packages+=(dpkg-dev man-db)
    ensure_packages
    build package >&2
    (cd build/package && cpack -G DEB >&2)
    deb=$(ls -t build/package/ferrolan_*.deb | head -n 1)
    echo "$PWD/$deb"
    ;;
  test)
    preset=${1:-default}
    # npm installs the LocalSend peer below; a machine that has it from elsewhere keeps it.
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    # The shells whose completions are run for real, and groff for the manual pages.
    packages+=(zsh fish groff-base)
    # A private session bus for the tests of ferrolan-cli's desktop notifications.
    packages+=(dbus-daemon)
    ensure_packages
    # The LocalSend peer we did not write, for the interoperability test (it skips without it).
    tools/npm-peer/install.sh || echo "the npm peer is not installed; its test will skip" >&2
    build "$preset"
    # A test program the preset does not build shows as a NAME_NOT_BUILT placeholder,
    # which a label filter would drop without a word: that is a failure here.
    not_built=$(ctest --test-dir "build/$preset" -N | grep -o '[A-Za-z0-9_]*_NOT_BUILT' | sort -u || true)
    if [ -n "$not_built" ]; then
      echo "the $preset preset does not build: $not_built" >&2
      exit 1
    fi
    # Most tests wait on sockets, processes and time-outs rather than the processor, so
    # more of them run at once than there are cores.
    jobs=$(( $(nproc) * 2 > 8 ? $(nproc) * 2 : 8 ))
    ctest --preset "$preset" -j "$jobs"
    ;;
  build)
    ensure_packages
    build "${1:-default}"
    ;;
  format)
    packages=(clang-format-14 git)
    ensure_packages
    mapfile -t sources < <(git ls-files '*.cpp' '*.h')
    if [ "${1:-}" = check ]; then
      # clang-format names each file that differs in its warnings.
      mapfile -t unformatted < <(printf '%s\0' "${sources[@]}" |
        xargs -0 -P "$(nproc)" -n 32 clang-format-14 --dry-run --Werror 2>&1 |
        grep -oE '^[^: ]+\.(cpp|h):' | tr -d : | sort -u || true)
      if [ ${#unformatted[@]} -ne 0 ]; then
        printf 'not formatted (tools/ferrolan.sh format fixes them):\n' >&2
        printf '  %s\n' "${unformatted[@]}" >&2
        exit 1
      fi
    else
      clang-format-14 -i "${sources[@]}"
    fi
    ;;
  *)
    echo "usage: tools/ferrolan.sh run [ARGS...] | test [default|asan|tsan|windows] | build PRESET | package | format [check]" >&2
    exit 2
    ;;
esac
