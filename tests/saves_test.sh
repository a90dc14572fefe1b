#!/usr/bin/env bash
# What qdrl-host writes never costs the user a byte: the config file
# (values set back after a save, other programs' edits, runs that set
# nothing, two runs at once, the lock, hard links, owners, modes, read-only
# files and folders, files beside it, byte-order marks, letter case, line
# endings) and the picture of play (--svg targets, files named twice).
# Usage: saves_test.sh QDRL_HOST CASE
# shellcheck source=shell_case.sh
source "$(dirname "$0")/shell_case.sh"
# A host still reading the FIFO "in" (start_host) is let go before its folder is removed.
trap 'exec 4>&- 2> /dev/null; remove_work' EXIT
same_file() { cmp -s "$1" "$2" || fail "$1 differs from $2: $(od -c "$1" | head -20)"; }
# Waits (without a deadline of the machine's speed: a minute) until the command succeeds.
wait_until() {
  for _ in $(seq 1 1200); do "$@" && return 0; sleep 0.05; done
  fail "waited a minute for: $*"
}
# Starts the host on a script fed line by line through the FIFO "in"; file
# descriptor 4 writes to it. Lines are sent with `send`.
start_host() {
  mkfifo in
  "$host" "$@" < in > out 2> err &
  host_pid=$!
  exec 4> in
}
send() { printf '%s\n' "$@" >&4; }
finish_host() {
  exec 4>&-
  wait "$host_pid"; host_code=$?
}
# Every setting of the module, so that a save appends nothing.
all_fourteen() {
  printf 'qdrl_enabled "0"\nqdrl_blue "0"\nqdrl_min_blue "100.000000"\nqdrl_orange "0"\n'
  printf 'qdrl_min_orange "100.000000"\nqdrl_max_orange "220.000000"\nqdrl_max_blue "220.000000"\n'
  printf 'qdrl_update_min_blue "0"\nqdrl_update_min_orange "0"\nqdrl_update_min_all "0"\n'
  printf 'qdrl_update_max_blue "0"\nqdrl_update_max_orange "0"\nqdrl_update_max_all "0"\nqdrl_back_wall "5040"\n'
}

case $case_name in
value_set_back_after_a_save)
  # Set, saved by an unload, then set back to what the file held at start.
  printf 'qdrl_update_max_blue "0"\nqdrl_max_blue "180"\n' > c.cfg
  printf 'qdrl_update_max_blue 1\nplugin unload\nplugin load\nqdrl_update_max_blue 0\nqdrl_max_blue 180\n' > s.qdrl
  expect_exit 0 "$host" --config c.cfg s.qdrl
  grep -qx 'qdrl_update_max_blue "0"' c.cfg || fail "the switch was left on: $(cat c.cfg)"
  grep -qx 'qdrl_max_blue "180"' c.cfg || fail "the limit was lost: $(cat c.cfg)"
  # The same through a restart.
  printf 'qdrl_min_orange "90"\n' > r.cfg
  printf 'qdrl_min_orange 95\nrestart\nqdrl_min_orange 90\n' > r.qdrl
  expect_exit 0 "$host" --config r.cfg r.qdrl
  grep -qx 'qdrl_min_orange "90"' r.cfg || fail "restart: $(cat r.cfg)"
  ;;
