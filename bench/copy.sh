#!/usr/bin/env bash
# Build-result copy: tessaloom gathering a 20,000-file result directory into
# output/dist/<arch>, against `cp -r` of the same tree, side by side on the
# same warm page cache. The tool runs for real (generate with a local source
# whose build command is `true` and whose dist is the tree); the target
# "none" stops it after the build, before any packaging file, so what is
# timed is start-up, validation and the copy. Prints medians and the ratio.
#   bench/copy.sh [files] [rounds]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tool="${TESSALOOM:-$top/build/tessaloom}"
files="${1:-20000}"
rounds="${2:-7}"

work=$(mktemp -d /tmp/tessaloom-bench-copy-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/xdg"
mkdir -p "$HOME" "$work/app"
"$top/scripts/seed-spdx-cache" "$XDG_CONFIG_HOME"
cd "$work/app"

# A source-like tree: 100 files per directory, two levels, sizes from a few
# bytes to 64 KiB (most small, a few large), some executable.
python3 - "$files" <<'PY'
import os, random, sys
n = int(sys.argv[1]); rnd = random.Random(42)
for i in range(n):
    d = os.path.join("tree", "d%02d" % (i // 1000), "s%02d" % (i // 100 % 10))
    os.makedirs(d, exist_ok=True)
    size = rnd.choice([40, 300, 1200, 3000, 8000]) if i % 50 else 65536
    p = os.path.join(d, "f%05d.c" % i)
    with open(p, "wb") as f:
        f.write(rnd.randbytes(size))
    if i % 10 == 0:
        os.chmod(p, 0o755)
PY
: > tree/bench  # the executable the packaging files name
cat > app.yaml <<'YAML'
package: {name: bench, version: "1", license: MIT}
architectures: [amd64]
source: {type: local}
build:
    required: true
    per_arch:
        amd64: {cmd: ["true"], dist: tree}
install: {binary: bench}
YAML

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

run_tool() {
  rm -rf output
  local t0 t1
  t0=$(now)
  "$tool" generate --target flatpak >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  t1=$(now)
  echo $(( (t1 - t0) / 1000 ))
}
run_cp() {
  rm -rf copy
  local t0 t1
  t0=$(now)
  cp -r tree copy
  t1=$(now)
  echo $(( (t1 - t0) / 1000 ))
}

# Warm-up, and a check that the copy is complete and exact.
run_tool >/dev/null
run_cp >/dev/null
diff -r tree output/dist/amd64 >/dev/null || { echo "copy differs from the tree" >&2; exit 1; }

: >"$work/tool.us"
: >"$work/cp.us"
for _ in $(seq "$rounds"); do  # interleaved, so both see the same machine load
  run_tool >>"$work/tool.us"
  run_cp >>"$work/cp.us"
done
tool_us=$(median <"$work/tool.us")
cp_us=$(median <"$work/cp.us")
echo "build-result copy of $files files ($(du -sh tree | cut -f1)), median of $rounds rounds"
awk -v t="$tool_us" -v c="$cp_us" 'BEGIN {
  printf "  tessaloom generate (copy)  %8.1f ms\n", t / 1000
  printf "  cp -r                      %8.1f ms\n", c / 1000
  printf "  ratio tessaloom / cp -r    %8.2fx   (target: at most 1.00x)\n", t / c
}'
