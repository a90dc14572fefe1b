#!/usr/bin/env bash
# Kills qdrl-host at random moments while it keeps rewriting its saved
# settings; the file must always be whole: a comment line and the fourteen
# settings, every line complete. A kill during a save leaves its lock, which
# the next save names and never removes.
set -euo pipefail
host=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
config=$work/qdrl.cfg
script=$work/rewrite.qdrl
{ echo '// every setting'
  for name in enabled blue min_blue orange min_orange max_orange max_blue update_min_blue update_min_orange \
              update_min_all update_max_blue update_max_orange update_max_all back_wall; do
    echo "qdrl_$name \"0\""
  done; } > "$config"
cp "$config" "$work/seed"

# Each unload writes the file; the values grow longer so a cut would show.
for i in $(seq 1 3000); do
  printf 'qdrl_min_blue %d.%d\nplugin unload\nplugin load\n' "$i" "$i"
done > "$script"

# How long the host takes to write the file first (slow under the sanitizers
# on a busy machine): the kills below come at random moments after that.
start=$(date +%s%N)
"$host" --config "$config" "$script" > /dev/null 2>&1 &
pid=$!
for _ in $(seq 1 400); do cmp -s "$config" "$work/seed" || break; sleep 0.05; done
startup_ms=$(( ($(date +%s%N) - start) / 1000000 ))
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
rm -f "$config.lock"

checked=0
for round in $(seq 1 40); do
  "$host" --config "$config" "$script" > /dev/null 2>&1 &
  pid=$!
  delay=$((startup_ms + RANDOM % 100))
  sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$config.lock" # as the message a next run gives would tell the user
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
# A lock a killed save left stops the next save, with a message, until removed.
printf 'qdrl_min_blue 1\n' > "$work/once.qdrl"
touch "$config.lock"
cp "$config" "$work/before"
if "$host" --config "$config" "$work/once.qdrl" > /dev/null 2> "$work/err"; then
  echo "a save went on past a lock"; exit 1
fi
grep -q "remove $config.lock if no qdrl-host is running" "$work/err" || { cat "$work/err"; exit 1; }
cmp -s "$config" "$work/before" || { echo "the file changed under a lock"; exit 1; }
rm "$config.lock" "$work/before" "$work/err"
"$host" --config "$config" "$work/once.qdrl" > /dev/null 2>&1 || { echo "a last clean run failed"; exit 1; }
rm "$work/seed"
if ls "$work" | grep -v -x -e qdrl.cfg -e rewrite.qdrl -e once.qdrl; then
  echo "files above were left behind"; exit 1
fi
echo "checked the file after $checked kills: always whole"
