#!/bin/sh
# Builds greeter into build/out as tessaloom collects it: the program, the
# greeting it reads at run time and its manual page. The compiler is the
# machine's own: this example builds natively only.
set -eu
mkdir -p build/out/bin build/out/share
cc -O2 -Wall -Wextra -o build/out/bin/greeter greeter.c
cp share/greeting.txt build/out/share/greeting.txt
cp greeter.1 build/out/greeter.1
echo "built build/out for ${TESSA_ARCH:-unknown}"