other_programs_edit_is_kept)
  # Another program edits the file while the run, which changed nothing since its last save, goes on.
  all_fourteen > c.cfg
  start_host --config c.cfg
  send "qdrl_min_blue 91" "plugin unload" "plugin load"
  wait_until grep -qx 'qdrl_min_blue "91"' c.cfg
  sed -i 's/^qdrl_max_orange .*/qdrl_max_orange "250"/' c.cfg
  printf '// added by hand\nother_mod "x"\n' >> c.cfg
  cp c.cfg edited.cfg
  send "qdrl_max_orange"
  finish_host
  [ "$host_code" -eq 0 ] || fail "exit $host_code: $(cat err)"
  same_file c.cfg edited.cfg
  # Both changed one setting: this run's value is written, with a warning naming the line.
  all_fourteen > b.cfg
  rm -f in
  start_host --config b.cfg
  send "qdrl_min_blue 91" "plugin unload" "plugin load"
  wait_until grep -qx 'qdrl_min_blue "91"' b.cfg
  sed -i 's/^qdrl_min_blue .*/qdrl_min_blue "50"/; s/^qdrl_blue .*/qdrl_blue "1"/' b.cfg
  send "qdrl_min_blue 92"
  finish_host
  [ "$host_code" -eq 0 ] || fail "exit $host_code: $(cat err)"
  grep -qx 'qdrl_min_blue "92"' b.cfg || fail "this run's value was not written: $(cat b.cfg)"
  grep -qx 'qdrl_blue "1"' b.cfg || fail "the other program's edit was lost: $(cat b.cfg)"
  expect_err '^qdrl-host: b.cfg:3: warning: qdrl_min_blue was changed by another program during this run (to "50"); this run.s value "92" is written over it$'
  # A file created during a run that read none is kept, and the run's settings added.
  rm -f in
  start_host --config n.cfg --progress progress
  send "qdrl_min_blue 93"
  wait_until grep -qx 1 progress
  printf '// made meanwhile\nother_mod "y"\n' > n.cfg
  finish_host
  [ "$host_code" -eq 0 ] || fail "exit $host_code: $(cat err)"
  [ "$(head -n 2 n.cfg)" = "$(printf '// made meanwhile\nother_mod "y"')" ] || fail "the new file was replaced: $(cat n.cfg)"
  grep -qx 'qdrl_min_blue "93"' n.cfg || fail "the run's value is missing: $(cat n.cfg)"
  ;;
temporary_name_is_a_link)
  echo precious > p.txt
  ln -s p.txt s.cfg.tmp
  printf 'qdrl_min_blue "90"\n' > s.cfg
  echo 'qdrl_min_blue 91' > s.qdrl
  expect_exit 0 "$host" --config s.cfg s.qdrl
  [ "$(cat p.txt)" = precious ] || fail "the link's target was overwritten: $(cat p.txt)"
  [ -L s.cfg.tmp ] && [ "$(readlink s.cfg.tmp)" = p.txt ] || fail "the link was changed"
  [ -f s.cfg ] && [ ! -L s.cfg ] || fail "the config file became a link"
  grep -qx 'qdrl_min_blue "91"' s.cfg || fail "not saved: $(cat s.cfg)"
  ;;
