// How far apart two short words are, to suggest the word a typo meant.
#pragma once
#include <cstddef>
#include <string_view>

namespace tessaloom::util {

// The characters of s: code points, a byte that is not valid UTF-8 counting
// as one. Counting stops after limit + 1, so a long s costs little.
size_t CountChars(std::string_view s, size_t limit);

// The optimal string alignment distance between a and b in characters (as
// CountChars counts them): the fewest insertions, deletions, substitutions
// and swaps of two neighbours that turn a into b, no part edited twice. Any
// distance above max is reported as max + 1; words whose lengths differ by
// more than max are not compared at all, so the work is bounded by the
// shorter word's length.
size_t EditDistance(std::string_view a, std::string_view b, size_t max);

}  // namespace tessaloom::util
