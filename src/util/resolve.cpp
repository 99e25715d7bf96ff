// Resolve (see resolve.h): the elements still to go are kept on a stack; a
// link's target is pushed in its place, so no recursion and no PATH_MAX
// buffer for the result.
#include "util/resolve.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tessaloom::util {

namespace {

constexpr int kMaxLinks = 40;  // the system's own limit

// Pushes the elements of path so that the first one is on top.
void pushElements(std::vector<std::string>& todo, const std::string& path) {
  size_t end = path.size();
  while (end > 0) {
    size_t slash = path.find_last_of('/', end - 1);
    size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin) todo.push_back(path.substr(begin, end - begin));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

std::string currentDir() {
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  return cwd ? cwd.get() : "/";
}

}  // namespace

std::string Resolve(const std::string& path) {
  std::string done = !path.empty() && path[0] == '/' ? "" : currentDir();
  if (done == "/") done.clear();  // "" stands for the root
  std::vector<std::string> todo;
  pushElements(todo, path);
  int links = 0;
  while (!todo.empty()) {
    const std::string el = std::move(todo.back());
    todo.pop_back();
    if (el == ".") continue;
    if (el == "..") {
      done.resize(done.rfind('/') == std::string::npos ? 0 : done.rfind('/'));
      continue;
    }
    std::string next = done + "/" + el;
    struct stat st;
    // A NUL would cut the path short: such an element is taken as written.
    if (links < kMaxLinks && next.find('\0') == std::string::npos && ::lstat(next.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
      std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
      ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
      if (n > 0) {
        ++links;
        target.resize(static_cast<size_t>(n));
        pushElements(todo, target);
        if (target[0] == '/') done.clear();
        continue;
      }
    }
    done = std::move(next);
  }
  return done.empty() ? "/" : done;
}

}  // namespace tessaloom::util