files_beside_are_never_touched)
  # Whatever lies beside the config file is the user's: names like a
  # temporary of ours (of a process gone, or of one that never was), an old
  # journal, a backup; none is read, removed or changed by a save.
  true & dead=$!; wait "$dead"
  printf 'qdrl_min_blue "90"\n' > s.cfg
  planted=("s.cfg.qdrl-host-$dead-1.tmp" s.cfg.qdrl-host-4000000-1.tmp s.cfg.qdrl-host-2024-12.tmp
           s.cfg.tmp s.cfg.qdrl-host-journal s.cfg~ s.cfg.bak)
  for name in "${planted[@]}"; do printf 'qdrl_min_blue "1"\nthe user keeps %s\n' "$name" > "$name"; done
  mkdir keep; for name in "${planted[@]}"; do cp "$name" keep/; done
  echo 'qdrl_min_blue 91' > s.qdrl
  expect_exit 0 "$host" --config s.cfg s.qdrl
  grep -qx 'qdrl_min_blue "91"' s.cfg || fail "not saved: $(cat s.cfg)"
  for name in "${planted[@]}"; do same_file "$name" "keep/$name"; done
  [ "$(ls | wc -l)" -eq $(( ${#planted[@]} + 4 )) ] || fail "files came or went: $(ls)"
  ;;
journal_is_never_recovered)
  # An old journal beside the file is no part of it: the file is read as it is.
  printf 'qdrl_max_blue "150"\n' > s.cfg.qdrl-host-journal
  printf '// edited by hand\nqdrl_max_blue "199"\nother_mod_key "keep me"\n' > s.cfg
  cp s.cfg s.orig
  echo qdrl_max_blue | "$host" --config s.cfg > out 2> err || fail "exit $?: $(cat err)"
  [ "$(cat out)" = 'qdrl_max_blue = "199"' ] || fail "read: $(cat out)"
  same_file s.cfg s.orig
  # Nor over a read-only file, which is then refused as it says.
  chmod 444 s.cfg
  echo 'qdrl_min_blue 91' > s.qdrl
  expect_exit 1 "$host" --config s.cfg s.qdrl
  expect_err 'no write permission (mode 444); the file is left as it was$'
  same_file s.cfg s.orig
  # Nor in the start check of --variant all, on a script's own config file.
  chmod 644 s.cfg
  printf '#> args: --config s.cfg\nqdrl_max_blue\nexpect qdrl_max_blue "199"\n' > h.qdrl
  mkdir tmp
  TMPDIR="$work/tmp" "$host" --variant all h.qdrl > out 2> err || fail "exit $?: $(cat out) $(cat err)"
  grep -qx 'all 16 of 16 variants passed' out || fail "$(cat out)"
  same_file s.cfg s.orig
  [ -f s.cfg.qdrl-host-journal ] || fail "the journal was removed"
  ;;
a_run_that_sets_nothing_writes_nothing)
  echo 'echo hi' | "$host" --config new.cfg > out 2> err || fail "exit $?: $(cat err)"
  [ ! -e new.cfg ] || fail "a run that set nothing made a file: $(cat new.cfg)"
  # A setting the run never set is not written, though the file lacks it,
  # and another program's value for it stays, without a word.
  printf 'qdrl_min_blue "90"\n' > c.cfg
  start_host --config c.cfg --progress progress
  send "qdrl_min_blue 91" "echo set"
  wait_until grep -qx 2 progress
  printf 'qdrl_min_blue "90"\nqdrl_blue "1"\n' > c.cfg
  finish_host
  [ "$host_code" -eq 0 ] || fail "exit $host_code: $(cat err)"
  [ "$(cat c.cfg)" = "$(printf 'qdrl_min_blue "91"\nqdrl_blue "1"')" ] || fail "saved: $(cat c.cfg)"
  [ ! -s err ] || fail "a warning for a setting the run never set: $(cat err)"
  # Set to the value the file holds: nothing to write.
  printf 'qdrl_blue "0"\n' > z.cfg; touch -d @1000000000 z.cfg
  echo 'qdrl_blue 0' | "$host" --config z.cfg > /dev/null 2> err || fail "exit $?: $(cat err)"
  [ "$(stat -c %Y z.cfg)" = 1000000000 ] || fail "the file was rewritten"
  ;;
concurrent_savers_never_lose_an_update)
  # Two runs save one file at once, 100 times: both updates arrive, or the
  # run that could not take the lock says so; the file is never torn.
  for round in $(seq 1 100); do
    printf '// round %d\nqdrl_min_blue "90"\nqdrl_max_blue "200"\n' "$round" > c.cfg
    "$host" --config c.cfg <<< "qdrl_min_blue $round" > /dev/null 2> a.err & a=$!
    "$host" --config c.cfg <<< "qdrl_max_blue $((round + 300))" > /dev/null 2> b.err & b=$!
    wait "$a"; a_code=$?; wait "$b"; b_code=$?
    grep -q -v -E '^(// .*|qdrl_[a-z_]+ "[-0-9.]+")$' c.cfg && fail "round $round: torn: $(cat c.cfg)"
    [ "$(tail -c 1 c.cfg | od -An -c | tr -d ' ')" = '\n' ] || fail "round $round: cut: $(cat c.cfg)"
    for run in a b; do
      code=${run}_code
      if [ "${!code}" -ne 0 ]; then
        grep -q 'remove c.cfg.lock if no qdrl-host is running' $run.err || fail "round $round: $run failed: $(cat $run.err)"
      fi
    done
    [ "$a_code" -ne 0 ] || grep -qx "qdrl_min_blue \"$round\"" c.cfg || fail "round $round: lost a: $(cat c.cfg)"
    [ "$b_code" -ne 0 ] || grep -qx "qdrl_max_blue \"$((round + 300))\"" c.cfg || fail "round $round: lost b: $(cat c.cfg)"
    [ ! -e c.cfg.lock ] || fail "round $round: a lock was left"
  done
  # Through two names of one file: each name ends with its own run's update.
  for round in $(seq 1 20); do
    rm -f c.cfg other.cfg
    printf 'qdrl_min_blue "90"\nqdrl_max_blue "200"\n' > c.cfg
    ln c.cfg other.cfg
    "$host" --config c.cfg <<< "qdrl_min_blue $round" > /dev/null 2> a.err & a=$!
    "$host" --config other.cfg <<< "qdrl_max_blue $((round + 300))" > /dev/null 2> b.err & b=$!
    wait "$a" || fail "round $round: a: $(cat a.err)"; wait "$b" || fail "round $round: b: $(cat b.err)"
    [ "$(cat c.cfg)" = "$(printf 'qdrl_min_blue "%d"\nqdrl_max_blue "200"' "$round")" ] || fail "c.cfg: $(cat c.cfg)"
    [ "$(cat other.cfg)" = "$(printf 'qdrl_min_blue "90"\nqdrl_max_blue "%d"' $((round + 300)))" ] || fail "other.cfg: $(cat other.cfg)"
  done
  ;;
another_writer_during_the_save_is_kept)
  # Another program writes the file while a save holds its lock, its new
  # text written and being flushed: what it wrote is there after the rename,
  # with this run's value. Each way a program writes a file.
  shim="$(dirname "$host")/fsync_shim.so"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
  while IFS='|' read -r how writer; do
    rm -f c.cfg paused go tmp.cfg
    printf '// mine then mine.\nqdrl_min_blue "90"\n' > c.cfg
    QDRL_FSYNC=pause QDRL_FSYNC_PAUSED="$work/paused" QDRL_FSYNC_GO="$work/go" LD_PRELOAD="$shim" \
      "$host" --config c.cfg <<< "qdrl_min_blue 95" > /dev/null 2> err & pid=$!
    wait_until test -e paused
    eval "$writer"
    touch go
    wait "$pid" || fail "$how: exit $?: $(cat err)"
    grep -qx '// another program' c.cfg || fail "$how: the other program's line is lost: $(cat c.cfg)"
    grep -qx 'qdrl_min_blue "95"' c.cfg || fail "$how: this run's value is lost: $(cat c.cfg)"
    [ "$(grep -c qdrl_min_blue c.cfg)" -eq 1 ] || fail "$how: the setting is there twice: $(cat c.cfg)"
    [ ! -e c.cfg.lock ] || fail "$how: a lock was left"
  done <<'WRITERS'
