#!/usr/bin/env bash
# Tarball preparation: the real tool downloading a ~200 MB source tree as
# tar.gz from 127.0.0.1, checking its SHA-256 and unpacking it, against two
# standard pipelines run side by side in the same rounds; then the same tree
# as tar.xz against xz and tar. Prints medians, ratios and the tool's peak
# memory.
#   bench/tarball.sh [rounds]        (TESSALOOM=path/to/tessaloom to choose the binary)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
rounds=${1:-3}
command -v igzip >/dev/null || { echo "bench: igzip is not installed (package isal)" >&2; exit 1; }
command -v xz >/dev/null || { echo "bench: xz is not installed (package xz-utils)" >&2; exit 1; }

# Real source-like content: the system's headers and Python library, links
# stored as the files they name (some name absolute paths, which the tool
# refuses).
tar -C /usr --dereference --hard-dereference -czf "$WORK/srv/src.tar.gz" include lib/python3.11 2>/dev/null || true
archive=$WORK/srv/src.tar.gz
sha=$(sha256sum "$archive" | cut -d' ' -f1)
echo "archive: $(( $(stat -c %s "$archive") >> 20 )) MiB compressed, $(( $(gzip -l "$archive" | awk 'NR==2 {print $2}') >> 20 )) MiB unpacked"
start_server
url=$BASE_URL/src.tar.gz

rm -rf "$WORK/app/marker"
# The app configuration for the archive at $1 with digest $2.
write_app() {
  cat > "$WORK/app/app.yaml" <<YAML
package: {name: bench, version: "1", license: MIT}
architectures: [amd64]
source: {type: tarball, url: "$1", sha256: "$2"}
build:
    required: true
    per_arch:
        amd64: {cmd: [sh, -c, "mkdir -p marker && : > marker/bench"], dist: marker}
install: {binary: bench}
YAML
}
write_app "$url" "$sha"

ours() { run_tool; }
tar_gz() { mkdir -p "$WORK/out" && cd "$WORK/out" && curl -s "$url" | tee >(sha256sum >/dev/null) | tar xzf -; }
igzip_tar() { mkdir -p "$WORK/out" && cd "$WORK/out" && curl -s "$url" | tee >(openssl dgst -sha256 >/dev/null) | igzip -dc | tar xf -; }
fresh() { rm -rf "$WORK/out" "$WORK/app/.tessaloom" "$WORK/app/output"; sync; }

# Warm-up, and a check that the tool unpacked the same tree as tar.
fresh; ours; ( tar_gz ); diff -r "$WORK/out" "$WORK/app/.tessaloom/build" >/dev/null || { echo "bench: trees differ" >&2; exit 1; }

for v in ours tar_gz igzip_tar; do : >"$WORK/$v.us"; done
for _ in $(seq "$rounds"); do  # interleaved, so all see the same machine load
  for v in ours tar_gz igzip_tar; do fresh; ( timed $v ) >>"$WORK/$v.us"; done
done
for v in ours tar_gz igzip_tar; do declare "m_$v=$(median <"$WORK/$v.us")"; printf '%-10s median %s\n' "$v" "$(ms "$(median <"$WORK/$v.us")")"; done
echo "tessaloom / (curl | tee sha256sum | tar xzf):           $(ratio "$m_ours" "$m_tar_gz")x  (goal <= 0.5)"
echo "tessaloom / (curl | tee openssl | igzip -dc | tar xf):  $(ratio "$m_ours" "$m_igzip_tar")x  (goal <= 1.0)"
fresh
echo "tessaloom peak memory: $(cd "$WORK/app" && peak_mib "$tool" generate --target flatpak) MiB  (goal < 32)"

# The same tree as tar.xz at xz's default preset, as most projects publish it.
gzip -dc "$archive" | xz -T2 -c >"$WORK/srv/src.tar.xz"
xz_url=$BASE_URL/src.tar.xz
echo "archive: $(( $(stat -c %s "$WORK/srv/src.tar.xz") >> 20 )) MiB as tar.xz"
write_app "$xz_url" "$(sha256sum "$WORK/srv/src.tar.xz" | cut -d' ' -f1)"
xz_tar() { mkdir -p "$WORK/out" && cd "$WORK/out" && curl -s "$xz_url" | tee >(sha256sum >/dev/null) | xz -dc | tar xf -; }
fresh; ours; ( xz_tar ); diff -r "$WORK/out" "$WORK/app/.tessaloom/build" >/dev/null || { echo "bench: trees differ (xz)" >&2; exit 1; }
for v in ours xz_tar; do : >"$WORK/$v.us"; done
for _ in $(seq "$rounds"); do
  for v in ours xz_tar; do fresh; ( timed $v ) >>"$WORK/$v.us"; done
done
for v in ours xz_tar; do declare "m_$v=$(median <"$WORK/$v.us")"; printf '%-10s median %s (tar.xz)\n' "$v" "$(ms "$(median <"$WORK/$v.us")")"; done
echo "tessaloom / (curl | tee sha256sum | xz -dc | tar xf):   $(ratio "$m_ours" "$m_xz_tar")x  (goal <= 1.0)"
fresh
echo "tessaloom peak memory (tar.xz): $(cd "$WORK/app" && peak_mib "$tool" generate --target flatpak) MiB"
