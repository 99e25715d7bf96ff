# Shared pieces of the download benchmarks: a scratch directory whose user
# cache already holds the SPDX lists, a static file server on 127.0.0.1,
# timing and medians. Sourced by the bench scripts.

top=$(cd "$(dirname "$0")/.." && pwd)
tool="${TESSALOOM:-$top/build/tessaloom}"
[ -x "$tool" ] || { echo "bench: no binary at $tool (build first)" >&2; exit 1; }
for need in curl python3 /usr/bin/time; do
  command -v "$need" >/dev/null || { echo "bench: $need is not installed (scripts/install-deps)" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/tessaloom-bench-XXXXXX)
SERVER_PID=
cleanup() { [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/xdg"
mkdir -p "$HOME" "$WORK/srv" "$WORK/app"
"$top/scripts/seed-spdx-cache" "$XDG_CONFIG_HOME"

# Serves $WORK/srv; sets BASE_URL.
start_server() {
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  python3 -m http.server --bind 127.0.0.1 --directory "$WORK/srv" "$port" >/dev/null 2>&1 &
  SERVER_PID=$!
  BASE_URL=http://127.0.0.1:$port
  for _ in $(seq 100); do curl -sf -o /dev/null "$BASE_URL/" && return; sleep 0.1; done
  echo "bench: the file server did not start" >&2
  exit 1
}

# Runs the whole generate of the Flatpak target: source preparation and
# builds, then the one manifest and the copies staged beside it (small next
# to the work measured: the executable named by install.binary).
run_tool() {
  (cd "$WORK/app" && "$tool" generate --target flatpak >/dev/null 2>"$WORK/err") || {
    cat "$WORK/err" >&2; exit 1; }
}

now_us() { echo $(( $(date +%s%N) / 1000 )); }
# Microseconds one command takes.
timed() {
  local t0 t1
  t0=$(now_us)
  "$@"
  t1=$(now_us)
  echo $(( t1 - t0 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
ms() { awk -v u="$1" 'BEGIN {printf "%.0f ms", u / 1000}'; }
# Peak resident memory of one command, in MiB.
peak_mib() {
  /usr/bin/time -o "$WORK/peak" -f '%M' "$@" >/dev/null 2>&1 || true
  tail -1 "$WORK/peak" | awk '{printf "%.1f", $1 / 1024}'
}
