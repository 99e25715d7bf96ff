#!/usr/bin/env bash
# Binary download benchmark: download of a 100 MB executable from 127.0.0.1
# with SHA-256 verification, tessaloom's fetchBinary against
# `curl -s -o f URL && sha256sum f` run side by side in the same run.
#
#   bench/binary.sh [build-dir]      (default: build; ROUNDS=5 to change rounds)
#
# fetchBinary is driven through the test binary's bench entry
# (BinaryBench.DISABLED_FetchBinary).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
ROUNDS=${ROUNDS:-5}
TESTS=$PWD/$BUILD/tessaloom_tests
[ -x "$TESTS" ] || { echo "build first: cmake --build $BUILD" >&2; exit 1; }

WORK=$(mktemp -d /tmp/tessaloom-bench-XXXXXX)
SERVER_PID=
cleanup() { [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

mkdir -p "$WORK/srv" "$WORK/out"
head -c 100000000 /dev/urandom > "$WORK/srv/tool"
SHA=$(sha256sum "$WORK/srv/tool" | cut -d' ' -f1)

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$WORK/srv" "$PORT" >/dev/null 2>&1 &
SERVER_PID=$!
URL=http://127.0.0.1:$PORT/tool
for _ in $(seq 50); do curl -sf -o /dev/null -r 0-0 "$URL" && break; sleep 0.1; done

ours() {
  TESSALOOM_BENCH_URL=$URL TESSALOOM_BENCH_SHA256=$SHA TESSALOOM_BENCH_DEST=$WORK/out/tool \
    "$TESTS" --gtest_also_run_disabled_tests --gtest_filter=BinaryBench.DISABLED_FetchBinary >/dev/null
}
curl_sha() { curl -s -o "$WORK/out/f" "$URL" && sha256sum "$WORK/out/f" >/dev/null; }

timed() {
  local start end
  rm -f "$WORK"/out/*
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A times
for r in $(seq "$ROUNDS"); do
  for v in ours curl_sha; do times[$v]+="$(timed $v) "; done
done
for v in ours curl_sha; do
  m=$(echo "${times[$v]}" | tr ' ' '\n' | grep . | median)
  printf '%-10s median %6.3f s   (runs: %s)\n' "$v" "$m" "${times[$v]}"
  eval "med_$v=$m"
done
printf 'ratio vs curl -o f && sha256sum f: %.2fx (goal <= 0.5)\n' "$(echo "$med_ours / $med_curl_sha" | bc -l)"
