#!/usr/bin/env bash
# Runs one harness built by build.sh: fuzz/run.sh TARGET [SECONDS] [extra libFuzzer flags]
# New inputs go to out/work/TARGET, crashes to out/crash/, the log to out/TARGET.log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${OUT:-$here/out}
t=$1
secs=${2:-420}
shift $(( $# >= 2 ? 2 : 1 ))
mkdir -p "$out/work/$t" "$out/crash"
export ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0:quarantine_size_mb=32}
exec "$out/${t}_fuzzer" "$out/work/$t" "$out/corpus/$t" \
  -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$out/crash/$t-" "$@" >"$out/$t.log" 2>&1
