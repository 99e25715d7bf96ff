// Edit distance (see edit_distance.h): the textbook dynamic program over
// three rows, on code points so that an accented letter is one edit.
#include "util/edit_distance.h"

#include <algorithm>
#include <vector>

#include "util/utf8.h"

namespace tessaloom::util {

namespace {

// The characters of s, at most limit + 1 of them.
std::vector<unsigned> chars(std::string_view s, size_t limit) {
  std::vector<unsigned> out;
  for (size_t i = 0; i < s.size() && out.size() <= limit;) {
    unsigned cp = 0;
    size_t len = DecodeUTF8(s, i, cp);
    // A stray byte stands for itself, apart from every code point.
    out.push_back(len == 0 ? 0x110000u + static_cast<unsigned char>(s[i]) : cp);
    i += len == 0 ? 1 : len;
  }
  return out;
}

}  // namespace

size_t CountChars(std::string_view s, size_t limit) { return chars(s, limit).size(); }

size_t EditDistance(std::string_view a, std::string_view b, size_t max) {
  // Each word is decoded only as far as the other's length allows.
  const std::vector<unsigned> x = chars(a, b.size() + max);
  const std::vector<unsigned> y = chars(b, x.size() + max);
  if (x.size() > y.size() + max || y.size() > x.size() + max) return max + 1;
  const size_t m = y.size();
  std::vector<size_t> before(m + 1), prev(m + 1), row(m + 1);
  for (size_t j = 0; j <= m; ++j) prev[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    std::swap(before, prev);
    std::swap(prev, row);
  }
  return std::min(prev[m], max + 1);
}

}  // namespace tessaloom::util
