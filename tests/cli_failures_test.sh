#!/usr/bin/env bash
# qdrl-host fails loudly: exit codes and messages for scripts that cannot be
# read, settings paths that are not files or cannot be read, output that
# cannot be written, and signals, which stop the run and still save.
# Usage: cli_failures_test.sh QDRL_HOST CASE
set -uo pipefail
host=$1
case_name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
# expect_exit CODE COMMAND...: runs it with stderr in $work/err.
expect_exit() {
  local want=$1; shift
  "$@" 2> err; local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, expected $want from: $* (stderr: $(cat err))"
}
expect_err() { grep -q -- "$1" err || fail "standard error lacks \"$1\": $(cat err)"; }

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
  expect_err "^qdrl-host: d.cfg: is a directory, not a settings file$"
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
    command -v setpriv > /dev/null || { echo "setpriv is missing"; exit 1; }
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups)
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
sigterm_saves|sigint_saves)
  signal=TERM; want=143
  [ "$case_name" = sigint_saves ] && { signal=INT; want=130; }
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
  { printf 'qdrl_min_blue 91\ncars 8\nqdrl_enabled 1\necho ready\n'
    for _ in $(seq 1 200); do echo 'tick 1000000'; done; echo 'echo not reached'; } > s.qdrl
  mkfifo out
  "$host" --config qdrl.cfg s.qdrl > out 2> err &
  pid=$!
  exec 3< out
  sleep 1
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
  echo "qdrl_min_blue 91" >&4
  sleep 1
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
  grep -q '^qdrl_min_blue "91"$' qdrl.cfg || fail "the settings were not saved: $(cat qdrl.cfg 2>&1)"
  ;;
settings_on_a_full_disk)
  # A small file system of its own, filled up: needs the superuser (77: skipped).
  mkdir disk
  if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o size=64k tmpfs disk 2> /dev/null; then
    echo "skipped: cannot mount a small file system here"; exit 77
  fi
  trap 'umount "$work/disk" 2> /dev/null; rm -rf "$work"' EXIT
  printf '// mine\nqdrl_min_blue "95"\n' > disk/qdrl.cfg
  dd if=/dev/zero of=disk/fill bs=4k count=100 2> /dev/null
  echo "qdrl_min_blue 91" > s.qdrl
  expect_exit 1 "$host" --config disk/qdrl.cfg s.qdrl
  expect_err "^qdrl-host: disk/qdrl.cfg: cannot write disk/qdrl.cfg.tmp: No space left on device$"
  [ "$(cat disk/qdrl.cfg)" = "$(printf '// mine\nqdrl_min_blue "95"')" ] || fail "the file changed: $(cat disk/qdrl.cfg)"
  [ ! -e disk/qdrl.cfg.tmp ] || fail "the temporary file was left behind"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"
