#!/usr/bin/env bash
# The workbench at a real session's size, through qdrl-host itself: a
# script's verdict in one line, --accept rewriting failing expect lines,
# --variant all saying each message and diff once.
# Usage: workbench_cli_test.sh QDRL_HOST CASE
# shellcheck source=shell_case.sh
source "$(dirname "$0")/shell_case.sh"
# expect_exit CODE COMMAND...: as shell_case.sh's, with stdout in $work/out as well.
expect_exit() {
  local want=$1; shift
  "$@" > out 2> err; local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, expected $want from: $* (stderr: $(cat err))"
}
count_in() { grep -c -- "$2" "$1"; }

# Two expectations that fail (lines 5 and 7) among four.
failing_script() {
  printf 'qdrl_enabled 1\nqdrl_max_blue 190\nqdrl_blue 1\n'
  printf 'expect qdrl_max_blue 190\nexpect qdrl_max_blue 200\nexpect qdrl_blue "1"\n'
  printf 'expect goal orange when hooks=replace or hooks=add\n'
}

case "$case_name" in
summary_line)
  printf 'qdrl_max_blue 190\nexpect qdrl_max_blue 190\nexpect qdrl_max_blue 190 when hooks=add\n' > held.qdrl
  expect_exit 0 "$host" held.qdrl
  # The line the `when` leaves out is not counted as held.
  [ "$(cat err)" = "qdrl-host: held.qdrl: 1 expectation held" ] || fail "summary: $(cat err)"
  [ ! -s out ] || fail "the console output changed: $(cat out)"
  failing_script > failing.qdrl
  expect_exit 1 "$host" failing.qdrl
  expect_err "^qdrl-host: failing.qdrl: 2 of 4 expectations failed (lines 5, 7)$"
  [ "$(count_in err 'expectation failed under')" -eq 2 ] || fail "messages: $(cat err)"
  # From standard input too; a script with no expect line says nothing more.
  expect_exit 0 "$host" < held.qdrl
  [ "$(cat err)" = "qdrl-host: stdin: 1 expectation held" ] || fail "stdin summary: $(cat err)"
  printf 'qdrl_max_blue 190\n' > plain.qdrl
  expect_exit 0 "$host" plain.qdrl
  [ ! -s err ] || fail "a script without expect lines: $(cat err)"
  # Lines that failed otherwise are said beside the expectations: never "held" alone.
  printf 'expect qdrl_max_blue 220\nexpect qdrl_max_bleu 220\nbogus\nexpect qdrl_max_blue 1\n' > mixed.qdrl
  expect_exit 1 "$host" mixed.qdrl
  expect_err "^qdrl-host: mixed.qdrl: 1 of 2 expectations failed (line 4); 2 other lines failed (lines 2, 3)$"
  ;;
summary_names_failures_outside_lines)
  # A refused value is a line of the config file, never taken for the
  # script's line of the same number: at start it is the start's failure, and
  # read again by `restart` it is the failure of the line that restarted.
  printf '// saved\n// settings\nqdrl_orange "x"\n' > bad.cfg
  printf 'expect qdrl_blue 0\n\n\n\nrestart\n' > restarts.qdrl
  expect_exit 1 "$host" --config bad.cfg restarts.qdrl
  [ "$(tail -n 1 err)" = "qdrl-host: restarts.qdrl: 1 expectation held; 1 other line failed (line 5); the run failed at start" ] ||
    fail "summary: $(cat err)"
  # A save that fails at the end: "held" alone would read as a pass.
  printf 'qdrl_blue 1\nexpect qdrl_blue 1\n' > saves.qdrl
  expect_exit 1 "$host" --config no-such-folder/s.cfg saves.qdrl
  expect_err "cannot write no-such-folder/s.cfg"
  [ "$(tail -n 1 err)" = "qdrl-host: saves.qdrl: 1 expectation held; the run failed at the end" ] || fail "summary: $(cat err)"
  ;;