appends a line|printf '// another program\n' >> c.cfg
replaces the file by a rename|printf '// mine\n// another program\nqdrl_min_blue "90"\n' > tmp.cfg && mv tmp.cfg c.cfg
rewrites it in place at the same size|printf '// another program\nqdrl_min_blue "90"\n' > c.cfg
WRITERS
  ;;
a_failing_flush_leaves_the_file)
  # The new text is on disk before it is renamed over the file, or the save fails.
  printf '// mine\nqdrl_min_blue "90"\n' > c.cfg
  cp c.cfg c.orig
  echo 'qdrl_min_blue 91' > s.qdrl
  expect_exit 1 env ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" QDRL_FSYNC=fail \
    LD_PRELOAD="$(dirname "$host")/fsync_shim.so" "$host" --config c.cfg s.qdrl
  expect_err '^qdrl-host: c.cfg: cannot write c.cfg: Input/output error$'
  same_file c.cfg c.orig
  [ "$(ls)" = "$(printf 'c.cfg\nc.orig\nerr\ns.qdrl')" ] || fail "left beside it: $(ls)"
  ;;
a_lock_given_up_meanwhile_is_taken)
  # Another run's lock that goes after a while is waited for: the save then succeeds.
  printf 'qdrl_min_blue "90"\n' > c.cfg
  echo 'another run saving' > c.cfg.lock
  echo 'qdrl_min_blue 91' > s.qdrl
  "$host" --config c.cfg s.qdrl > /dev/null 2> err & pid=$!
  sleep 0.6
  rm c.cfg.lock
  wait "$pid" || fail "exit $?: $(cat err)"
  [ "$(cat c.cfg)" = 'qdrl_min_blue "91"' ] || fail "not saved: $(cat c.cfg)"
  ;;
