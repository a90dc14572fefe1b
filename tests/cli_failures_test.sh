#!/usr/bin/env bash
# qdrl-host fails loudly: exit codes and messages for scripts that cannot be
# read, settings paths that are not files or cannot be read, output that
# cannot be written, and signals, which stop the run and still save.
# Usage: cli_failures_test.sh QDRL_HOST CASE
# shellcheck source=shell_case.sh
source "$(dirname "$0")/shell_case.sh"
# running_child: sets $child to the child process $pid runs, once it has started one.
running_child() {
  child=""
  while [ -z "$child" ]; do
    kill -0 "$pid" 2> /dev/null || fail "the host ended early: $(cat err)"
    child=$(pgrep -P "$pid") || sleep 0.05
  done
}
# start_hanging_variant_run: --variant all with a module that hangs on a car
# event under hooks=add, its verdicts readable on descriptor 3, its pid in $pid.
start_hanging_variant_run() {
  printf 'cars 1\ntick\n' > s.qdrl
  mkdir tmp
  mkfifo out
  TMPDIR="$work/tmp" "$host" --variant all --time-limit 600 --module "$(dirname "$host")/misbehaving_hang.so" \
    s.qdrl > out 2> err &
  pid=$!
  exec 3< out
}
# wait_for_file FILE: until the host has written it, however slow the machine.
wait_for_file() { while [ ! -f "$1" ]; do kill -0 "$pid" 2> /dev/null || fail "the host ended early"; sleep 0.05; done; }

# A script that keeps the host busy for minutes, in lines of a fraction of a
# second that each print a line.
slow_script() {
  printf 'qdrl_min_blue 91\ncars 8\nqdrl_enabled 1\necho ready\n'
  for _ in $(seq 1 2000); do printf 'tick 100000\nhelp\n'; done
}

case $case_name in
script_is_a_directory)
  mkdir d
  expect_exit 2 "$host" d < /dev/null
  expect_err "qdrl-host: cannot open script d: Is a directory"
  ;;
config_is_a_directory)
  mkdir d.cfg
  echo "qdrl_min_blue 91" > s.qdrl
  expect_exit 2 "$host" --config d.cfg s.qdrl
  expect_err "^qdrl-host: d.cfg: is a directory, not a config file$"
  [ -d d.cfg ] || fail "the directory is gone"
  ;;
config_cannot_be_read)
  printf 'qdrl_min_blue "95"\n' > qdrl.cfg
  chmod 000 qdrl.cfg
  chmod 755 "$work"
  echo "qdrl_min_blue 91" > s.qdrl
  run=()
  if [ "$(id -u)" -eq 0 ]; then
    # The superuser reads any file: run the host as nobody.
    as_nobody
    run=("${nobody[@]}")
  fi
  expect_exit 1 "${run[@]}" "$host" --config qdrl.cfg s.qdrl
  expect_err "^qdrl-host: qdrl.cfg: cannot be read: Permission denied; the settings start from their defaults and are not saved$"
  [ "$(stat -c %a qdrl.cfg)" = 0 ] || fail "the mode changed to $(stat -c %a qdrl.cfg)"
  [ "$(cat qdrl.cfg)" = 'qdrl_min_blue "95"' ] || fail "the file changed: $(cat qdrl.cfg)"
  ;;
output_to_a_full_device)
  printf 'echo hello\nqdrl_min_blue\n' > s.qdrl
  expect_exit 1 "$host" s.qdrl > /dev/full
  expect_err "^qdrl-host: cannot write standard output: No space left on device$"
  # Errors that cannot be written fail the run too.
  printf 'no_such_command\n' > e.qdrl
  "$host" e.qdrl > /dev/null 2> /dev/full; code=$?
  [ "$code" -eq 1 ] || fail "a full standard error gave exit $code"
  ;;