very_many_failing_lines)
  # The verdict sorts the failed expectations from the other failed lines in
  # time in proportion to their number: ten times the lines, about ten times
  # the time, never a hundred.
  many_failures() {
    for ((i = 0; i < $1; i++)); do printf 'expect qdrl_blue 1\n'; done
    printf 'bogus\nexpect qdrl_blue 0\n'
  }
  many_failures 10000 > few.qdrl
  many_failures 100000 > many.qdrl
  started=$(date +%s%N)
  expect_exit 1 "$host" few.qdrl
  few_time=$(($(date +%s%N) - started))
  started=$(date +%s%N)
  expect_exit 1 "$host" many.qdrl
  many_time=$(($(date +%s%N) - started))
  summary=$(tail -n 1 err)
  [[ "$summary" == "qdrl-host: many.qdrl: 100000 of 100001 expectations failed (lines 1, 2, "* ]] ||
    fail "summary: ${summary:0:200}"
  [[ "$summary" == *", 99999, 100000); 1 other line failed (line 100001)" ]] || fail "summary: ...${summary: -200}"
  [ "$many_time" -lt $((30 * few_time + 1000000000)) ] ||
    fail "100,000 failing lines took $((many_time / 1000000)) ms, 10,000 took $((few_time / 1000000)) ms"
  ;;
accept_rewrites_failing_lines)
  # CRLF endings, a byte-order mark, indentation and a `when` are kept.
  printf '\xEF\xBB\xBFexpect qdrl_max_blue 200\r\nqdrl_enabled 1\r\nqdrl_blue 1\r\n' > s.qdrl
  printf '  expect qdrl_blue "0" when hooks=replace or hooks=add\r\nshoot blue 150\r\ntick 200\r\n' >> s.qdrl
  printf 'expect logs 3 "shot taken at orange net 150.499985"\r\nexpect goal orange\r\nexpect no-log\r\n' >> s.qdrl
  printf 'ball 1 2 93 0 0 0\r\nexpect ball 0 0 93 0 0 0\r\nexpect qdrl_max_blue 220\r\n' >> s.qdrl
  expect_exit 1 "$host" --accept s.qdrl
  expect_err "s.qdrl:1: expect qdrl_max_blue 200"
  expect_err "->  expect qdrl_max_blue 220.000000"
  [ "$(count_in err '\->  ')" -eq 5 ] || fail "changes told: $(cat err)"
  printf '\xEF\xBB\xBFexpect qdrl_max_blue 220.000000\r\nqdrl_enabled 1\r\nqdrl_blue 1\r\n' > want.qdrl
  printf '  expect qdrl_blue "1" when hooks=replace or hooks=add\r\nshoot blue 150\r\ntick 200\r\n' >> want.qdrl
  printf 'expect logs 5 "shot taken at orange net 150.499985"\r\nexpect goal orange\r\n' >> want.qdrl
  printf 'expect logs 5 "shot taken at orange net 150.499985"\r\n' >> want.qdrl
  printf 'ball 1 2 93 0 0 0\r\nexpect ball 1 2 93 0 0 0\r\nexpect qdrl_max_blue 220\r\n' >> want.qdrl
  # The three expect lines after the tick look at the same play: no-log becomes the line logged, with its count.
  cmp -s s.qdrl want.qdrl || fail "rewritten: $(od -c s.qdrl | head -30)"
  # Accepted, the script passes as it is.
  expect_exit 0 "$host" s.qdrl
  expect_err "7 expectations held"
  expect_exit 0 "$host" --accept s.qdrl
  expect_err "nothing to accept"
  cmp -s s.qdrl want.qdrl || fail "a passing script was changed"
  ;;
accept_refuses)
  failing_script > s.qdrl
  cp s.qdrl before.qdrl
  expect_exit 2 "$host" --accept < s.qdrl
  expect_err "rewrites a SCRIPT file"
  { printf '#> args: --accept\n'; cat s.qdrl; } > header.qdrl
  expect_exit 2 "$host" header.qdrl
  expect_err "a script may not rewrite itself"
  chmod a-w s.qdrl
  if [ ! -w s.qdrl ]; then
    expect_exit 1 "$host" --accept s.qdrl
    expect_err "it is not changed"
    cmp -s s.qdrl before.qdrl || fail "a read-only script was changed"
  fi
  chmod u+w s.qdrl
  # A line in a sourced script is not the top script's to rewrite; a line
  # whose result has a quote in it cannot be written back.
  printf 'expect qdrl_max_blue 1\n' > inner.qdrl
  printf 'source inner.qdrl\n' > outer.qdrl
  expect_exit 1 "$host" --accept outer.qdrl
  # An expectation failed: it is said where, not that nothing failed.
  expect_err "^qdrl-host: inner.qdrl:1: not accepted: a line of a sourced script is not rewritten$"
  grep -q "nothing to accept" err && fail "a failure in a sourced script is not nothing: $(cat err)"
  [ "$(cat inner.qdrl)" = "expect qdrl_max_blue 1" ] || fail "the sourced script was changed"
  # Sourced twice, its line is said once.
  printf 'source inner.qdrl\nsource inner.qdrl\n' > twice.qdrl
  expect_exit 1 "$host" --accept twice.qdrl
  [ "$(count_in err 'inner.qdrl:1: not accepted')" -eq 1 ] || fail "said more than once: $(cat err)"
  # A ball moving at an infinite speed: `expect ball` takes finite numbers only.
  printf 'ball 0 0 93 inf 0 0\ntick 1\nexpect ball 0 0 93 0 0 0\n' > inf.qdrl
  cp inf.qdrl inf.before
  expect_exit 1 "$host" --accept inf.qdrl
  expect_err "inf.qdrl:3: not accepted: what the run found cannot be written as an expect line"
  cmp -s inf.qdrl inf.before || fail "an expect line that cannot hold was written: $(cat inf.qdrl)"
  ;;
