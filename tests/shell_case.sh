# The start of a shell test of one CASE, sourced by it: its arguments
# (QDRL_HOST CASE), a fresh working folder of its own, removed at the end,
# and the checks every case uses.
set -uo pipefail
host=$1
case_name=$2
work=$(mktemp -d)
# Made writable first: a case may leave a read-only file or folder behind.
remove_work() { chmod -R u+w "$work" 2> /dev/null; rm -rf "$work"; }
trap remove_work EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*" >&2; exit 1; }
# 77 is the exit code the tests are given as "skipped".
skip() { echo "skipped: $*"; exit 77; }
# Sets `nobody` to the prefix that runs a command as the user nobody, whom
# file modes bind (they do not bind the superuser). Skipped where that user
# cannot reach the host: a folder above the build closed to other users.
as_nobody() {
  command -v setpriv > /dev/null || skip "setpriv is missing"
  nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  "${nobody[@]}" test -x "$host" || skip "the user nobody cannot reach $host: a folder above it is closed to other users"
}
# expect_exit CODE COMMAND...: runs it with stderr in $work/err.
expect_exit() {
  local want=$1; shift
  "$@" 2> err; local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, expected $want from: $* (stderr: $(cat err))"
}
expect_err() { grep -q -- "$1" err || fail "standard error lacks \"$1\": $(cat err)"; }
