#!/usr/bin/env bash
# Installs the Debian package for real with apt-get, checks what it installed the way a
# user meets it, then purges it and checks that nothing it brought is left:
#   tools/package-check.sh [build/package/ferrolan_VERSION_ARCH.deb]
# (default: the newest .deb in build/package, as "tools/ferrolan.sh package" makes it).
# Needs root; refuses to run where a ferrolan package is installed already, so that it
# never replaces or removes someone's own installation. Nothing it runs touches a
# network: FERROLAN_INTERFACES is empty throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
export FERROLAN_INTERFACES=
deb=${1:-$(ls -t build/package/ferrolan_*.deb 2>/dev/null | head -n 1 || true)}
[ -n "$deb" ] && [ -f "$deb" ] || { echo "package-check: no package (tools/ferrolan.sh package makes it)" >&2; exit 2; }
deb=$(readlink -f "$deb")
[ "$(id -u)" -eq 0 ] || { echo "package-check: installing a package needs root" >&2; exit 2; }
if dpkg-query -W -f='${Status}' ferrolan 2>/dev/null | grep -q "ok installed"; then
  echo "package-check: a ferrolan package is installed here already; remove it first" >&2
  exit 2
fi

scratch=$(mktemp -d)
installed=0
session=
cleanup() {
  [ -n "$session" ] && tmux kill-session -t "$session" 2>/dev/null
  [ "$installed" -eq 1 ] && DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq ferrolan >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
check() {  # WHAT COMMAND...: the command must succeed
  local what=$1
  shift
  if "$@" > "$scratch/out" 2>&1; then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    sed 's/^/  /' "$scratch/out"
    failures=$((failures + 1))
  fi
}
skip() { echo "skipped: $*"; }
mkdir -p "$scratch/home"

version=$(dpkg-deb -f "$deb" Version)
# What the package holds, and which of those paths were there before it (shared
# folders such as /usr/bin stay after the purge; nothing else may).
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' > "$scratch/contents"
while IFS= read -r path; do
  [ -e "$path" ] && echo "$path"
done < "$scratch/contents" > "$scratch/there-before" || true

export DEBIAN_FRONTEND=noninteractive
installed=1
check "apt-get installs $(basename "$deb")" apt-get install -y -qq --no-install-recommends "$deb"
dpkg -L ferrolan | grep -vx '/\.' | sort > "$scratch/listed"

check "ferrolan-cli --version says $version" sh -c "ferrolan-cli --version | grep -F 'ferrolan-cli $version'"
check "ferrolan-term --help" sh -c 'ferrolan-term --help | grep -q "^usage: ferrolan-term"'
check "man -w ferrolan-cli" sh -c 'man -w ferrolan-cli | grep -qx /usr/share/man/man1/ferrolan-cli.1.gz'
check "man -w ferrolan-term" sh -c 'man -w ferrolan-term | grep -qx /usr/share/man/man1/ferrolan-term.1.gz'
check "man ferrolan-cli shows the send command" sh -c 'MANWIDTH=100 man ferrolan-cli 2>/dev/null | grep -q "FERROLAN-CLI SEND"'

# Where the shells look: bash-completion's folder (from its pkg-config file when it is
# there), zsh's fpath and fish's vendor folder.
bash_dir=$(pkg-config --variable=completionsdir bash-completion 2>/dev/null || echo /usr/share/bash-completion/completions)
check "bash completion in $bash_dir" test -f "$bash_dir/ferrolan-cli"
check "bash completion defines _ferrolan_cli" bash --norc -c ". '$bash_dir/ferrolan-cli' && complete -p ferrolan-cli"
if command -v zsh >/dev/null 2>&1; then
  check "zsh finds _ferrolan-cli on its fpath" zsh -fc 'for d in $fpath; do [[ -f $d/_ferrolan-cli ]] && exit 0; done; exit 1'
else
  check "zsh completion in Debian's vendor folder" test -f /usr/share/zsh/vendor-completions/_ferrolan-cli
fi
if command -v fish >/dev/null 2>&1; then
  # Without --no-config, which would leave out the vendor folders; the home is empty.
  check "fish completes ferrolan-cli commands" \
    sh -c "HOME=$scratch/home fish -c 'complete -C\"ferrolan-cli \"' | cut -f1 | grep -qx send"
else
  check "fish completion in its vendor folder" test -f /usr/share/fish/vendor_completions.d/ferrolan-cli.fish
fi

unit=/usr/lib/systemd/user/ferrolan-receive.service
check "the user unit is installed" test -f "$unit"
check "the unit runs the installed ferrolan-cli receive --accept-trusted" \
  grep -qx 'ExecStart=/usr/bin/ferrolan-cli receive --accept-trusted' "$unit"
if command -v systemd-analyze >/dev/null 2>&1; then
  # A user manager of its own for the check, in case no user session runs here.
  mkdir -p "$scratch/runtime"
  check "systemd-analyze verify the unit" env XDG_RUNTIME_DIR="$scratch/runtime" systemd-analyze verify --user "$unit"
else
  skip "systemd-analyze verify: systemd is not installed here"
fi

# ferrolan-term started as a user would, without --plugin, in a terminal of tmux's: it
# finds the plug-in in /usr/libexec/ferrolan, which answers with rows.
if command -v tmux >/dev/null 2>&1; then
  session=ferrolan-pkg-$$
  tmux new-session -d -s "$session" -x 100 -y 30 \
    "env -i HOME=$scratch/home TERM=screen LANG=C.UTF-8 FERROLAN_INTERFACES= ferrolan-term --locale en; sleep 30"
  plugin_answered() {
    local _
    for _ in $(seq 50); do
      # A row chosen (the plug-in's rows came) and no complaint of ferrolan-term's.
      tmux capture-pane -p -t "$session" 2>/dev/null | grep -q "^› " && return 0
      sleep 0.2
    done
    tmux capture-pane -p -t "$session"
    return 1
  }
  check "ferrolan-term finds the installed plug-in by itself" plugin_answered
  tmux kill-session -t "$session" 2>/dev/null || true
  session=
else
  skip "ferrolan-term in a terminal: tmux is not installed"
fi

installed=0
check "apt-get purges the package" apt-get purge -y -qq ferrolan
check "dpkg no longer knows the package" sh -c '! dpkg-query -W -f="\${Status}" ferrolan 2>/dev/null | grep -q "ok installed"'
left=()
while IFS= read -r path; do
  grep -qxF "$path" "$scratch/there-before" && continue
  [ -e "$path" ] && left+=("$path")
done < "$scratch/listed"
check "nothing the package brought is left" test ${#left[@]} -eq 0
[ ${#left[@]} -eq 0 ] || printf '  left: %s\n' "${left[@]}"

[ "$failures" -eq 0 ] || { echo "package-check: $failures failed" >&2; exit 1; }
echo "package-check: all passed"