variant_messages_once)
  printf 'qdrl_enabled 1\nqdrl_blue 1\nqdrl_enabled 1.0\nshoot blue 150\ntick 200\n' > d.qdrl
  printf 'expect logs 5 "shot taken at orange net 150.499985"\nexpect goal nothing\n' >> d.qdrl
  expect_exit 1 "$host" --variant all d.qdrl
  # The failure under the 8 hooks=add variants once, with the rule; the wrong
  # line, the same under all 16, once as it is.
  [ "$(count_in err 'expectation failed')" -eq 1 ] || fail "failures: $(cat err)"
  expect_err "d.qdrl:6: expectation failed under variants where hooks=add: expected the log line"
  [ "$(count_in err 'd.qdrl:7: usage: expect')" -eq 1 ] || fail "usage: $(cat err)"
  grep -q 'd.qdrl:7: usage: expect.*(under' err && fail "a message of every variant says so: $(cat err)"
  # The diff the eight share is shown once.
  expect_exit 1 "$host" --variant all --diff d.qdrl
  [ "$(count_in out '^+++ ')" -eq 1 ] || fail "diffs: $(cat out)"
  grep -q "^the same diff for 8 variants: exactly when hooks=add$" out || fail "diff's variants: $(cat out)"
  ;;
accept_keeps_a_script_edited_during_the_run)
  # The run waits at `source started` (a FIFO, which opens once both sides
  # do) and then at `source edited` while the script is edited: a line is
  # added above the failing one, which is no longer line 2.
  mkfifo started edited || fail "mkfifo"
  printf 'qdrl_max_blue 150\nexpect qdrl_max_blue 200\nsource started\nsource edited\n' > s.qdrl
  "$host" --accept s.qdrl > out 2> err &
  run=$!
  echo '# the script is running' > started
  printf 'qdrl_max_blue 150\nexpect qdrl_min_blue 100\nexpect qdrl_max_blue 200\nsource started\nsource edited\n' \
    > want.qdrl
  cp want.qdrl new.qdrl && mv new.qdrl s.qdrl
  echo '# the script is edited' > edited
  wait "$run"
  code=$?
  [ "$code" -eq 1 ] || fail "exit $code: $(cat err)"
  cmp -s s.qdrl want.qdrl || fail "the edited script was changed: $(cat s.qdrl)"
  expect_err "s.qdrl:2: not accepted: the line is no longer the expect line that ran"
  ;;
a_script_from_a_pipe_runs)
  # A script named by a pipe (/dev/stdin, <(...)) can be read only once: the
  # run reads it, and --accept, which must read it again and replace it, refuses it.
  printf 'qdrl_max_blue 150\nexpect qdrl_max_blue 150\n' > s.qdrl
  expect_exit 0 "$host" /dev/stdin < <(cat s.qdrl)
  [ "$(cat err)" = "qdrl-host: /dev/stdin: 1 expectation held" ] || fail "the piped script did not run: $(cat err)"
  printf 'qdrl_max_blue 150\nexpect qdrl_max_blue 200\n' > f.qdrl
  expect_exit 2 "$host" --accept /dev/stdin < <(cat f.qdrl)
  expect_err "^qdrl-host: --accept rewrites a SCRIPT file: /dev/stdin is not a regular file$"
  # Given a file through standard input's name, that file is the script.
  expect_exit 1 "$host" --accept /dev/stdin < f.qdrl
  [ "$(tail -n 1 f.qdrl)" = "expect qdrl_max_blue 150" ] || fail "not accepted: $(cat f.qdrl)"
  # --variant all reads the script once for each variant: a pipe is refused before any runs.
  expect_exit 2 "$host" --variant all /dev/stdin < <(cat s.qdrl)
  [ "$(cat err)" = "qdrl-host: cannot open script /dev/stdin: not a regular file, and --variant all reads it once for each variant" ] ||
    fail "a piped script under --variant all: $(cat err)"
  [ ! -s out ] || fail "a variant ran: $(cat out)"
  ;;
