#!/usr/bin/env bash
# The manual pages made from the --help texts: groff reads them without a single
# warning, the gzipped pages are the same pages, every option each help text names
# is on its page, and a help text full of roff's own characters comes out as text.
#   tests/dist/man_pages_test.sh HELP_DIR FERROLAN-CLI FERROLAN-TERM
set -uo pipefail
help=$1 cli=$2 term=$3
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# groff's warnings (all of them, -ww) and errors, on standard error.
roff_warnings() { groff -k -man -Tutf8 -ww -z "$1" 2>&1; }

for page in ferrolan-cli ferrolan-term; do
  [ -s "$help/$page.1" ] || { fail "$page.1 was not made"; continue; }
  warnings=$(roff_warnings "$help/$page.1")
  [ -z "$warnings" ] || fail "$page.1: groff says: $warnings"
  cmp -s <(gzip -dc "$help/$page.1.gz") "$help/$page.1" || fail "$page.1.gz is not $page.1"
done

# "PROGRAM [COMMAND] --help" against the page: each option it lists, in bold.
options_on_page() {  # PAGE PROGRAM [COMMAND]
  local page=$1
  shift
  local option
  for option in $("$@" --help | grep -oE '^  --?[A-Za-z][-A-Za-z0-9]*'); do
    grep -qF "\\fB$(printf '%s' "$option" | sed 's/-/\\-/g')" "$page" || fail "$page lacks $* $option"
  done
}
mapfile -t commands < <("$cli" --help | awk '/^commands:$/ { on = 1; next } on && /^  [a-z]/ { print $1; next } on { on = 0 }')
[ ${#commands[@]} -ge 4 ] || fail "ferrolan-cli --help lists ${#commands[@]} commands"
for command in "${commands[@]}"; do
  options_on_page "$help/ferrolan-cli.1" "$cli" "$command"
  grep -qi "^\\.SH FERROLAN\\\\-CLI $command\$" "$help/ferrolan-cli.1" || fail "ferrolan-cli.1 has no section for $command"
done
options_on_page "$help/ferrolan-term.1" "$term"

# A help text that tries to speak roff: requests at the start of lines, escapes, a
# font change and a comment. All of it must show as typed, with no warning.
cat > "$scratch/odd-program" <<'EOF'
#!/bin/sh
cat <<'TEXT'
usage: odd-program [options] \fBPATH\fR

.TH INJECTED 8
'br this line begins with a quote
A backslash \ alone, \\ two, \" a comment start, \e and \(em.

options:
  --dot X    .so /etc/passwd
             'sp 10
  -v         \*(Tm
TEXT
EOF
chmod +x "$scratch/odd-program"
"$tools/man-page" "$scratch/odd.1" 9.9 "$scratch/odd-program" "a program \\ with -odd- text"
warnings=$(roff_warnings "$scratch/odd.1")
[ -z "$warnings" ] || fail "odd.1: groff says: $warnings"
shown=$(groff -k -man -Tutf8 -P-cbou "$scratch/odd.1" 2>/dev/null)
for text in '\fBPATH\fR' '.TH INJECTED 8' "'br this line begins with a quote" \
  'A backslash \ alone, \\ two, \" a comment start, \e and \(em.' '.so /etc/passwd' "'sp 10" '\*(Tm' \
  'a program \ with -odd- text'; do
  # Long lines are filled, so the text is looked for with its spaces evened out.
  flat=$(printf '%s' "$shown" | tr -s ' \n' '  ')
  case $flat in
    *"$text"*) ;;
    *) fail "odd.1 does not show: $text" ;;
  esac
done
grep -q '^\.TH INJECTED' "$scratch/odd.1" && fail "odd.1 holds the help text's own request"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "manual pages: all passed"
