#!/usr/bin/env bash
# Tarball preparation benchmark: download from 127.0.0.1 + SHA-256 + unpack of
# a ~200 MB source tree, tessaloom's streamed extraction against two standard
# pipelines run side by side in the same run. Prints wall-time ratios and
# tessaloom's peak memory.
#
#   bench/tarball.sh [build-dir]      (default: build; ROUNDS=3 to change rounds)
#
# The extraction is driven through the test binary's bench entry
# (ExtractBench.DISABLED_FetchAndExtract), which calls fetchAndExtract itself.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
ROUNDS=${ROUNDS:-3}
TESTS=$PWD/$BUILD/tessaloom_tests
[ -x "$TESTS" ] || { echo "build first: cmake --build $BUILD" >&2; exit 1; }

WORK=$(mktemp -d /tmp/tessaloom-bench-XXXXXX)
SERVER_PID=
cleanup() { [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

# The source tree: real headers and Python sources (~200 MB), gzip level 6.
mkdir -p "$WORK/srv"
tar -C /usr -czf "$WORK/srv/src.tar.gz" include lib/python3.11 lib/python3 2>/dev/null || true
ARCHIVE=$WORK/srv/src.tar.gz
SHA=$(sha256sum "$ARCHIVE" | cut -d' ' -f1)
TREE_MB=$(( $(gzip -l "$ARCHIVE" | awk 'NR==2 {print $2}') / 1048576 ))
echo "archive: $(( $(stat -c %s "$ARCHIVE") / 1048576 )) MiB compressed, ${TREE_MB} MiB of tar"

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$WORK/srv" "$PORT" >/dev/null 2>&1 &
SERVER_PID=$!
URL=http://127.0.0.1:$PORT/src.tar.gz
for _ in $(seq 50); do curl -sf -o /dev/null -r 0-0 "$URL" && break; sleep 0.1; done

ours() {
  TESSALOOM_BENCH_URL=$URL TESSALOOM_BENCH_SHA256=$SHA TESSALOOM_BENCH_DEST=$1 \
    "$TESTS" --gtest_also_run_disabled_tests --gtest_filter=ExtractBench.DISABLED_FetchAndExtract >/dev/null
}
tar_gz() { mkdir -p "$1" && cd "$1" && curl -s "$URL" | tee >(sha256sum >/dev/null) | tar xzf -; }
igzip_tar() { mkdir -p "$1" && cd "$1" && curl -s "$URL" | tee >(openssl dgst -sha256 >/dev/null) | igzip -dc | tar xf -; }

# Wall seconds of one run into a fresh directory (removed afterwards, untimed).
timed() {
  local dir=$WORK/out start end
  rm -rf "$dir"; sync
  start=$(date +%s.%N)
  ( "$@" "$dir" )
  end=$(date +%s.%N)
  rm -rf "$dir"
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A times
for r in $(seq "$ROUNDS"); do
  for v in ours tar_gz igzip_tar; do times[$v]+="$(timed $v) "; done
done
for v in ours tar_gz igzip_tar; do
  m=$(echo "${times[$v]}" | tr ' ' '\n' | grep . | median)
  printf '%-10s median %6.3f s   (runs: %s)\n' "$v" "$m" "${times[$v]}"
  eval "med_$v=$m"
done
printf 'ratio vs curl|tee sha256sum|tar xzf:        %.2fx (goal <= 0.5)\n' "$(echo "$med_ours / $med_tar_gz" | bc -l)"
printf 'ratio vs curl|tee openssl|igzip -dc|tar xf: %.2fx (goal <= 1.0)\n' "$(echo "$med_ours / $med_igzip_tar" | bc -l)"

# Peak resident memory of the whole test process (about 8 MiB of it is the
# process itself), once over HTTP and once reading the archive from disk,
# which leaves out the HTTP layer's own buffering.
peak() {
  rm -rf "$WORK/out"
  { /usr/bin/time -v env "$1" TESSALOOM_BENCH_SHA256="$SHA" TESSALOOM_BENCH_DEST="$WORK/out" \
    "$TESTS" --gtest_also_run_disabled_tests --gtest_filter=ExtractBench.DISABLED_FetchAndExtract >/dev/null; } 2>&1 |
    awk -F': ' '/Maximum resident/ {printf "%.1f", $2 / 1024}'
  rm -rf "$WORK/out"
}
base=$( { /usr/bin/time -v "$TESTS" --gtest_filter=None >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident/ {printf "%.1f", $2 / 1024}')
echo "peak memory, test process doing nothing:  $base MiB"
echo "peak memory, download + extraction:       $(peak TESSALOOM_BENCH_URL="$URL") MiB (goal < 32)"
echo "peak memory, extraction of the local file: $(peak TESSALOOM_BENCH_FILE="$ARCHIVE") MiB"