a_large_file_saves_in_proportion)
  # Saving two values into a 100,000-line file of other modules' settings
  # costs memory in proportion: the save adds at most three times the file to
  # what reading it at the start takes.
  command -v /usr/bin/time > /dev/null || skip "no /usr/bin/time to measure with"
  # Not `ldd | grep -q` (under pipefail, ldd cut off by grep's early exit
  # fails the pipe, and the check with it).
  [[ "$(ldd "$host" 2> /dev/null)" == *libasan* ]] && skip "AddressSanitizer's memory is no measure"
  awk 'BEGIN { for (i = 0; i < 100000; i++) printf "other_module_setting_%06d \"value of some length %d\"\n", i, i }' > big.cfg
  size=$(stat -c %s big.cfg)
  cp big.cfg c.cfg
  /usr/bin/time -f %M -o reading "$host" --config c.cfg <<< "echo nothing set" > /dev/null 2> err || fail "$(cat err)"
  cmp -s c.cfg big.cfg || fail "a run that set nothing wrote the file"
  /usr/bin/time -f %M -o saving "$host" --config c.cfg <<< $'qdrl_min_blue 91\nqdrl_max_blue 190' > /dev/null 2> err \
    || fail "$(cat err)"
  [ "$(head -c "$size" c.cfg | cmp -s - big.cfg && echo same)" = same ] || fail "the other lines changed"
  [ "$(tail -n 2 c.cfg)" = "$(printf 'qdrl_min_blue "91"\nqdrl_max_blue "190"')" ] || fail "not saved: $(tail -n 3 c.cfg)"
  added=$(( ($(tail -n 1 saving) - $(tail -n 1 reading)) * 1024 ))
  [ "$added" -le $((3 * size)) ] || fail "the save took $added bytes more than reading, over three times the file's $size"
  ;;
a_lock_left_behind_is_named_never_removed)
  printf 'qdrl_min_blue "90"\n' > c.cfg
  echo 'a lock of a run that was killed' > c.cfg.lock
  cp c.cfg c.orig; cp c.cfg.lock lock.orig
  echo 'qdrl_min_blue 91' > s.qdrl
  started=$(date +%s%N)
  expect_exit 1 "$host" --config c.cfg s.qdrl
  waited_ms=$(( ($(date +%s%N) - started) / 1000000 ))
  expect_err '^qdrl-host: c.cfg: cannot write c.cfg: another qdrl-host is saving c.cfg, or one was killed while saving: remove c.cfg.lock if no qdrl-host is running$'
  # Another run's save is waited for two whole seconds before its lock is named
  # (a shorter wait in qdrl-host would fail runs that only met another).
  [ "$waited_ms" -ge 2000 ] || fail "gave up on the lock after $waited_ms ms, before two seconds"
  same_file c.cfg c.orig
  same_file c.cfg.lock lock.orig
  # Removed by the user, the next save goes through.
  rm c.cfg.lock
  expect_exit 0 "$host" --config c.cfg s.qdrl
  grep -qx 'qdrl_min_blue "91"' c.cfg || fail "not saved: $(cat c.cfg)"
  ;;
folder_not_writable_is_named)
  mkdir d
  printf 'qdrl_min_blue "90"\n' > d/s.cfg
  chmod 666 d/s.cfg
  chmod 755 d "$work"
  echo 'qdrl_min_blue 91' > s.qdrl
  run=()
  if [ "$(id -u)" -eq 0 ]; then
    # The superuser writes any folder: run the host as nobody.
    as_nobody
    run=("${nobody[@]}")
  fi
  expect_exit 1 "${run[@]}" "$host" --config d/s.cfg s.qdrl
  expect_err '^qdrl-host: d/s.cfg: cannot write d/s.cfg: its folder d is not writable (Permission denied)$'
  [ "$(cat d/s.cfg)" = 'qdrl_min_blue "90"' ] || fail "the file changed: $(cat d/s.cfg)"
  ;;
files_named_twice)
  printf 'qdrl_min_blue "90"\n' > s.cfg
  printf 'qdrl_min_blue 91\n' > story.qdrl
  printf '<html><body><svg width="10" height="10"></svg></body></html>\n' > page.html
  printf 'remember to draw the <svg> later\n' > note.txt
  # A note that quotes the picture's mark is still no picture.
  printf 'pictures start with\n<!-- a picture of play drawn by qdrl-host -->\n' > quote.txt
  ln -s s.cfg link.cfg
  # A link to a config file not made yet names that file all the same.
  ln -s new.cfg dangling.cfg
  for f in s.cfg story.qdrl page.html note.txt quote.txt; do cp "$f" "$f.orig"; done
  check_unchanged() {
    for f in s.cfg story.qdrl page.html note.txt quote.txt; do same_file "$f" "$f.orig"; done
    [ ! -e new.cfg ] || fail "new.cfg was made: $(head -c 300 new.cfg)"
  }
  while IFS='|' read -r message args; do
    # shellcheck disable=SC2086
    expect_exit 2 "$host" $args < /dev/null
    expect_err "$message"
    check_unchanged
  done <<'CASES'
