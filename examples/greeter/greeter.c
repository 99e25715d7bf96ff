/* greeter: the example GUI application that tessaloom packages. It prints
 * the greeting installed beside it, found from its own executable so the
 * same binary works under /usr, /app (Flatpak) or any unpacked tree. */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#define HOMEPAGE "https://example.org/greeter"

/* The directory of /proc/self/exe, then ../share/greeter/greeting.txt. */
static int data_path(char *out, size_t size) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n < 0) return -1;
  exe[n] = '\0';
  char *slash = strrchr(exe, '/');
  if (slash == NULL) return -1;
  *slash = '\0';
  int len = snprintf(out, size, "%s/../share/greeter/greeting.txt", exe);
  return len < 0 || (size_t)len >= size ? -1 : 0;
}

static int open_homepage(void) {
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execlp("xdg-open", "xdg-open", HOMEPAGE, (char *)NULL);
    fprintf(stderr, "greeter: cannot run xdg-open: %s\n", strerror(errno));
    _exit(127);
  }
  int status;
  if (waitpid(pid, &status, 0) < 0) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "--homepage") == 0) return open_homepage();
  if (argc > 1) {
    fprintf(stderr, "usage: greeter [--homepage]\n");
    return 2;
  }
  char path[PATH_MAX];
  if (data_path(path, sizeof path) != 0) {
    fprintf(stderr, "greeter: cannot find its own executable\n");
    return 1;
  }
  FILE *f = fopen(path, "r");
  if (f == NULL) {
    fprintf(stderr, "greeter: cannot read %s: %s\n", path, strerror(errno));
    return 1;
  }
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) fwrite(buf, 1, got, stdout);
  int failed = ferror(f);
  fclose(f);
  if (failed) {
    fprintf(stderr, "greeter: cannot read %s\n", path);
    return 1;
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
