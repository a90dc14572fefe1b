#!/usr/bin/env bash
# Scripts that stand alone: qdrl-host reads a script's own "#> args:" options,
# works on a copy of the config file they name, and every story in
# scenarios/ passes run directly, from any working folder, leaving the
# repository as it was.
# Usage: standalone_scripts_test.sh QDRL_HOST SCENARIOS_FOLDER CASE
set -uo pipefail
host=$1
scenarios=$(cd "$2" && pwd)
case_name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The host's temporary copies go here, so that what is left behind shows.
mkdir "$work/tmp"
export TMPDIR=$work/tmp

cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
# run CODE COMMAND...: runs it with its output in $work/out and $work/err.
run() {
  local want=$1; shift
  "$@" > "$work/out" 2> "$work/err"; local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, expected $want from: $* (stderr: $(cat "$work/err"))"
}
# Every file's name and contents under a folder.
fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum) }
nothing_left() {
  [ -z "$(ls -A "$work/tmp")" ] || fail "left in the temporary folder: $(ls -A "$work/tmp")"
}

case $case_name in
scenarios_run_directly)
  before=$(fingerprint "$scenarios")
  mkdir "$work/elsewhere"
  cd "$work/elsewhere"
  count=0
  for script in "$scenarios"/*.qdrl; do
    relative=$(realpath --relative-to=. "$script")
    run 0 "$host" "$relative"
    [ -s "$work/out" ] || fail "$relative printed nothing"
    # A story checks itself: its one line of standard error is its verdict.
    grep -Eqx "qdrl-host: $relative: [0-9]+ expectations? held" "$work/err" && [ "$(wc -l < "$work/err")" -eq 1 ] ||
      fail "$relative: $(cat "$work/err")"
    run 0 "$host" --variant all "$script"
    grep -qx "all 16 of 16 variants passed" "$work/out" || fail "$script under every variant: $(cat "$work/out")"
    count=$((count + 1))
  done
  [ "$count" -gt 0 ] || fail "no scenario in $scenarios"
  [ "$(fingerprint "$scenarios")" = "$before" ] || fail "the scenarios folder changed"
  [ -z "$(ls -A .)" ] || fail "left in the working folder: $(ls -A .)"
  nothing_left
  echo "$count scenarios passed run directly and under every variant"
  ;;
config_file_is_copied)
  mkdir story
  printf '// shipped with the story\nqdrl_max_blue "180"\n' > story/my.cfg
  printf '#> args: --config my.cfg\nexpect qdrl_max_blue "180"\nqdrl_max_blue 150\nrestart\nexpect qdrl_max_blue "150"\n' > story/s.qdrl
  before=$(fingerprint story)
  run 0 "$host" story/s.qdrl
  run 0 "$host" --variant all "$work/story/s.qdrl"
  [ "$(fingerprint story)" = "$before" ] || fail "the story's config file changed: $(cat story/my.cfg)"
  nothing_left
  # A read-only config file is copied as well: the run saves into its own copy.
  chmod 444 story/my.cfg
  before=$(fingerprint story)
  run 0 "$host" story/s.qdrl
  [ "$(fingerprint story)" = "$before" ] || fail "the read-only config file changed"
  chmod 644 story/my.cfg
  nothing_left
  # The command line's --config wins, and is the user's own file: written.
  run 1 "$host" --config mine.cfg story/s.qdrl
  grep -q 'expected qdrl_max_blue = "180"; it holds "220.000000"' "$work/err" || fail "$(cat "$work/err")"
  grep -qx 'qdrl_max_blue "150"' mine.cfg || fail "mine.cfg: $(cat mine.cfg)"
  # A missing file starts from the defaults, and none is made beside the story.
  printf '#> args: --config none.cfg\nexpect qdrl_max_blue "220.000000"\nqdrl_max_blue 150\n' > story/fresh.qdrl
  run 0 "$host" story/fresh.qdrl
  [ ! -e story/none.cfg ] || fail "the story's folder got none.cfg"
  nothing_left
  # A file, or a link to nowhere, where the copy's folder would go is passed
  # by, left as it is: the copy goes into the next free name.
  for kind in file link; do
    (
      taken=$TMPDIR/qdrl-host-$BASHPID-settings-0
      if [ $kind = file ]; then echo other > "$taken"; else ln -s nowhere "$taken"; fi
      exec "$host" story/s.qdrl > "$work/out" 2> "$work/err"
    ) || fail "with a $kind in the copy's way: $(cat "$work/err")"
    [ "$(ls -A "$TMPDIR" | wc -l)" -eq 1 ] || fail "left in the temporary folder: $(ls -A "$TMPDIR")"
    rm "$TMPDIR"/qdrl-host-*-settings-0
  done
  nothing_left
  ;;
temporary_folder_unusable)
  # A temporary folder that is a file or is missing is named, with why, by a
  # script's settings copy and by --variant all alike; nothing runs or is made.
  mkdir story
  printf 'qdrl_max_blue "180"\n' > story/my.cfg
  printf '#> args: --config my.cfg\nexpect qdrl_max_blue "180"\n' > story/s.qdrl
  before=$(fingerprint story)
  echo not a folder > "$work/file"
  while IFS='|' read -r folder reason; do
    TMPDIR=$folder run 2 "$host" story/s.qdrl
    [ "$(cat "$work/err")" = "qdrl-host: cannot make a folder for a copy of story/my.cfg: no temporary folder at $folder: $reason" ] ||
      fail "TMPDIR=$folder: $(cat "$work/err")"
    TMPDIR=$folder run 2 "$host" --variant all story/s.qdrl
    [ "$(cat "$work/err")" = "qdrl-host: --variant all: no temporary folder at $folder: $reason" ] ||
      fail "TMPDIR=$folder, --variant all: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "TMPDIR=$folder: a verdict: $(cat "$work/out")"
  done <<CASES
$work/file|Not a directory
$work/missing|No such file or directory
CASES
  [ "$(fingerprint story)" = "$before" ] || fail "the story changed"
  [ ! -e "$work/missing" ] || fail "the missing temporary folder was made"
  [ "$(cat "$work/file")" = "not a folder" ] || fail "the file changed"
  nothing_left
  ;;
options_from_the_script)
  # The script's header chooses hooks=add; the command line can choose again.
  printf '#> args: --hooks add\necho go\nexpect log "never logged" when hooks=add\n' > s.qdrl
  run 1 "$host" s.qdrl
  grep -q 's.qdrl:3: expectation failed under commands=now,hooks=add,' "$work/err" || fail "$(cat "$work/err")"
  run 0 "$host" --hooks replace s.qdrl
  printf '#> args: --trace\nqdrl_blue\n' > t.qdrl
  run 0 "$host" t.qdrl
  grep -q '^\[register\] qdrl_blue ' "$work/out" || fail "no trace: $(cat "$work/out")"
  ;;
header_errors)
  mkdir -p folder.cfg story
  # Each header, and the start of the error it gets.
  while IFS='|' read -r header message; do
    printf '#> args: %s\necho never\n' "$header" > story/s.qdrl
    run 2 "$host" story/s.qdrl
    [ ! -s "$work/out" ] || fail "$header: the script ran: $(cat "$work/out")"
    grep -qF "$message" "$work/err" || fail "$header: expected \"$message\", got: $(cat "$work/err")"
  done <<'CASES'
--colour|qdrl-host: story/s.qdrl: #> args: unknown or incomplete argument "--colour"
--hooks twice|qdrl-host: story/s.qdrl: #> args: --hooks: "hooks=twice" is no host choice
other.qdrl|qdrl-host: story/s.qdrl: #> args: unknown or incomplete argument "other.qdrl"
--config "open|qdrl-host: story/s.qdrl:1: a double quote is not closed
--config ../folder.cfg|qdrl-host: story/../folder.cfg: is a directory, not a config file
--child-of 1|qdrl-host: story/s.qdrl: #> args: --child-of is given by --variant all to its children only
--progress p.txt|qdrl-host: story/s.qdrl: #> args: --progress is given by --variant all to its children only
--help|qdrl-host: story/s.qdrl: #> args: --help lists the options on the command line (qdrl-host --help), not in a script's header
--trace=1|qdrl-host: story/s.qdrl: #> args: --trace takes no value: "--trace=1"
---trace|qdrl-host: story/s.qdrl: #> args: unknown or incomplete argument "---trace"; did you mean --trace?
CASES
  [ -d folder.cfg ] || fail "the folder is gone"
  nothing_left
  ;;
headers_of_any_length)
  # The whole comment block at the top is the header, however long: an
  # options line at the 64 KiB mark, or far past it, is read; one longer
  # than 1 MiB, or one with a control byte, is an error naming its place.
  mkdir story
  printf 'qdrl_min_blue "93"\n' > story/saved.cfg
  # A comment line of N bytes with its newline.
  comment_of() { printf '# '; head -c $(($1 - 3)) /dev/zero | tr '\0' x; printf '\n'; }
  # The options line lies within the first 64 KiB, across that mark, just past it, far past it.
  for before in 60000 65520 65540 300000; do
    { comment_of "$before"; printf '#> args: --config saved.cfg\nexpect qdrl_min_blue "93"\n'; } > story/s.qdrl
    run 0 "$host" story/s.qdrl
  done
  while IFS='|' read -r line message; do
    { printf '# about\n'; printf "$line"; printf '\necho never\n'; } > story/s.qdrl
    run 2 "$host" story/s.qdrl
    [ ! -s "$work/out" ] || fail "$line: the script ran: $(cat "$work/out")"
    grep -qxF "qdrl-host: story/s.qdrl:2: $message" "$work/err" || fail "$line: expected \"$message\", got: $(cat "$work/err")"
  done <<'CASES'
#> args: --config saved.cfg\0 --trace|a control byte (0x00) at column 28 of an options line
#> args: --con\033fig saved.cfg|a control byte (0x1B) at column 15 of an options line
#\0> args: --trace|a control byte (0x00) at column 2 of an options line
#> args: --trace\177|a control byte (0x7F) at column 17 of an options line
CASES
  { printf '#> args: --trace # '; head -c 1100000 /dev/zero | tr '\0' x; printf '\necho never\n'; } > story/s.qdrl
  run 2 "$host" story/s.qdrl
  grep -qxF "qdrl-host: story/s.qdrl:1: the options line is longer than 1 MiB" "$work/err" || fail "$(cat "$work/err")"
  nothing_left
  ;;
header_names_are_beside_the_script)
  # Every file a header names is found beside the script, from any folder.
  mkdir -p story elsewhere
  cp "$(dirname "$host")/qdrl.so" story/copy.so
  printf '#> args: --module copy.so --svg play.svg --config saved.cfg\nqdrl_min_blue 91\nexpect qdrl_min_blue "91"\n' > story/s.qdrl
  cd elsewhere
  run 0 "$host" ../story/s.qdrl
  cd "$work"
  [ -f story/play.svg ] || fail "the picture is not beside the script: $(find . -name '*.svg')"
  [ -z "$(ls -A elsewhere)" ] || fail "written in the working folder: $(ls -A elsewhere)"
  [ ! -e story/saved.cfg ] || fail "the script's own config file was written"
  # The command line's names are the user's, from the working folder.
  cd elsewhere
  run 0 "$host" --svg here.svg ../story/s.qdrl
  cd "$work"
  [ -f elsewhere/here.svg ] || fail "--svg on the command line is not in the working folder"
  # A module named beside the script that is not there is named so.
  printf '#> args: --module missing.so\necho never\n' > story/m.qdrl
  cd elsewhere
  run 2 "$host" ../story/m.qdrl
  cd "$work"
  grep -qF "../story/missing.so" "$work/err" || fail "$(cat "$work/err")"
  nothing_left
  ;;
scripts_named_like_options)
  # After "--" a word is the SCRIPT, whatever it starts with; the children of
  # --variant all are given it the same way.
  for name in -x.qdrl --help; do
    printf 'echo ran %s\nexpect qdrl_blue "0"\n' "$name" > ./"$name"
    run 0 "$host" -- "$name"
    grep -qx -- "ran $name" "$work/out" || fail "$name: $(cat "$work/out")"
    run 0 "$host" --variant all --trace -- "$name"
    grep -qx "all 16 of 16 variants passed" "$work/out" || fail "$name under every variant: $(cat "$work/out") $(cat "$work/err")"
  done
  # One SCRIPT only, and "--" is no option of a header.
  run 2 "$host" -- -x.qdrl --help
  grep -qF 'unknown or incomplete argument "--help"' "$work/err" || fail "a second script: $(cat "$work/err")"
  printf '#> args: --\necho never\n' > h.qdrl
  run 2 "$host" h.qdrl
  grep -qF 'h.qdrl: #> args: unknown or incomplete argument "--"' "$work/err" || fail "-- in a header: $(cat "$work/err")"
  nothing_left
  ;;
values_named_like_options)
  # A value that starts like an option word is the value of the option before
  # it, on the command line and in a header, as "--" makes a SCRIPT of one.
  printf 'qdrl_blue 1\nexpect qdrl_blue 1\n' > s.qdrl
  run 0 "$host" --svg ---x.svg --config ---c.cfg s.qdrl
  head -n 2 ./---x.svg | grep -qF 'a picture of play drawn by qdrl-host' || fail "---x.svg is no picture"
  grep -qx 'qdrl_blue "1"' ./---c.cfg || fail "---c.cfg: $(cat ./---c.cfg)"
  printf '#> args: --svg ---h.svg --refuse ---x\necho ran\n' > h.qdrl
  run 2 "$host" h.qdrl
  grep -qF -- '--refuse "---x" never matches' "$work/err" || fail "header: $(cat "$work/err")"
  printf '#> args: --svg ---h.svg\necho ran\n' > h.qdrl
  run 0 "$host" h.qdrl
  [ -s ./---h.svg ] || fail "the header's ---h.svg was not drawn"
  # An option word after a value option is still an option word.
  run 2 "$host" --svg p.svg --trace=1 s.qdrl
  grep -qF -- '--trace takes no value: "--trace=1"' "$work/err" || fail "--trace=1: $(cat "$work/err")"
  nothing_left
  ;;
empty_value_after_equals)
  # "--config=" gives --config an empty value, as "--config ''" does: refused,
  # and never the next word taken in its place (here the script itself).
  printf 'echo ran\n' > s.qdrl
  cp s.qdrl before.qdrl
  while IFS='|' read -r option message; do
    echo 'qdrl_blue 1' > in.txt
    run 2 "$host" "$option" s.qdrl < in.txt
    grep -qxF "qdrl-host: $message" "$work/err" || fail "$option: $(cat "$work/err")"
    cmp -s s.qdrl before.qdrl || fail "$option: the script was written: $(cat s.qdrl)"
  done <<'CASES'
--config=|an empty argument after --config: a file name cannot be empty
--svg=|an empty argument after --svg: a file name cannot be empty
--refuse=|an empty argument after --refuse: --refuse needs a value
CASES
  # After "--" an empty word is an empty SCRIPT name.
  run 2 "$host" -- ""
  grep -qxF 'qdrl-host: an empty argument after --: a file name cannot be empty' "$work/err" || fail "-- \"\": $(cat "$work/err")"
  printf '#> args: --config=\necho never\n' > h.qdrl
  run 2 "$host" h.qdrl
  grep -qxF 'qdrl-host: h.qdrl: #> args: an empty argument after --config: a file name cannot be empty' "$work/err" ||
    fail "header: $(cat "$work/err")"
  nothing_left
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"
