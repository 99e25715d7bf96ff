// Showing a command line as it could be typed into bash: each argument one
// word, quoted only when it needs to be, so a person can read exactly what
// runs and paste it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::util {

// w as one word: as it is when it holds only letters, digits and @%+=:,./_-
// (and is not empty), single-quoted when it holds nothing util::Printable
// would escape, else in $'...' with every control character, stray byte
// and C1 control written as \t, \n, \r or \xNN bytes. The result holds no
// control character.
std::string ShellWord(std::string_view w);
// The words joined by spaces. A first word holding "=" is quoted, or bash
// would take it for an assignment.
std::string ShellWords(const std::vector<std::string>& argv);

}  // namespace tessaloom::util