^qdrl-host: --config s.cfg and --svg s.cfg are the same file; each must be a file of its own$|--config s.cfg --svg s.cfg story.qdrl
^qdrl-host: --config s.cfg and --svg link.cfg are the same file|--config s.cfg --svg link.cfg story.qdrl
^qdrl-host: --config story.qdrl and the script story.qdrl are the same file|--config story.qdrl story.qdrl
^qdrl-host: --config ./story.qdrl and the script story.qdrl are the same file|story.qdrl --config ./story.qdrl
^qdrl-host: --svg story.qdrl and the script story.qdrl are the same file|--svg story.qdrl story.qdrl
^qdrl-host: --svg page.html: exists and is no picture qdrl-host drew; it is not replaced$|--svg page.html story.qdrl
^qdrl-host: --svg note.txt: exists and is no picture qdrl-host drew; it is not replaced$|--svg note.txt story.qdrl
^qdrl-host: --svg quote.txt: exists and is no picture qdrl-host drew; it is not replaced$|--svg quote.txt story.qdrl
^qdrl-host: --config dangling.cfg and --svg new.cfg are the same file|--config dangling.cfg --svg new.cfg story.qdrl
^qdrl-host: --config new.cfg and --svg dangling.cfg are the same file|--config new.cfg --svg dangling.cfg story.qdrl
^qdrl-host: --progress story.qdrl and the script story.qdrl are the same file|--progress story.qdrl story.qdrl
^qdrl-host: --config s.cfg and --progress link.cfg are the same file|--config s.cfg --progress link.cfg story.qdrl
^qdrl-host: --svg new.cfg and --progress dangling.cfg are the same file|--svg new.cfg --progress dangling.cfg story.qdrl
^qdrl-host: --progress note.txt and --module note.txt are the same file|--progress note.txt --module note.txt story.qdrl
^qdrl-host: --config s.cfg and --module ./s.cfg are the same file|--module ./s.cfg --config s.cfg story.qdrl
^qdrl-host: --module story.qdrl and the script story.qdrl are the same file|--module story.qdrl story.qdrl
CASES
  # Empty names are refused, not taken as none.
  expect_exit 2 "$host" --config "" story.qdrl
  expect_err '^qdrl-host: an empty argument after --config: a file name cannot be empty$'
  expect_exit 2 "$host" --svg "" story.qdrl
  expect_err '^qdrl-host: an empty argument after --svg: a file name cannot be empty$'
  expect_exit 2 "$host" "" < /dev/null
  expect_err '^qdrl-host: an empty argument: a file name cannot be empty$'
  # An option whose value is no file is told so in its own words.
  expect_exit 2 "$host" --refuse "" story.qdrl
  expect_err '^qdrl-host: an empty argument after --refuse: --refuse needs a value$'
  check_unchanged
  # A picture qdrl-host drew is replaced by the next.
  expect_exit 0 "$host" --svg play.svg story.qdrl
  expect_exit 0 "$host" --svg play.svg story.qdrl
  grep -q 'a picture of play drawn by qdrl-host' play.svg || fail "no mark in the picture"
  ;;
read_only_file_is_not_written)
  printf 'qdrl_min_blue "90"\n' > c.cfg
  chmod 444 c.cfg
  echo 'qdrl_min_blue 91' > s.qdrl
  expect_exit 1 "$host" --config c.cfg s.qdrl
  expect_err '^qdrl-host: c.cfg: cannot write c.cfg: no write permission (mode 444); the file is left as it was$'
  [ "$(cat c.cfg)" = 'qdrl_min_blue "90"' ] || fail "the file changed: $(cat c.cfg)"
  [ "$(stat -c %a c.cfg)" = 444 ] || fail "the mode changed"
  [ "$(ls)" = "$(printf 'c.cfg\nerr\ns.qdrl')" ] || fail "files left: $(ls)"
  ;;
