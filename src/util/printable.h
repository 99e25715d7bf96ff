// Quoting text that came from the input inside a message for the terminal:
// no control character and no broken UTF-8 from a file reaches the screen
// as it is.
#pragma once
#include <string>
#include <string_view>

namespace tessaloom::util {

// s with tab, line feed and carriage return as \t, \n, \r, the other C0
// controls, DEL and stray bytes as \xNN, and the C1 controls as \u00NN.
// Printable UTF-8 and backslashes are kept as they are.
std::string Printable(std::string_view s);

}  // namespace tessaloom::util
