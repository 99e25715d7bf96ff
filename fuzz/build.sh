#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/*_fuzzer.cpp) with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer through the CMake option TESSALOOM_FUZZ, in a
# build directory of their own (fuzz/out/build), and makes their seed corpora.
# The harnesses and the corpora go to fuzz/out/.
#   fuzz/build.sh            build all harnesses and seeds
#   JOBS=1 fuzz/build.sh     fewer parallel compilers (default 2)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
out=${OUT:-$here/out}
jobs=${JOBS:-2}
CXX=${CXX:-clang++}

mkdir -p "$out/corpus"
out=$(cd "$out" && pwd)
cmake -S "$src" -B "$out/build" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" -DTESSALOOM_FUZZ=ON \
  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out"
cmake --build "$out/build" --target fuzzers -j "$jobs"

# Seed corpora: small real inputs, made fresh.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app/src/sub"
printf 'int main() { return 0; }\n' >"$work/app/src/main.c"
printf 'x' >"$work/app/src/sub/one"
: >"$work/app/empty"
ln -s src/main.c "$work/app/link"
ln -s ../src "$work/app/src/sub/up"
ln "$work/app/src/main.c" "$work/app/hard"
touch -d @1000000000.5 "$work/app/src/main.c"
mkdir -p "$work/app/$(printf 'd%.0s' {1..60})/$(printf 'e%.0s' {1..60})"
printf 'long' >"$work/app/$(printf 'd%.0s' {1..60})/$(printf 'e%.0s' {1..60})/$(printf 'f%.0s' {1..40})"

c="$out/corpus/tar_extract"; mkdir -p "$c"
tar -C "$work" -cf "$c/ustar.tar" -b 1 --format=ustar app
tar -C "$work" -cf "$c/gnu.tar" -b 1 --format=gnu app
tar -C "$work" -cf "$c/pax.tar" -b 1 --format=pax app
tar -C "$work" -czf "$c/app.tar.gz" app

c="$out/corpus/gzip_stream"; mkdir -p "$c"
cp "$out/corpus/tar_extract/app.tar.gz" "$c/"
printf 'hello\n' | gzip -9 >"$c/hello.gz"
{ printf 'one\n' | gzip; printf 'two\n' | gzip -n; } >"$c/members.gz"
printf 'named' >"$work/named.txt" && gzip -k -c "$work/named.txt" >"$c/named.gz"
: | gzip >"$c/empty.gz"

# The decoders harness: each format as its tool writes it, several units too.
# Level 1 but for one archive: xz's default 8 MiB dictionary, allocated by
# every run of an input that names it, would slow the runs down several times.
c="$out/corpus/decoders"; mkdir -p "$c"
tar -C "$work" -cf "$work/app.tar" app
for z in gzip xz bzip2 zstd; do
  "$z" -c <"$work/app.tar" >"$c/app.tar.$z"
  { printf 'one\n' | "$z" -1 -c; printf 'two\n' | "$z" -1 -c; } >"$c/two.$z"
  : | "$z" -1 -c >"$c/empty.$z"
done
{ printf 'padded\n' | xz -1 -c; printf '\0\0\0\0'; } >"$c/padded.xz"
printf 'crc32\n' | xz -1 -c --check=crc32 >"$c/crc32.xz"
printf 'sha256\n' | xz -1 -c --check=sha256 >"$c/sha256.xz"
printf 'no checksum\n' | zstd -1 -c --no-check >"$c/nocheck.zstd"

c="$out/corpus/yaml_reader"; mkdir -p "$c"
cp "$src/examples/hello/app.yaml" "$c/hello.yaml"
printf 'package:\n  name: &n x\n  version: *n\narchitectures: [amd64, arm64]\nbuild:\n  per_arch:\n    amd64: {cmd: [make], dist: out}\n' >"$c/anchors.yaml"
printf 'package:\n  depends:\n    debian: ["libc6 (>= 2.36)"]\n    rpm: [glibc]\ninstall:\n  files:\n    - source: a.conf\n      dest: /etc/a.conf\n      mode: "0644"\n    - {source: share, dest: /usr/share/a}\nflatpak: {runtime: org.gnome.Platform, sdk: org.gnome.Sdk}\n' >"$c/files.yaml"

