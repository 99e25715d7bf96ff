#!/usr/bin/env bash
# Runs one harness built by build.sh: fuzz/run.sh TARGET [SECONDS] [extra libFuzzer flags]
# It starts from the seeds of build.sh and the corpus kept in fuzz/corpus/TARGET.
# New inputs go to out/work/TARGET, crashes to out/crash/, the log to out/TARGET.log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${OUT:-$here/out}
t=$1
secs=${2:-420}
shift $(( $# >= 2 ? 2 : 1 ))
mkdir -p "$out/work/$t" "$out/crash"
dict=()
# The minimised corpus kept in the repository, when there is one.
kept=()
if [ -d "$here/corpus/$t" ]; then kept=("$here/corpus/$t"); fi
if [ -f "$here/$t.dict" ]; then dict=(-dict="$here/$t.dict"); fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0:quarantine_size_mb=32}
exec "$out/${t}_fuzzer" "$out/work/$t" "$out/corpus/$t" "${kept[@]}" \
  -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$out/crash/$t-" "${dict[@]}" "$@" >"$out/$t.log" 2>&1
