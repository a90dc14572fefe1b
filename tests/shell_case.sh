# The start of a shell test of one CASE, sourced by it: its arguments
# (QDRL_HOST CASE), a fresh working folder of its own, removed at the end,
# and the checks every case uses.
set -uo pipefail
host=$1
case_name=$2
work=$(mktemp -d)
# Made writable first: a case may leave a read-only file or folder behind.
trap 'chmod -R u+w "$work" 2> /dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_err() { grep -q -- "$1" err || fail "standard error lacks \"$1\": $(cat err)"; }