sigterm_saves|sigint_saves|sighup_saves)
  signal=TERM; want=143
  [ "$case_name" = sigint_saves ] && { signal=INT; want=130; }
  # A closed terminal: the session is saved as at SIGTERM.
  [ "$case_name" = sighup_saves ] && { signal=HUP; want=129; }
  slow_script > s.qdrl
  mkfifo out
  # A background job ignores SIGINT unless it installs its own handler: the
  # host's handler is what is tested.
  "$host" --config qdrl.cfg s.qdrl > out 2> err &
  pid=$!
  exec 3< out
  read -r first <&3 || fail "no output"
  [ "$first" = ready ] || fail "unexpected first line: $first"
  sleep 0.3
  kill -s "$signal" "$pid"
  cat <&3 > /dev/null
  wait "$pid"; code=$?
  [ "$code" -eq "$want" ] || fail "SIG$signal gave exit $code, expected $want (stderr: $(cat err))"
  expect_err "stopped by signal"
  grep -q '^qdrl_min_blue "91"$' qdrl.cfg || fail "the settings were not saved: $(cat qdrl.cfg 2>&1)"
  ;;
long_tick_is_interrupted)
  # The save at the unload shows the host is running; the ticks come after.
  { printf 'qdrl_min_blue 91\ncars 8\nqdrl_enabled 1\nplugin unload\nplugin load\n'
    for _ in $(seq 1 200); do echo 'tick 1000000'; done; echo 'echo not reached'; } > s.qdrl
  mkfifo out
  "$host" --config qdrl.cfg s.qdrl > out 2> err &
  pid=$!
  exec 3< out
  wait_for_file qdrl.cfg
  sleep 0.5
  start=$(date +%s%N)
  kill -s INT "$pid"
  rest=$(cat <&3)
  wait "$pid"; code=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ "$code" -eq 130 ] || fail "exit $code, expected 130 (stderr: $(cat err))"
  case $rest in *"not reached"*) fail "the run went on: $rest" ;; esac
  grep -q '^qdrl_min_blue "91"$' qdrl.cfg || fail "the settings were not saved"
  # Each line of a million frames takes most of a second or more; the whole
  # script, minutes.
  echo "stopped ${ms} ms after SIGINT, inside a tick of a million frames"
  ;;
waiting_for_input_is_interrupted)
  # The host waits for a line on standard input; SIGTERM ends the wait.
  mkfifo in out
  "$host" --config qdrl.cfg < in > out 2> err &
  pid=$!
  exec 4> in
  exec 3< out
  printf 'qdrl_min_blue 91\nplugin unload\nplugin load\n' >&4
  # Once the unload has saved, the host is running and soon waits for more.
  wait_for_file qdrl.cfg
  sleep 0.5
  kill -s TERM "$pid"
  wait "$pid"; code=$?
  exec 4>&-
  [ "$code" -eq 143 ] || fail "exit $code, expected 143 (stderr: $(cat err))"
  grep -q '^qdrl_min_blue "91"$' qdrl.cfg || fail "the settings were not saved"
  ;;
closed_pipe_saves)
  slow_script > s.qdrl
  # head takes the first line and leaves: the host's next writes meet a closed pipe.
  { "$host" --config qdrl.cfg s.qdrl 2> err; echo $? > code; } | head -n 1 > first
  code=$(cat code)
  [ "$code" -eq 141 ] || fail "a closed pipe gave exit $code, expected 141 (stderr: $(cat err))"
  expect_err "^qdrl-host: cannot write standard output: Broken pipe$"
  grep -q '^qdrl_min_blue "91"$' qdrl.cfg || fail "the settings were not saved: $(cat qdrl.cfg 2>&1)"
  ;;
settings_on_a_full_disk)
  # A small file system of its own, filled up: needs the superuser (77: skipped).
  mkdir disk
  if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o size=64k tmpfs disk 2> /dev/null; then
    skip "cannot mount a small file system here"
  fi
  trap 'umount "$work/disk" 2> /dev/null; remove_work' EXIT
  printf '// mine\nqdrl_min_blue "95"\n' > disk/qdrl.cfg
  dd if=/dev/zero of=disk/fill bs=4k count=100 2> /dev/null
  echo "qdrl_min_blue 91" > s.qdrl
  expect_exit 1 "$host" --config disk/qdrl.cfg s.qdrl
  expect_err "^qdrl-host: disk/qdrl.cfg: cannot write disk/qdrl.cfg: No space left on device$"
  [ "$(cat disk/qdrl.cfg)" = "$(printf '// mine\nqdrl_min_blue "95"')" ] || fail "the file changed: $(cat disk/qdrl.cfg)"
  [ "$(ls disk)" = "$(printf 'fill\nqdrl.cfg')" ] || fail "a temporary file was left behind: $(ls disk)"
  ;;
