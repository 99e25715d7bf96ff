// Encoders that put a configured value into its place in a packaging file
// unchanged in meaning. Each leaves ordinary values (names, versions, URLs,
// plain sentences) byte for byte as they are; the templates call them
// through the engine's function table.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::packaging {

// The inside of a JSON string: quote, backslash and control characters escaped.
std::string jsonText(std::string_view s);
// The inside of a double-quoted shell text: \ " $ and ` get a backslash.
std::string shellDoubleQuoted(std::string_view s);
// Text or an attribute value in XML: & < > " ' as entities. (The
// characters XML cannot carry at all, control characters, are refused by
// validation.)
std::string xmlText(std::string_view s);
// The inside of a single-quoted shell text: ' becomes '\''.
std::string shellSingleQuoted(std::string_view s);
// One shell word: unchanged when it only holds A-Za-z0-9@%+=:,./_- (and is
// not empty), otherwise single-quoted.
std::string shellWord(std::string_view s);
// A value in an RPM spec: % becomes %% so no macro is expanded.
std::string rpmText(std::string_view s);
// Lines of text as the body of an RPM spec section (%description): % doubled
// as in rpmText. rpm expands %% before it looks at a line, and reads a line
// whose first mark after blanks is % or # as a section, a conditional, an
// include or a comment; no spelling keeps such a line as it is, so a
// zero-width space (U+200B) goes before that mark: the line reads the same
// and is only text. A line that starts with that space gets one more, so one
// taken away from the start of each marked line gives the text back.
std::string rpmBodyText(std::string_view s);
// s with every line longer than width characters broken at its last blank
// within the width (the blank becomes the line break); a word longer than
// width keeps its own line. rpmlint refuses a description line of 80
// characters or more.
std::string wrapLines(std::string_view s, size_t width);
// A value in a Debian control field: every line after the first becomes a
// continuation line starting with a space, an empty one written " .".
std::string controlText(std::string_view s);
// An extended description after the space that starts its first line: as
// controlText, but an empty first line is written "." too (dpkg refuses a
// line of blanks inside a field). The empty text stays empty.
std::string controlBodyText(std::string_view s);
// A string value of a desktop entry: \ \n \t \r escaped, a space at either
// end written \s (readers trim blanks around the value).
std::string desktopText(std::string_view s);
// A list value of a desktop entry: each item as desktopText with ; escaped,
// joined by ";" (the template writes the final one).
std::string desktopList(const std::vector<std::string>& items);
// The program dir/file (file alone when dir is empty) as the Exec value of a
// desktop entry: one argument,
// double-quoted with " ` $ \ escaped when it holds a reserved character, %
// doubled (field codes), then as desktopText.
std::string desktopExec(std::string_view dir, std::string_view file);
// Whether s is one or more ASCII letters, digits and "_": what may follow
// "source_" in a PKGBUILD array name.
bool isShellName(std::string_view s);

}  // namespace tessaloom::packaging
