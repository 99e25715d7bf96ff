/* hello: the example application that tessaloom packages. The build script
 * compiles it once per architecture and names that architecture in it. */
#include <stdio.h>

#ifndef BUILT_FOR
#define BUILT_FOR "unknown"
#endif

int main(int argc, char **argv) {
  const char *who = argc > 1 ? argv[1] : "world";
  printf("Hello, %s! (built for %s)\n", who, BUILT_FOR);
  return 0;
}
