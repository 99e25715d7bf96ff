// Lexical path cleaning and joining (see path.h).
#include "util/path.h"

#include <vector>

namespace tessaloom::util {

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view el = path.substr(i, j - i);
    i = j + 1;
    // Empty elements, from repeated or trailing slashes, and "." add nothing.
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      // ".." cancels the element before it unless that is itself "..". Then, in a relative path,
      // it is kept: "a/../../b" becomes "../b". Above the root it is dropped: "/../x" becomes
      // "/x".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(el);  // a relative path may climb above its start
      }
      continue;
    }
    parts.push_back(el);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  // Everything cancelled, as in "a/..", gives "." rather than the empty text.
  return out.empty() ? "." : out;
}

std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (std::string_view p : pieces) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  // Cleaning removes doubled separators made by joining: {"a/", "", "b/."} gives "a/b", and {"/",
  // "x"} gives "/x".
  return joined.empty() ? std::string() : Clean(joined);
}

}  // namespace tessaloom::util