when_rule_of_many_nots)
  # A line of 200,000 "not"s (within the 1 MiB a line may hold) is read, not
  # a crash: an even count of them is the choice itself.
  { printf 'expect no-log when'; printf ' not%.0s' $(seq 200000)
    printf ' hooks=replace\n'; } > nots.qdrl
  expect_exit 0 "$host" nots.qdrl
  [ "$(cat err)" = "qdrl-host: nots.qdrl: 1 expectation held" ] || fail "verdict: $(cat err)"
  { printf 'expect no-log when not'; printf ' not%.0s' $(seq 200000)
    printf ' hooks=replace\n'; } > odd.qdrl
  expect_exit 0 "$host" odd.qdrl
  [ ! -s err ] || fail "an odd count of nots is the other choice, not checked here: $(cat err)"
  ;;
variant_choice_suggestions)
  # Every choice of --variant gets the name a typo meant, "all" among them.
  printf 'expect no-log\n' > s.qdrl
  for pair in 'al:all' 'ALL:all' 'hooks=ad:hooks=add' 'same-value=notfy:same-value=notify'; do
    expect_exit 2 "$host" --variant "${pair%%:*}" s.qdrl
    expect_err "; did you mean ${pair#*:}?$"
  done
  ;;
accept_never_weakens_a_log_line)
  # A text never logged is not turned into a count of 0; a no-log becomes each
  # line logged with its count, several lines taking the old one's indentation.
  printf 'qdrl_enabled 1\nqdrl_blue 1\nshoot blue 150\ntick 200\nshoot blue 120\ntick 200\n' > s.qdrl
  printf 'expect logs 1 "shot taken at blue net 150.5"\n  expect no-log\n' >> s.qdrl
  printf 'expect log "shot taken at orange net 150" within 0.01\nexpect log "*blue*" (glob)\n' >> s.qdrl
  cp s.qdrl before.qdrl
  expect_exit 1 "$host" --accept s.qdrl
  expect_err 's.qdrl:7: not accepted: no line logged differs from "shot taken at blue net 150.5" only in its numbers'
  expect_err 'it logged "shot taken at orange net 120.499992" 6 times, "shot taken at orange net 150.499985" 5 times'
  expect_err 's.qdrl:9: not accepted: 2 lines logged differ from it only in their numbers'
  expect_err 's.qdrl:10: not accepted: no line logged matches the pattern, and a pattern is not guessed'
  { head -n 7 before.qdrl
    printf '  expect logs 6 "shot taken at orange net 120.499992"\n  expect logs 5 "shot taken at orange net 150.499985"\n'
    tail -n 2 before.qdrl; } > want.qdrl
  cmp -s s.qdrl want.qdrl || fail "rewritten: $(cat s.qdrl)"
  ;;
