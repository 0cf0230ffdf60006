#!/usr/bin/env bash
# Installs the npm package "localsend" 0.1.2, a LocalSend peer we did not write, into
# build/npm-peer so the interoperability test and bench/send_throughput can run it as
# a black box (build/npm-peer/node_modules/.bin/localsend). Quiet on success; exits
# non-zero when npm is missing or the install fails. Run it before the tests:
#   tools/npm-peer/install.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
readonly prefix="$PWD/build/npm-peer"
readonly package=localsend@0.1.2

command -v npm >/dev/null 2>&1 || { echo "npm-peer: npm is not installed" >&2; exit 1; }
if [ -x "$prefix/node_modules/.bin/localsend" ] &&
   grep -q '"version": *"0.1.2"' "$prefix/node_modules/localsend/package.json" 2>/dev/null; then
  exit 0
fi
mkdir -p "$prefix"
# Bounded: a registry that cannot be reached must not hold the tests up.
if ! timeout 600 npm install --prefix "$prefix" --no-audit --no-fund --loglevel=error --save-exact "$package" >/dev/null; then
  echo "npm-peer: npm could not install $package" >&2
  exit 1
fi
[ -x "$prefix/node_modules/.bin/localsend" ] || { echo "npm-peer: $package installed no localsend program" >&2; exit 1; }