hard_links_are_replaced_with_a_warning)
  # The name given gets the new text; the other names keep the old, as the
  # warning says. Nothing is written in place.
  mkdir other
  printf '// mine\nqdrl_min_blue "90"\n' > c.cfg
  ln c.cfg other/second-name.cfg
  cp c.cfg c.orig
  echo 'qdrl_min_blue 91' > s.qdrl
  expect_exit 0 "$host" --config c.cfg s.qdrl
  expect_err '^qdrl-host: c.cfg: warning: c.cfg had 2 names (hard links): this one now holds the new text, the others keep the old$'
  [ "$(cat c.cfg)" = "$(printf '// mine\nqdrl_min_blue "91"')" ] || fail "not saved: $(cat c.cfg)"
  same_file other/second-name.cfg c.orig
  [ "$(stat -c %h c.cfg)" -eq 1 ] || fail "still linked"
  [ "$(ls)" = "$(printf 'c.cfg\nc.orig\nerr\nother\ns.qdrl')" ] || fail "files left: $(ls)"
  ;;
owner_group_and_mode_are_kept)
  [ "$(id -u)" -eq 0 ] || skip "only the superuser can write another user's file"
  printf 'qdrl_min_blue "90"\n' > c.cfg
  chown 65534:65534 c.cfg
  chmod 600 c.cfg
  echo 'qdrl_min_blue 91' > s.qdrl
  expect_exit 0 "$host" --config c.cfg s.qdrl
  [ "$(stat -c %u:%g:%a c.cfg)" = 65534:65534:600 ] || fail "owner, group or mode changed: $(stat -c %u:%g:%a c.cfg)"
  grep -qx 'qdrl_min_blue "91"' c.cfg || fail "not saved: $(cat c.cfg)"
  # Another user may write this file but cannot keep its owner: refused, said so.
  as_nobody
  mkdir shared
  chmod 777 shared
  printf 'qdrl_min_blue "90"\n' > shared/c.cfg
  chmod 666 shared/c.cfg
  cp shared/c.cfg c.orig
  chmod 644 s.qdrl
  # While the test's folder is closed to that user, the names are no proof of one file.
  expect_exit 2 "${nobody[@]}" "$host" --config shared/c.cfg s.qdrl
  expect_err '^qdrl-host: cannot open script s.qdrl: Permission denied$'
  chmod 755 "$work"
  expect_exit 1 "${nobody[@]}" "$host" --config shared/c.cfg s.qdrl
  expect_err '^qdrl-host: shared/c.cfg: cannot write shared/c.cfg: it belongs to another user or group, which a new file of this user cannot keep (Operation not permitted); the file is left as it was$'
  same_file shared/c.cfg c.orig
  [ "$(ls shared)" = c.cfg ] || fail "files left: $(ls shared)"
  ;;
byte_order_mark_letter_case_and_lone_cr)
  printf '\357\273\277qdrl_blue "1"\nQDRL_MIN_BLUE "90"\n' > c.cfg
  printf 'qdrl_blue\nqdrl_min_blue 91\n' > s.qdrl
  "$host" --config c.cfg s.qdrl > out 2> err || fail "exit $?: $(cat err)"
  [ "$(cat out)" = 'qdrl_blue = "1"' ] || fail "the first line was not read: $(cat out)"
  expect_err '^qdrl-host: c.cfg:2: warning: QDRL_MIN_BLUE is not the setting qdrl_min_blue (letter case differs)'
  [ "$(grep -c '^qdrl_blue ' c.cfg)" -eq 0 ] || fail "a second qdrl_blue line was added: $(cat c.cfg)"
  [ "$(head -c 3 c.cfg | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "the byte-order mark was lost"
  # Lines ended by a lone CR, as some editors write them.
  printf '// by hand\rqdrl_blue "1"\rqdrl_min_blue "95"\r' > r.cfg
  printf 'qdrl_blue\nqdrl_min_blue\nqdrl_min_blue 96\n' > r.qdrl
  "$host" --config r.cfg r.qdrl > out 2> err || fail "exit $?: $(cat err)"
  [ "$(cat out)" = "$(printf 'qdrl_blue = "1"\nqdrl_min_blue = "95"')" ] || fail "CR lines were not read: $(cat out)"
  [ "$(tr -cd '\n' < r.cfg | wc -c)" -eq 0 ] || fail "the file's line ending was not kept: $(od -c r.cfg | head)"
  [ "$(head -c 43 r.cfg)" = "$(printf '// by hand\rqdrl_blue "1"\rqdrl_min_blue "96"')" ] || fail "$(od -c r.cfg | head)"
  ;;
long_refused_value_is_cut)
  value=$(head -c 100000 /dev/zero | tr '\0' 7)x
  printf 'qdrl_min_blue "%s"\n' "$value" > c.cfg
  printf 'qdrl_max_blue %s\n' "$value" > s.qdrl
  expect_exit 1 "$host" --config c.cfg s.qdrl
  [ "$(wc -c < err)" -lt 600 ] || fail "the value was repeated: $(wc -c < err) bytes of messages"
  expect_err '^qdrl-host: c.cfg:1: the value of qdrl_min_blue in the config file is refused ("777777.*\.\.\." (100001 characters) is not a number)'
  expect_err '^qdrl-host: s.qdrl:1: qdrl_max_blue: "777777.*\.\.\." (100001 characters) is not a number$'
  ;;