accept_across_variants)
  # Counts that differ by hooks and same-value: one line per outcome, with the
  # when the summary words; the script then passes under all 16.
  printf 'qdrl_enabled 1\nqdrl_blue 1\nqdrl_enabled 1\nshoot blue 150\ntick 200\n' > s.qdrl
  printf 'expect logs 1 "shot taken at orange net 150.5"\nexpect goal orange\nexpect qdrl_blue 0\n' >> s.qdrl
  cp s.qdrl before.qdrl
  expect_exit 1 "$host" --accept --variant all s.qdrl
  grep -q "^0 of 16 variants passed$" out || fail "verdicts: $(cat out)"
  { head -n 5 before.qdrl
    printf 'expect logs 5 "shot taken at orange net 150.499985" when not (hooks=add and same-value=notify)\n'
    printf 'expect logs 10 "shot taken at orange net 150.499985" when hooks=add and same-value=notify\n'
    printf 'expect goal orange\nexpect qdrl_blue 1\n'; } > want.qdrl
  cmp -s s.qdrl want.qdrl || fail "accepted: $(cat s.qdrl)"
  expect_exit 0 "$host" --variant all s.qdrl
  grep -q "^all 16 of 16 variants passed$" out || fail "after acceptance: $(cat out)"
  expect_exit 0 "$host" --accept --variant all s.qdrl
  expect_err "nothing to accept"
  cmp -s s.qdrl want.qdrl || fail "a passing script was changed"
  # One variant: its result only where it differs from the default host's,
  # the old line kept for the others, and said so.
  printf 'qdrl_enabled 1\nqdrl_blue 1\nqdrl_enabled 1\nshoot blue 150\ntick 200\n' > one.qdrl
  printf 'expect logs 5 "shot taken at orange net 150.499985"\nexpect qdrl_blue 0\n' >> one.qdrl
  expect_exit 1 "$host" --accept --variant hooks=add one.qdrl
  expect_err "the default host's result differs"
  { head -n 5 before.qdrl
    printf 'expect logs 10 "shot taken at orange net 150.499985" when hooks=add\n'
    printf 'expect logs 5 "shot taken at orange net 150.499985" when hooks=replace\n'
    printf 'expect qdrl_blue 1\n'; } > want.qdrl
  cmp -s one.qdrl want.qdrl || fail "accepted under hooks=add: $(cat one.qdrl)"
  expect_exit 0 "$host" one.qdrl
  expect_exit 0 "$host" --variant hooks=add one.qdrl
  ;;
accept_under_a_variant_when_the_script_is_edited_between_its_runs)
  # --accept --variant V runs the script under the default host, then under
  # V, each waiting at `source gate` (a FIFO). The expect line, past the
  # first 8 KiB, is edited in place while each waits: the default host's
  # run sees "300" there, V's "200", if they read the file as they go. They
  # run the text read whole at the start, and the file is that text again
  # at the end: the line is accepted as both found it, with no `when`.
  mkfifo gate || fail "mkfifo"
  { printf 'qdrl_max_blue 150\nsource gate\n'
    for ((i = 0; i < 400; i++)); do printf '# a comment line of the story, to fill the first read\n'; done
    printf 'expect qdrl_max_blue 200\n'; } > s.qdrl
  at=$(grep -bo 'qdrl_max_blue 200' s.qdrl | cut -d: -f1)
  at=$((at + 14))
  "$host" --accept --variant hooks=add s.qdrl > out 2> err &
  run=$!
  exec 3> gate # opens once the default host's run waits there
  printf '300' | dd of=s.qdrl bs=1 seek="$at" conv=notrunc status=none
  exec 3>&-
  # The default host's run has read the gate to its end and closed it before V's opens it.
  for ((i = 0; i < 1000; i++)); do
    # grep reads all of it: with -q, ls cut off early would fail the pipe (pipefail).
    ls -l "/proc/$run/fd" 2> /dev/null | grep '/gate$' > /dev/null || break
    sleep 0.01
  done
  exec 3> gate # V's run
  printf '200' | dd of=s.qdrl bs=1 seek="$at" conv=notrunc status=none
  exec 3>&-
  wait "$run"
  code=$?
  [ "$code" -eq 1 ] || fail "exit $code: $(cat err)"
  grep -q "default host's result differs" err && fail "the runs ran different texts: $(cat err)"
  [ "$(tail -n 1 s.qdrl)" = "expect qdrl_max_blue 150" ] || fail "accepted as: $(tail -n 1 s.qdrl)"
  ;;
accept_found_folder_never_clobbers)
  # --found, given by --accept --variant all to its children, writes a new
  # file of its own or nothing: a file that is there already, or a link, is
  # left as it is and the run fails, saying so.
  printf 'expect qdrl_max_blue 200\n' > s.qdrl
  mkdir docs
  echo 'a user file' > docs/0.found
  echo 'a link target' > target.txt
  ln -s ../target.txt docs/1.found
  expect_exit 1 "$host" --found docs s.qdrl
  expect_err "^qdrl-host: --found docs: cannot write docs/0.found: "
  [ "$(cat docs/0.found)" = 'a user file' ] || fail "a user's file was written over: $(cat docs/0.found)"
  expect_exit 1 "$host" --found docs --variant commands=deferred s.qdrl
  [ "$(cat target.txt)" = 'a link target' ] || fail "a link was followed: $(cat target.txt)"
  [ -L docs/1.found ] || fail "the link was replaced"
  # A folder that is not there: said, never silent.
  expect_exit 1 "$host" --found no-such-folder s.qdrl
  expect_err "^qdrl-host: --found no-such-folder: cannot write no-such-folder/0.found: "
  ;;