variant_copies_on_a_full_disk)
  # Each variant starts from a copy of the settings in the temporary folder:
  # a copy that the full disk cut short must fail the run, never let every
  # variant start from nothing and pass where a plain run fails.
  mkdir disk
  if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o size=64k tmpfs disk 2> /dev/null; then
    skip "cannot mount a small file system here"
  fi
  trap 'umount "$work/disk" 2> /dev/null; remove_work' EXIT
  { printf 'qdrl_max_blue "180"\n'; for i in $(seq 1 40); do printf '// note %02d, long enough to need a block\n' "$i"; done; } > my.cfg
  cp my.cfg my.orig
  printf 'expect qdrl_max_blue "220.000000"\n' > s.qdrl
  expect_exit 1 "$host" --config my.cfg s.qdrl
  dd if=/dev/zero of=disk/fill bs=4k count=100 2> /dev/null
  TMPDIR="$work/disk" "$host" --variant all --config my.cfg s.qdrl > out 2> err; code=$?
  [ "$code" -eq 2 ] || fail "exit $code on a full disk: $(cat out err)"
  ! grep -q "variants passed" out || fail "a verdict on variants that never got their settings: $(cat out)"
  expect_err "^qdrl-host: --variant all: cannot copy my.cfg into $work/disk: No space left on device; stopped after 0 of 16 variants$"
  cmp -s my.cfg my.orig || fail "the config file changed: $(cat my.cfg)"
  [ "$(ls disk)" = fill ] || fail "left on the disk: $(ls -R disk)"
  ;;
variant_children_read_no_input)
  # The variants must all see the same script: a child reading the parent's
  # input would take the lines from the next, which would pass on nothing.
  printf 'source /dev/stdin\n' > s.qdrl
  mkdir tmp
  printf 'qdrl_min_blue 91\nexpect qdrl_min_blue "91"\n' | TMPDIR="$work/tmp" "$host" --variant all s.qdrl > out 2> err
  code=$?
  [ "$code" -eq 1 ] || fail "exit $code: $(cat out err)"
  grep -q "^0 of 16 variants passed$" out || fail "a variant passed on input it never read: $(cat out)"
  expect_err "^qdrl-host: s.qdrl:1: source: /dev/stdin is not a regular file, and --variant all reads it once for each variant (standard input is read by none)$"
  ;;
variant_script_named_through_standard_input)
  # A script named by one of the parent's own descriptors is a file there, but
  # the children, whose input is empty, would read nothing and pass.
  printf 'qdrl_min_blue 91\nexpect qdrl_min_blue "92"\n' > s.qdrl
  mkdir tmp
  for name in /dev/stdin /dev/fd/0 /proc/self/fd/0; do
    TMPDIR="$work/tmp" "$host" --variant all "$name" < s.qdrl > out 2> err
    code=$?
    [ "$code" -eq 2 ] || fail "$name: exit $code: $(cat out err)"
    ! grep -q "variants passed" out || fail "$name: a verdict on a script the children never read: $(cat out)"
    expect_err "^qdrl-host: cannot open script $name: it names a file this run was handed open, which --variant all cannot hand its children; name the file itself$"
  done
  ;;
progress_that_cannot_be_written)
  # A run told to keep its line numbers in a file it cannot write says so and
  # fails: the numbers are what a reader of the file waits on.
  printf 'echo hi\n' > s.qdrl
  mkdir folder
  while IFS='|' read -r target reason; do
    expect_exit 1 "$host" --progress "$target" s.qdrl > out
    expect_err "^qdrl-host: --progress $target: cannot write the line numbers ($reason)$"
    grep -qx hi out || fail "$target: the script did not run: $(cat out)"
  done <<'TARGETS'
/dev/full|No space left on device
no/such/folder/p|No such file or directory
folder|Is a directory
TARGETS
  ;;
