// Lexical path helpers: every path the tool forms from pieces goes through
// Join, so "a//b/./c/.." and "a/b" name the same file without asking the disk.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessaloom::util {

// Simplifies a slash-separated path lexically: repeated separators collapse,
// "." elements vanish, ".." removes the element before it (and is dropped at
// the root), no trailing separator remains. The empty path becomes ".".
std::string Clean(std::string_view path);

// Joins the non-empty pieces with "/" and cleans the result; all pieces empty
// gives the empty text.
std::string Join(std::initializer_list<std::string_view> pieces);

}  // namespace tessaloom::util
