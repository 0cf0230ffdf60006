#!/usr/bin/env bash
# The shell completions of ferrolan-cli, run for real: bash always, zsh and fish where
# they are installed. Device names come from other devices, so the cache holds names
# that would run commands or match files if a shell expanded them; each must complete
# as exactly itself and nothing may run (every command in them would make a file in
# the marks folder).
#   tests/dist/completions_test.sh HELP_DIR   (the build's help folder)
set -uo pipefail
help=$(cd "$1" && pwd) || exit 1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
marks=$scratch/marks
mkdir -p "$marks" "$scratch/cache/ferrolan" "$scratch/work/inbox" "$scratch/work/notes.txt.d"
: > "$scratch/work/notes.txt"
names=(
  "\$(touch $marks/dollar)"
  "\`touch $marks/backquote\`"
  "a;touch $marks/semicolon"
  "it's"
  "x\" ; touch $marks/quote ; \""
  '*'
  'My Phone'
  'My Pad'
  '-rf'
  'back\slash'
  '$HOME'
)
printf '%s\n' "${names[@]}" > "$scratch/cache/ferrolan/device-names"
export XDG_CACHE_HOME=$scratch/cache
cd "$scratch/work" || exit 1

failures=0
expect() {  # WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
no_marks() {  # SHELL
  local made
  made=$(ls -A "$marks")
  expect "$1 ran nothing from a device name" "" "$made"
}
all_names=$(printf '%s\n' "${names[@]}")

# bash: the completion function as bash-completion calls it, the replies then read
# back as the shell reads a command line.
bash_replies() {  # WORDS...: the last is the one completed
  bash --norc --noprofile -c '
    source "$0" || exit 1
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _ferrolan_cli
    printf "%s\n" "${COMPREPLY[@]}"
  ' "$help/ferrolan-cli.bash" "$@"
}
# Each reply as the word it becomes on the command line, one per line.
bash_words() {
  bash --norc --noprofile -c '
    while IFS= read -r reply; do
      eval "words=($reply)"
      [ ${#words[@]} -eq 1 ] || { echo "not one word: $reply"; continue; }
      printf "%s\n" "${words[0]}"
    done'
}
expect "bash: commands" "$(printf '%s\n' receive send discover forget trust)" "$(bash_replies ferrolan-cli '')"
expect "bash: a command by its start" "discover" "$(bash_replies ferrolan-cli di)"
expect "bash: every device name, literally" "$all_names" "$(bash_replies ferrolan-cli send '' | bash_words)"
expect "bash: a prefix is text, not a pattern" "*" "$(bash_replies ferrolan-cli send '*' | bash_words)"
expect "bash: a prefix with a dollar" "\$(touch $marks/dollar)" "$(bash_replies ferrolan-cli send '$(' | bash_words)"
expect "bash: names by a typed prefix" "$(printf '%s\n' 'My Phone' 'My Pad')" \
  "$(bash_replies ferrolan-cli send 'My' | bash_words)"
expect "bash: a prefix typed with a backslash" 'My\ Phone' "$(bash_replies ferrolan-cli send 'My\ Ph')"
expect "bash: a prefix typed in quotes" "it's" "$(bash_replies ferrolan-cli send '"it' | bash_words)"
expect "bash: device after an option's value" "My Pad" \
  "$(bash_replies ferrolan-cli send --pin 1234 'My Pa' | bash_words)"
expect "bash: options of send" "$(printf '%s\n' --pin)" "$(bash_replies ferrolan-cli send --pi)"
expect "bash: a folder for --folder" "inbox" "$(bash_replies ferrolan-cli receive --folder in)"
expect "bash: paths after the device" "$(printf '%s\n' notes.txt notes.txt.d)" \
  "$(bash_replies ferrolan-cli send 'My Phone' no)"
expect "bash: after --, a dash begins a path" "" "$(bash_replies ferrolan-cli send 'My Phone' -- --p)"
expect "bash: the actions of trust" "$(printf '%s\n' add list remove)" "$(bash_replies ferrolan-cli trust '')"
expect "bash: an action by its start" "remove" "$(bash_replies ferrolan-cli trust re)"
for action in add remove; do
  expect "bash: trust $action, every device name" "$all_names" "$(bash_replies ferrolan-cli trust $action '' | bash_words)"
done
expect "bash: trust add, names by a typed prefix" "$(printf '%s\n' 'My Phone' 'My Pad')" \
  "$(bash_replies ferrolan-cli trust add 'My' | bash_words)"
expect "bash: trust list takes no device" "" "$(bash_replies ferrolan-cli trust list '')"
expect "bash: nothing after trust's device" "" "$(bash_replies ferrolan-cli trust add 'My Pad' '')"
expect "bash: an action is not a pattern" "" "$(bash_replies ferrolan-cli trust '*' '')"
expect "bash: forget, every device name" "$all_names" "$(bash_replies ferrolan-cli forget '' | bash_words)"
# And by Tab in an interactive bash (in tmux): the line it leaves holds the name quoted
# once, ready to run.
if command -v tmux >/dev/null 2>&1; then
  session=ferrolan-completion-$$
  printf '%s\n' "\$(touch $marks/tab)x" > "$scratch/cache/ferrolan/device-names"
  printf 'source %q\nPS1="> "\n' "$help/ferrolan-cli.bash" > "$scratch/bashrc"
  tmux new-session -d -s "$session" -x 200 -y 10 "env -i HOME=$scratch XDG_CACHE_HOME=$scratch/cache TERM=screen bash --rcfile $scratch/bashrc -i"
  sleep 0.5
  tmux send-keys -t "$session" "ferrolan-cli send " Tab
  line=
  for _ in $(seq 25); do
    sleep 0.2
    line=$(tmux capture-pane -p -t "$session" | grep -F "ferrolan-cli send" | tail -n 1)
    [[ $line == *x* ]] && break
  done
  tmux kill-session -t "$session" 2>/dev/null
  expect "bash: Tab leaves the name quoted once" "> ferrolan-cli send \\\$\\(touch\\ $marks/tab\\)x" "${line% }"
  printf '%s\n' "${names[@]}" > "$scratch/cache/ferrolan/device-names"
else
  echo "tmux is not installed: Tab in an interactive bash is not tried"
fi
no_marks bash

# zsh: the completion function with compadd and _files replaced by printers, so that
# what it hands to zsh's own quoting can be seen.
if command -v zsh >/dev/null 2>&1; then
  zsh_adds() {  # WORDS...
    zsh -f -c '
      compadd() { local a; for a in "$@"; do [[ $a == -- ]] && continue; print -r -- "$a"; done }
      _files() { print -r -- "<files $*>" }
      _message() { :; }
      fpath=("$1" $fpath)
      shift
      autoload -Uz _ferrolan-cli
      words=("$@")
      CURRENT=${#words}
      PREFIX=${words[CURRENT]}
      _ferrolan-cli
    ' zsh "$help" "$@"
  }
  expect "zsh: commands" "$(printf '%s\n' receive send discover forget trust)" "$(zsh_adds ferrolan-cli '')"
  expect "zsh: every device name, literally" "$all_names" "$(zsh_adds ferrolan-cli send '')"
  expect "zsh: device after an option's value" "$all_names" "$(zsh_adds ferrolan-cli send --alias me '')"
  expect "zsh: paths after the device" "<files >" "$(zsh_adds ferrolan-cli send 'My Phone' '')"
  expect "zsh: a folder for --folder" "<files -/>" "$(zsh_adds ferrolan-cli receive --folder '')"
  expect "zsh: the actions of trust" "$(printf '%s\n' add list remove)" "$(zsh_adds ferrolan-cli trust '')"
  for action in add remove; do
    expect "zsh: trust $action, every device name" "$all_names" "$(zsh_adds ferrolan-cli trust $action '')"
  done
  expect "zsh: trust list takes no device" "" "$(zsh_adds ferrolan-cli trust list '')"
  expect "zsh: nothing after trust's device" "" "$(zsh_adds ferrolan-cli trust add 'My Pad' '')"
  expect "zsh: an action is not a pattern" "" "$(zsh_adds ferrolan-cli trust '*' '')"
  expect "zsh: forget, every device name" "$all_names" "$(zsh_adds ferrolan-cli forget '')"
  no_marks zsh
else
  echo "zsh is not installed: its completion is not run"
fi

# fish: its own completion engine, asked for the candidates of a command line.
if command -v fish >/dev/null 2>&1; then
  fish_candidates() {  # LINE
    fish --no-config -c 'source $argv[1]; complete -C"$argv[2]"' "$help/ferrolan-cli.fish" "$1" | cut -f1 | LC_ALL=C sort
  }
  expect "fish: commands" "$(printf '%s\n' discover forget receive send trust)" "$(fish_candidates 'ferrolan-cli ')"
  expect "fish: every device name, literally" "$(printf '%s\n' "${names[@]}" | LC_ALL=C sort)" \
    "$(fish_candidates 'ferrolan-cli send ')"
  expect "fish: names by a typed prefix" "$(printf '%s\n' 'My Pad' 'My Phone')" "$(fish_candidates "ferrolan-cli send 'My")"
  expect "fish: options of send" "--pin" "$(fish_candidates 'ferrolan-cli send --pi')"
  expect "fish: paths after the device" "$(printf '%s\n' notes.txt notes.txt.d/)" \
    "$(fish_candidates "ferrolan-cli send 'My Phone' no")"
  expect "fish: the actions of trust" "$(printf '%s\n' add list remove)" "$(fish_candidates 'ferrolan-cli trust ')"
  for action in add remove; do
    expect "fish: trust $action, every device name" "$(printf '%s\n' "${names[@]}" | LC_ALL=C sort)" \
      "$(fish_candidates "ferrolan-cli trust $action ")"
  done
  expect "fish: trust add, names by a typed prefix" "$(printf '%s\n' 'My Pad' 'My Phone')" \
    "$(fish_candidates "ferrolan-cli trust add 'My")"
  expect "fish: trust list takes no device" "" "$(fish_candidates 'ferrolan-cli trust list ')"
  expect "fish: nothing after trust's device" "" "$(fish_candidates "ferrolan-cli trust add 'My Pad' ")"
  expect "fish: forget, every device name" "$(printf '%s\n' "${names[@]}" | LC_ALL=C sort)" \
    "$(fish_candidates 'ferrolan-cli forget ')"
  no_marks fish
else
  echo "fish is not installed: its completion is not run"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "completions: all passed"