variant_output_on_a_full_disk)
  # What a child prints goes to the temporary folder: cut there, it is no
  # ground for a verdict, a rule or a diff.
  mkdir disk
  if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o size=64k tmpfs disk 2> /dev/null; then
    skip "cannot mount a small file system here"
  fi
  trap 'umount "$work/disk" 2> /dev/null; remove_work' EXIT
  { printf 'qdrl_min_blue 91\n'; for i in $(seq 1 200); do printf 'expect qdrl_min_blue "91"\n'; done; } > s.qdrl
  expect_exit 0 "$host" --variant all s.qdrl > /dev/null
  dd if=/dev/zero of=disk/fill bs=4k count=100 2> /dev/null
  for options in "" "--diff"; do
    # shellcheck disable=SC2086
    TMPDIR="$work/disk" "$host" --variant all $options s.qdrl > out 2> err; code=$?
    [ "$code" -eq 2 ] || fail "$options: exit $code on a full disk: $(cat out err)"
    ! grep -Eq "variants passed|fails |print the same console" out || fail "$options: a verdict on cut output: $(cat out)"
    grep -q "^variant commands=now,hooks=replace,same-value=notify,held=differing: no verdict: " out || fail "$(cat out)"
    expect_err "^qdrl-host: --variant all: variant commands=now,hooks=replace,same-value=notify,held=differing: .*$work/disk.*; stopped after 0 of 16 variants$"
    [ "$(ls disk)" = fill ] || fail "left on the disk: $(ls -R disk)"
  done
  ;;
variant_stop_states_rules_over_those_that_ran)
  # The first two variants say a line, the third hangs until the signal: the
  # line is said of the two that ran, never of variants that did not.
  printf 'echo ready\nqdrl_no_such_setting 1\ncars 1\ntick\n' > s.qdrl
  mkdir tmp
  mkfifo out
  TMPDIR="$work/tmp" "$host" --variant all --time-limit 600 --module "$(dirname "$host")/misbehaving_hang.so" \
    s.qdrl > out 2> err &
  pid=$!
  exec 3< out
  read -r _ <&3 && read -r _ <&3 || fail "fewer than two verdicts"
  running_child
  kill -s INT "$pid"
  rest=$(cat <&3)
  wait "$pid"; code=$?
  [ "$code" -eq 130 ] || fail "exit $code: $(cat err)"
  [ "$rest" = "stopped by signal 2 after 2 of 16 variants" ] || fail "then printed: $rest"
  expect_err "^qdrl-host: s.qdrl:2: .*(under every variant that ran (2 of 16))$"
  ! grep -q "variants where" err || fail "a rule over variants that never ran: $(cat err)"
  ;;
variant_start_fails_as_a_single_run)
  # Whatever stops or fails a plain run at its start does the same to
  # --variant all, with the same messages, naming the user's own file.
  printf 'qdrl_blue 1\nexpect qdrl_blue "1"\n' > s.qdrl
  mkdir tmp dir.cfg
  mkfifo fifo.cfg
  ln -s loop.cfg loop.cfg
  printf '// mine\nqdrl_min_blue "fast"\n' > refused.cfg
  printf 'qdrl_blue "1"\nqdrl_max_blue "1e99"\n' > large.cfg
  for options in "--config dir.cfg" "--config fifo.cfg" "--config loop.cfg" "--config refused.cfg" \
                 "--config large.cfg" "--module no-such-module.so"; do
    cp refused.cfg refused.orig
    # shellcheck disable=SC2086
    TMPDIR="$work/tmp" "$host" --variant all $options s.qdrl > all.out 2> err; code=$?
    cmp -s refused.cfg refused.orig || fail "$options: --variant all changed a file: $(cat refused.cfg)"
    # shellcheck disable=SC2086
    "$host" $options s.qdrl > single.out 2> single.err; single=$?
    cp refused.orig refused.cfg
    [ "$single" -ne 0 ] || fail "$options: a plain run passed"
    [ "$code" -eq "$single" ] || fail "$options: --variant all exit $code, a plain run $single (stderr: $(cat err))"
    while IFS= read -r line; do
      grep -Fxq -- "$line" err || fail "$options: --variant all does not say \"$line\": $(cat err)"
    done < <(grep -Ev ': [0-9]+ (of [0-9]+ )?expectations? (held|failed)' single.err)
    ! grep -q "variants passed" all.out || fail "$options: variants ran: $(cat all.out)"
    ! grep -q "qdrl-host-" err || fail "$options: a message names a temporary file: $(cat err)"
    expect_err "no variant was run"
  done
  # A warning about the file names it too, and the variants run.
  printf 'qdrl_blue "1"\nqdrl_blue "1"\n' > twice.cfg
  TMPDIR="$work/tmp" "$host" --variant all --config twice.cfg s.qdrl > all.out 2> err; code=$?
  [ "$code" -eq 0 ] || fail "a warning failed the run: exit $code (stderr: $(cat err))"
  grep -q "^all 16 of 16 variants passed$" all.out || fail "$(cat all.out)"
  expect_err "^qdrl-host: twice.cfg:2: warning: "
  ! grep -q "qdrl-host-" err || fail "a message names a temporary file: $(cat err)"
  [ -z "$(ls -A "$work/tmp")" ] || fail "left in the temporary folder: $(ls -A "$work/tmp")"
  ;;
