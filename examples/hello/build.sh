#!/bin/sh
# Builds hello for the architecture tessaloom names in TESSA_ARCH. The
# compiler is the machine's own: this example builds natively only.
set -eu
mkdir -p build
cc -O2 -Wall -DBUILT_FOR="\"${TESSA_ARCH:-unknown}-${TESSA_OS:-unknown}\"" -o build/hello hello.c
echo "built build/hello for ${TESSA_ARCH:-unknown}"
