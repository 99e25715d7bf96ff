#!/usr/bin/env bash
# Hostile configuration files: the time and peak memory of one
# `tessaloom validate` (and one `init`) on each, and the first line the tool
# printed. The files stay just under the 4 MiB a configuration file may have.
#   bench/config_limits.sh        (TESSALOOM=path/to/tessaloom to choose the binary)
# Goal: each case within about a second and some tens of MiB, whatever the file holds.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
limit=$((4 * 1024 * 1024 - 64))

cd "$WORK/app"
python3 - "$limit" <<'PY'
import sys
limit = int(sys.argv[1])
head = 'package: {name: x, version: "1", license: MIT}\n'
def fill(unit, budget):
    return unit * (budget // len(unit))
# 100,000 sibling objects where nothing reads them.
open("siblings.json", "w").write('{"Package": {"Name": "x"}, "Extra": [' + ",".join(["{}"] * 100000) + ']}')
# Unknown keys, one per line, up to the limit.
lines, size, i = [head], len(head), 0
while True:
    line = "k%07d: v\n" % i
    if size + len(line) > limit:
        break
    lines.append(line)
    size += len(line)
    i += 1
open("unknown-keys.yaml", "w").write("".join(lines))
# One flow list of single letters, and flow lists nested as deep as the limit allows.
open("flow-list.yaml", "w").write("[" + fill("a,", limit - 3) + "a]")
open("deep.yaml", "w").write("output: " + "[" * (limit - 8))
open("deep.json", "w").write('{"x": ' + "[" * (limit - 6))
PY
# A system configuration of 1.2 MB that `init` reads.
mkdir -p "$XDG_CONFIG_HOME/tessaloom"
python3 -c 'print("{\"output_dir\": \"o\", \"x\": [" + ",".join(["{\"a\": 1}"] * 150000) + "]}")' \
  >"$XDG_CONFIG_HOME/tessaloom/config.json"

# Prints one row: the case, seconds, peak MiB, the tool's first line.
measure() {
  local name=$1
  shift
  /usr/bin/time -o "$WORK/usage" -f '%e %M' "$@" >"$WORK/out" 2>&1 || true
  local secs kib
  read -r secs kib < <(tail -1 "$WORK/usage")
  printf '%-28s %7s s %8.1f MiB   %s\n' "$name" "$secs" "$(awk -v k="$kib" 'BEGIN {print k / 1024}')" \
    "$(head -c 90 "$WORK/out" | head -1)"
}

for f in siblings.json unknown-keys.yaml flow-list.yaml deep.yaml deep.json; do
  measure "validate $f ($(( $(stat -c %s "$f") / 1024 )) KiB)" "$tool" validate --config "$f"
done
rm -f app.yaml
measure "init (1.2 MB system config)" "$tool" init