accept_a_script_turned_into_a_fifo)
  # The script, a file when the run starts, is a FIFO when --accept would
  # rewrite it: said and left, never waited on.
  mkfifo gate
  printf 'source gate\nexpect qdrl_max_blue 200\n' > s.qdrl
  timeout -k 5 20 "$host" --accept s.qdrl > out 2> err &
  run=$!
  exec 3> gate
  mv s.qdrl old.qdrl
  mkfifo s.qdrl
  exec 3>&-
  wait "$run"
  code=$?
  [ "$code" -eq 1 ] || fail "exit $code (124: it waited on the FIFO): $(cat err)"
  expect_err "^qdrl-host: --accept: s.qdrl is no longer a regular file; it is not changed$"
  [ -p s.qdrl ] || fail "the FIFO was replaced"
  ;;
accept_under_a_variant_restarts_as_a_run_does)
  # The default host's run, made to compare with, saves its settings as a
  # run does, into a copy of its own: a restart reads back what the script
  # set, under both hosts alike, so no host choice is said to matter.
  for config in command-line header; do
    if [ "$config" = header ]; then
      printf '#> args: --config saved.cfg\n' > s.qdrl
      set -- s.qdrl
    else
      : > s.qdrl
      set -- --config c.cfg s.qdrl
    fi
    printf 'qdrl_max_blue 150\nrestart\nexpect qdrl_max_blue 100\n' >> s.qdrl
    expect_exit 1 "$host" --accept --variant hooks=add "$@"
    grep -q "default host's result differs" err && fail "$config: a difference of the host's choices was made up: $(cat err)"
    [ "$(tail -n 1 s.qdrl)" = 'expect qdrl_max_blue 150' ] || fail "$config: accepted as: $(cat s.qdrl)"
    expect_exit 0 "$host" "$@"
  done
  [ ! -e saved.cfg ] || fail "the header's config file was written"
  ;;
accept_a_script_edited_above_its_line)
  # The play above a failing line is edited while the run waits at `source
  # gate`: the line is as it ran, but what it found was found by play the
  # script no longer holds. Nothing is accepted.
  mkfifo gate
  printf 'qdrl_enabled 1\nqdrl_blue 1\nshoot blue 150\nsource gate\ntick 200\n' > s.qdrl
  printf 'expect logs 1 "shot taken at orange net 150.499985"\n' >> s.qdrl
  "$host" --accept s.qdrl > out 2> err &
  run=$!
  exec 3> gate
  sed 's/^tick 200$/tick 2/' s.qdrl > new.qdrl && mv new.qdrl s.qdrl
  cp s.qdrl want.qdrl
  exec 3>&-
  wait "$run"
  code=$?
  [ "$code" -eq 1 ] || fail "exit $code: $(cat err)"
  cmp -s s.qdrl want.qdrl || fail "accepted in a script edited during the run: $(cat s.qdrl)"
  expect_err "s.qdrl:6: not accepted: the script was edited during the run, and what the line found may not hold for it now"
  ;;
accept_across_variants_never_waits_on_a_fifo)
  # A FIFO sourced to hold each variant at one point (so that the script
  # could be edited between them) is refused in every child, which reads no
  # input: the run neither waits nor accepts from play that no variant ran.
  mkfifo gate
  printf 'qdrl_enabled 1\nqdrl_blue 1\nshoot blue 150\nsource gate\ntick 200\n' > s.qdrl
  printf 'expect logs 1 "shot taken at orange net 150.499985"\n' >> s.qdrl
  timeout 120 "$host" --accept --variant all s.qdrl > out 2> err
  code=$?
  [ "$code" -eq 1 ] || fail "exit $code: $(cat err)"
  [ "$(grep -c 'FAILED with exit code 1$' out)" -eq 16 ] || fail "$(cat out)"
  expect_err "^qdrl-host: s.qdrl:4: source: gate is not a regular file, and --variant all reads it once for each variant"
  ;;
*)
  fail "no case $case_name"
  ;;
esac