svg_never_replaces_what_it_did_not_make)
  printf 'echo a script\n' > my.qdrl
  cp my.qdrl my.copy
  # The picture's name forgotten: the script would have been the picture.
  expect_exit 2 "$host" --svg my.qdrl < /dev/null
  expect_err '^qdrl-host: --svg my.qdrl: exists and is no picture qdrl-host drew; it is not replaced$'
  same_file my.qdrl my.copy
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<!-- a picture of play drawn by qdrl-host -->\n<svg></svg>\n' > old.svg
  expect_exit 2 "$host" --svg old.svg old.svg
  expect_err '^qdrl-host: --svg old.svg and the script old.svg are the same file; each must be a file of its own$'
  mkdir d
  expect_exit 2 "$host" --svg d < /dev/null
  expect_err '^qdrl-host: --svg d: is a directory; it is not replaced$'
  # An SVG is replaced; through a link, the link's target.
  ln -s old.svg link.svg
  expect_exit 0 "$host" --svg link.svg my.qdrl
  [ -L link.svg ] || fail "the link was replaced"
  grep -q "No reversal, no goal" old.svg || fail "the picture was not written: $(head -c 300 old.svg)"
  # A file made at the picture's name during the run is not replaced either.
  start_host --svg late.svg --progress progress
  send 'echo started'
  wait_until grep -qx 1 progress
  printf 'made meanwhile\n' > late.svg
  finish_host
  [ "$host_code" -eq 1 ] || fail "exit $host_code for a file made meanwhile: $(cat err)"
  expect_err '^qdrl-host: picture of play: late.svg exists and is no picture qdrl-host drew; it is not replaced$'
  [ "$(cat late.svg)" = 'made meanwhile' ] || fail "late.svg was replaced: $(head -c 300 late.svg)"
  # Standard output, a pipe here, is written to.
  "$host" --svg /dev/stdout my.qdrl 2> err | grep -c '<svg' > count
  [ "${PIPESTATUS[0]}" -eq 0 ] || fail "--svg /dev/stdout into a pipe failed: $(cat err)"
  [ "$(cat count)" -eq 1 ] || fail "no picture came through standard output"
  # Standard output a file: the picture follows what the run printed there.
  expect_exit 0 "$host" --svg /dev/stdout my.qdrl > printed.svg
  [ "$(head -n 1 printed.svg)" = 'a script' ] || fail "the run's output was replaced: $(head -c 100 printed.svg)"
  grep -q '^<svg' printed.svg || fail "no picture after the run's output"
  # A FIFO is written to, never replaced.
  mkfifo pipe.svg
  cat pipe.svg > got &
  reader=$!
  expect_exit 0 "$host" --svg pipe.svg my.qdrl
  wait "$reader"
  [ -p pipe.svg ] || fail "the FIFO was replaced"
  grep -q '<svg' got || fail "nothing came through the FIFO"
  # A device node is written to, never replaced.
  if mknod null c 1 3 2> /dev/null; then
    expect_exit 0 "$host" --svg null my.qdrl
    [ -c null ] || fail "the device node was replaced by: $(ls -l null)"
  fi
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"
