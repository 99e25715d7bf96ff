#!/bin/sh
# Times `tessaloom validate --config app.yaml` with a warm SPDX cache, side by
# side in one hyperfine run with /bin/true (the cost of starting any process)
# and with jq listing the licence identifiers of the same licence file (a
# standard tool reading the same JSON), then prints the ratios.
# Goal: validate within 3x of /bin/true and at most 0.3x of jq.
#
#   bench/validate.sh [path/to/tessaloom] [runs]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$here/build/tessaloom}
runs=${2:-300}
for need in hyperfine jq; do
  command -v "$need" >/dev/null || { echo "bench: $need is not installed" >&2; exit 1; }
done
[ -x "$tool" ] || { echo "bench: no binary at $tool (build first)" >&2; exit 1; }
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")

work=$(mktemp -d /tmp/tessaloom-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM

# A warm cache: the published lists already in place, so validate never
# touches the network (the addresses point nowhere to make sure of it).
"$here/scripts/seed-spdx-cache" "$work/config"
cat > "$work/app.yaml" <<'YAML'
package:
    name: hello
    version: 1.0.0
    summary: A small greeting program
    license: MIT OR (Apache-2.0 AND GPL-2.0-only WITH Classpath-exception-2.0)
architectures:
    - amd64
    - arm64
source:
    type: git
    url: https://example.com/hello.git
build:
    required: true
    per_arch:
        amd64:
            cmd: [make, ARCH=amd64]
            dist: build/amd64/hello
        arm64:
            cmd: [make, ARCH=arm64]
            dist: build/arm64/hello
YAML

export HOME="$work" XDG_CONFIG_HOME="$work/config"
export TESSALOOM_SPDX_LICENSES_URL=http://127.0.0.1:9/licenses.json
export TESSALOOM_SPDX_EXCEPTIONS_URL=http://127.0.0.1:9/exceptions.json
cd "$work"
out=$("$tool" validate --config app.yaml 2>&1) || { echo "bench: validate failed: $out" >&2; exit 1; }
[ "$out" = "configuration valid" ] || { echo "bench: unexpected output: $out" >&2; exit 1; }

licences="$work/config/tessaloom/spdx/licenses.json"
hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/times.json" \
  -n true /bin/true \
  -n validate "$tool validate --config app.yaml" \
  -n jq "jq -r .licenses[].licenseId $licences" >&2

# Ratios of the medians (less disturbed by a busy machine than the means).
jq -r '
  (.results | map({(.command): .median}) | add) as $m
  | (.results | map({(.command): .mean}) | add) as $a
  | "median: true \($m.true*1000|.*1000|round/1000) ms, validate \($m.validate*1000|.*1000|round/1000) ms, jq \($m.jq*1000|.*1000|round/1000) ms",
    "validate / true = \($m.validate/$m.true*100|round/100)   (goal <= 3)   [means: \($a.validate/$a.true*100|round/100)]",
    "validate / jq   = \($m.validate/$m.jq*100|round/100)   (goal <= 0.3) [means: \($a.validate/$a.jq*100|round/100)]"
' "$work/times.json"
