#!/usr/bin/env bash
# Kills qdrl-host at random moments while it keeps rewriting its saved
# settings; the file must always be whole: a comment line and the fourteen
# settings, every line complete.
set -euo pipefail
host=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
config=$work/qdrl.cfg
script=$work/rewrite.qdrl

# Each unload writes the file; the values grow longer so a cut would show.
for i in $(seq 1 3000); do
  printf 'qdrl_min_blue %d.%d\nplugin unload\nplugin load\n' "$i" "$i"
done > "$script"

# How long the host takes to write the file first (slow under the sanitizers
# on a busy machine): the kills below come at random moments after that.
start=$(date +%s%N)
"$host" --config "$config" "$script" > /dev/null 2>&1 &
pid=$!
for _ in $(seq 1 400); do [ -f "$config" ] && break; sleep 0.05; done
startup_ms=$(( ($(date +%s%N) - start) / 1000000 ))
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

checked=0
for round in $(seq 1 40); do
  "$host" --config "$config" "$script" > /dev/null 2>&1 &
  pid=$!
  delay=$((startup_ms + RANDOM % 100))
  sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -f "$config" ] || continue
  lines=$(wc -l < "$config")
  if [ "$lines" -ne 15 ] || [ "$(tail -c 1 "$config" | od -An -c | tr -d ' ')" != '\n' ]; then
    echo "round $round: the file is not whole ($lines lines):"; cat "$config"; exit 1
  fi
  if grep -v -E '^(// .*|qdrl_[a-z_]+ "[-0-9.]+")$' "$config"; then
    echo "round $round: a line above is cut or corrupt"; exit 1
  fi
  checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || { echo "the host never wrote its file"; exit 1; }
# A kill during a save leaves its temporary; the next run removes it.
printf 'qdrl_min_blue 1\n' > "$work/once.qdrl"
"$host" --config "$config" "$work/once.qdrl" > /dev/null 2>&1 || { echo "a last clean run failed"; exit 1; }
if ls "$work" | grep -v -x -e qdrl.cfg -e rewrite.qdrl -e once.qdrl; then
  echo "files above were left behind by killed runs"; exit 1
fi
echo "checked the file after $checked kills: always whole"