variant_output_cannot_be_written)
  printf 'echo hello\n' > s.qdrl
  expect_exit 1 "$host" --variant all s.qdrl > /dev/full
  expect_err "^qdrl-host: cannot write standard output: No space left on device$"
  # A pipe whose reader has gone, made so before the first verdict.
  mkfifo pipe
  exec 3<> pipe 4> pipe
  exec 3<&-
  expect_exit 1 "$host" --variant all s.qdrl >&4
  exec 4>&-
  expect_err "^qdrl-host: cannot write standard output: Broken pipe$"
  ;;
variant_sigint_stops_every_child|variant_sigterm_stops_every_child|variant_sighup_stops_every_child)
  signal=${case_name#variant_sig}; signal=${signal%%_*}; signal=${signal^^}
  number=$(kill -l "$signal")
  # The module hangs on a car event under hooks=add: the first two variants
  # pass, the third hangs until the signal comes.
  start_hanging_variant_run
  read -r first <&3 && read -r second <&3 || fail "fewer than two verdicts"
  [[ "$second" == *": passed" ]] || fail "unexpected verdict: $second"
  running_child
  kill -s "$signal" "$pid"
  rest=$(cat <&3)
  wait "$pid"; code=$?
  [ "$code" -eq $((128 + number)) ] || fail "SIG$signal gave exit $code (stderr: $(cat err))"
  [ "$rest" = "stopped by signal $number after 2 of 16 variants" ] || fail "then printed: $rest"
  state=$(awk '{print $3}' "/proc/$child/stat" 2> /dev/null)
  [ -z "$state" ] || { kill -9 "$child"; fail "the hung child $child is still there ($state)"; }
  [ -z "$(ls -A tmp)" ] || fail "left in the temporary folder: $(ls -A tmp)"
  ;;
variant_child_ends_with_its_parent)
  # Its temporary folder, which a parent killed this way leaves, goes with $work.
  start_hanging_variant_run
  read -r _ <&3 && read -r _ <&3 || fail "fewer than two verdicts"
  running_child
  kill -9 "$pid"
  wait "$pid"
  # The kernel ends the child as its parent dies; allow a stalled machine
  # plenty of time before calling it left behind.
  for _ in $(seq 1 300); do
    state=$(awk '{print $3}' "/proc/$child/stat" 2> /dev/null)
    [ -z "$state" ] || [ "$state" = Z ] && break
    sleep 0.1
  done
  [ -z "$state" ] || [ "$state" = Z ] || { kill -9 "$child"; fail "the child $child outlived its parent"; }
  ;;
sighup_removes_the_scripts_config_copy)
  # A script's own config file is worked on as a copy in a temporary
  # folder, which a closed terminal must not leave behind.
  { printf '#> args: --config own.cfg\n'; slow_script; } > s.qdrl
  printf 'qdrl_min_blue "90"\n' > own.cfg
  cp own.cfg own.orig
  mkdir tmp
  mkfifo out
  TMPDIR="$work/tmp" "$host" s.qdrl > out 2> err &
  pid=$!
  exec 3< out
  read -r first <&3 || fail "no output"
  [ "$first" = ready ] || fail "unexpected first line: $first"
  kill -s HUP "$pid"
  cat <&3 > /dev/null
  wait "$pid"; code=$?
  [ "$code" -eq 129 ] || fail "SIGHUP gave exit $code (stderr: $(cat err))"
  [ -z "$(ls -A tmp)" ] || fail "left in the temporary folder: $(ls -A tmp)"
  cmp -s own.cfg own.orig || fail "the script's own config file was written: $(cat own.cfg)"
  ;;