c="$out/corpus/json_form"; mkdir -p "$c"
printf '{"Package": {"Name": "hello", "Version": "1.0", "GUI": false}, "Architectures": ["amd64"],\n "Source": {"Binaries": {"amd64": {"URL": "http://x", "SHA256": "ab"}}},\n "Build": {"PerArch": {"amd64": {"Cmd": ["make"], "Dist": "d"}}}}\n' >"$c/app.json"
printf '{"Package": {"Depends": {"Arch": ["glibc>=2.36"]}}, "Install": {"Files": [{"Source": "a.conf", "Dest": "/etc/a.conf", "Mode": "0644"}, null]},\n "Flatpak": {"Runtime": "org.gnome.Platform", "SDK": "org.gnome.Sdk"}}\n' >"$c/files.json"
printf '{"output_dir": "out", "app_config": {"filename": "app.json"}, "maintainer": {"name": "a", "email": "b"}, "default_architectures": ["amd64"], "strict": true}\n' >"$c/system.json"

c="$out/corpus/spdx_expression"; mkdir -p "$c"
printf 'MIT' >"$c/1"
printf '(MIT OR Apache-2.0) AND GPL-2.0-only WITH Classpath-exception-2.0' >"$c/2"
printf '((MIT))\xc2\xa0AND\xe2\x80\x83BSD-3-Clause' >"$c/3"

# The encoders harness reads its values as FuzzedDataProvider strings (each
# ended by a backslash and another character, "\\" for a backslash) and its
# choices from the end: 01 bytes pick listed licences, architectures and a
# binary source, 00 bytes typed values and a git source with a build.
c="$out/corpus/encoders"; mkdir -p "$c"
seed() { printf '%s' "$1" >"$c/$2"; printf "$3" >>"$c/$2"; }
seed 'hello\;1.0\;Say hi\;A small program.\;https://example.com\;Jane Doe\;jane@example.com\;hello\;hello.png\;Utility\;' plain '\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01'
# Empty texts after the plain ones leave choice bytes for the files installed
# beside the executable, the dependencies and the Flatpak runtime and SDK.
seed 'hello\;1.0\;Say hi\;A small program.\;https://example.com\;Jane Doe\;jane@example.com\;hello\;hello.png\;Utility\;\;\;\;\;\;\;\;\;\;\;' files '\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01'
seed $'odd-app\\;2.0~rc1\\;Say "hi" for $5 & 100% off, it\'s `fun` \\\\o/\\;%post\ntouch pwned\n\n# heading\n.\n  %if 1\n\xe2\x80\x8b%x\n\xc3\xa9\\;https://example.com/a%20b?q=$x\\;Pat "Ace" O\'Neil\\;pat@example.com\\;bin/odd-app\\;assets/logo.png\\; a;b \\;' awkward '\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01'
seed $'hello\\;1.0\\;Hello\nLicense: MIT\n%post\\;x\\;' refused '\x01\x01\x01\x01'
seed $'tool\\;0.9\\;A tool\\;\nPre-Depends: evil\n \t\nSource: x\\;MIT\\;https://example.org\\;Sam\\;sam@example.org\\;amd64\\;tool\\;/usr/bin\\;\\;out/tool\\;' git '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
# Choices given in the order the harness reads them (it reads them from the
# end): a GUI with a configuration file below /etc and a manual page, every
# family's dependencies, a runtime and SDK, and text the XML must escape...
choices() { local out=""; for b in "$@"; do out="\\x$b$out"; done; printf '%s' "$out"; }
seed $'hello\\;1.0\\;Say <hi> & bye\\;A small program.\n\nIt keeps \'quotes\' & "more" ]]>.\n  Indented\tline.\\;https://example.com/?a=1&b=2\\;Jane Doe\\;jane@example.com\\;hello\\;hello.svg\\;Utility\\;MIT text\\;' \
  extra "$(choices 01 01 01 00 01 00 01 00 01 00 01 01 01 00 01 01 01 00 00 02 02 01 00 01 00 01 00 01 02 01 01 01 02 \
    02 01 00 01 01 01 01 00 02 01 00 01 01 01 01 00 01 01 00)"
# ... and a command-line program built from git for two names of one
# architecture, with typed destinations and dependencies, no licence file.
seed $'tool\\;0.9\\;A tool\\;Lines\n\n\nmore\\;\\;Sam\\;sam@example.org\\;tool\\;\\;out\\;out\\;\\;\\;\\;\\;/usr/lib/tool/./x%y\\;libfoo (>= 1.0) | bar\\;foo >= 1.0\\;' \
  extra-cli "$(choices 01 00 00 01 01 00 01 02 01 01 00 00 00 00 00 00 00 00 00 02 01 01 01 03 00 01 00 00 01 01 01 00 01 00 00 00 00)"

echo "built in $out"
