#!/usr/bin/env bash
# Binary download: the real tool fetching a 100 MB executable from 127.0.0.1
# and checking its SHA-256, against `curl -s -o f URL && sha256sum f`, side
# by side in the same rounds. Prints medians, the ratio and peak memory.
#   bench/binary.sh [rounds]         (TESSALOOM=path/to/tessaloom to choose the binary)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
rounds=${1:-5}

head -c 100000000 /dev/urandom > "$WORK/srv/tool"
sha=$(sha256sum "$WORK/srv/tool" | cut -d' ' -f1)
start_server
url=$BASE_URL/tool
cat > "$WORK/app/app.yaml" <<YAML
package: {name: bench, version: "1", license: MIT}
architectures: [amd64]
source:
    type: binary
    binaries:
        amd64: {url: "$url", sha256: "$sha"}
install: {binary: bench}
YAML

ours() { run_tool; }
curl_sha() { curl -s -o "$WORK/f" "$url" && sha256sum "$WORK/f" >/dev/null; }
fresh() { rm -rf "$WORK/f" "$WORK/app/output"; }

fresh; ours; cmp -s "$WORK/srv/tool" "$WORK/app/output/dist/amd64/bench" || { echo "bench: download differs" >&2; exit 1; }
: >"$WORK/ours.us"; : >"$WORK/curl.us"
for _ in $(seq "$rounds"); do
  fresh; timed ours >>"$WORK/ours.us"
  fresh; timed curl_sha >>"$WORK/curl.us"
done
m_ours=$(median <"$WORK/ours.us"); m_curl=$(median <"$WORK/curl.us")
echo "tessaloom                        median $(ms "$m_ours")"
echo "curl -s -o f URL && sha256sum f  median $(ms "$m_curl")"
echo "tessaloom / (curl -o f && sha256sum f): $(ratio "$m_ours" "$m_curl")x  (goal <= 0.5)"
fresh
echo "tessaloom peak memory: $(cd "$WORK/app" && peak_mib "$tool" generate --target flatpak) MiB"