variant_ctrl_c_gives_no_verdict)
  # Ctrl-C reaches the whole process group: the running child stops at once,
  # and its variant is neither passed nor failed.
  slow_script > s.qdrl
  mkdir tmp
  TMPDIR="$work/tmp" setsid "$host" --variant all s.qdrl > out 2> err &
  pid=$!
  while ! ls tmp/*/0.line > /dev/null 2>&1; do
    kill -0 "$pid" 2> /dev/null || fail "the host ended early: $(cat out err)"; sleep 0.02
  done
  sleep 0.2
  kill -s INT -- "-$pid"
  wait "$pid"; code=$?
  [ "$code" -eq 130 ] || fail "exit $code (stdout: $(cat out), stderr: $(cat err))"
  [ "$(cat out)" = "stopped by signal 2 after 0 of 16 variants" ] || fail "printed: $(cat out)"
  ;;
hang_in_a_sourced_file_names_it)
  printf 'echo a car event next\ncars 1\ntick\n' > inner.qdrl
  printf 'echo start\nsource inner.qdrl\necho after\n' > s.qdrl
  mkdir tmp
  limit=${QDRL_HANG_LIMIT:-2}
  TMPDIR="$work/tmp" "$host" --variant all --time-limit "$limit" --module "$(dirname "$host")/misbehaving_hang.so" \
    s.qdrl > out 2> err; code=$?
  [ "$code" -eq 1 ] || fail "exit $code: $(cat out err)"
  [ "$(grep -cF "HUNG: stopped after $limit s at inner.qdrl:3" out)" -eq 8 ] || fail "$(cat out)"
  ;;
option_errors)
  printf 'echo hi\n' > s.qdrl
  printf '#>args: --trace\necho hi\n' > tight.qdrl
  printf '# about\n  #> ARGS: --trace\necho hi\n' > upper.qdrl
  while IFS='|' read -r message args; do
    # shellcheck disable=SC2086
    expect_exit 2 "$host" $args < /dev/null
    expect_err "$message"
  done <<'CASES'
^qdrl-host: --time-limit limits each variant of --variant all; give both$|--time-limit 5 s.qdrl
^qdrl-host: --time-limit: "0" is no number of seconds above 0 and below 1000000 (such as 30 or 2.5)$|--variant all --time-limit 0 s.qdrl
^qdrl-host: --time-limit: "0x10" is no number|--variant all --time-limit 0x10 s.qdrl
^qdrl-host: --time-limit: "1e3" is no number|--variant all --time-limit 1e3 s.qdrl
^qdrl-host: --child-of: "abc" is no process number$|--child-of abc s.qdrl
^qdrl-host: --refuse "no_such_setting" never matches: every command the module issues sets one of its settings, and it has none named "no_such_setting"$|--refuse no_such_setting s.qdrl
^qdrl-host: tight.qdrl:1: an options line is written "#> args: OPTION...", exactly so$|tight.qdrl
^qdrl-host: upper.qdrl:2: an options line is written|upper.qdrl
CASES
  ;;
lines_longer_than_a_mebibyte)
  # Endless input ends in an error naming file and line, in bounded memory.
  printf 'echo before\nsource /dev/zero\necho after\n' > s.qdrl
  # (AddressSanitizer reserves more address space than any such limit.)
  limit=2000000
  { [[ "$(ldd "$host" 2> /dev/null)" == *libasan* ]] || grep -qa __asan_init "$host"; } && limit=unlimited
  ( ulimit -v "$limit"; "$host" s.qdrl > out 2> err ); code=$?
  [ "$code" -eq 1 ] || fail "exit $code: $(cat err)"
  expect_err '^qdrl-host: /dev/zero:1: the line is longer than 1 MiB; the rest of /dev/zero is not run$'
  [ "$(cat out)" = "$(printf 'before\nafter')" ] || fail "printed: $(cat out)"
  # A settings line as long is an error too, and the file is never written.
  { printf 'qdrl_min_blue "90"\nother "'; head -c 1100000 /dev/zero | tr '\0' x; printf '"\n'; } > big.cfg
  cp big.cfg big.orig
  printf 'qdrl_min_blue\nqdrl_min_blue 91\n' > t.qdrl
  "$host" --config big.cfg t.qdrl > out 2> err; code=$?
  [ "$code" -eq 1 ] || fail "exit $code: $(cat err)"
  expect_err '^qdrl-host: big.cfg:2: the line is longer than 1 MiB$'
  [ "$(cat out)" = 'qdrl_min_blue = "100.000000"' ] || fail "printed: $(cat out)"
  cmp -s big.cfg big.orig || fail "the config file was written"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"
