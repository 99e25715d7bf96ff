// Encoders that put a configured value into its place in a packaging file
// unchanged in meaning. Each leaves ordinary values (names, versions, URLs,
// plain sentences) byte for byte as they are; the templates call them
// through the engine's function table.
#pragma once
#include <string>
#include <string_view>

namespace tessaloom::packaging {

// The inside of a JSON string: quote, backslash and control characters escaped.
std::string jsonText(std::string_view s);
// The inside of a double-quoted shell text: \ " $ and ` get a backslash.
std::string shellDoubleQuoted(std::string_view s);
// The inside of a single-quoted shell text: ' becomes '\''.
std::string shellSingleQuoted(std::string_view s);
// One shell word: unchanged when it only holds A-Za-z0-9@%+=:,./_- (and is
// not empty), otherwise single-quoted.
std::string shellWord(std::string_view s);
// A value in an RPM spec: % becomes %% so no macro is expanded.
std::string rpmText(std::string_view s);
// A value in a Debian control field: every line after the first becomes a
// continuation line starting with a space, an empty one written " .".
std::string controlText(std::string_view s);
// Whether the icon file has to be renamed on install: its base name is not
// <name>.png.
bool iconRenamed(std::string_view icon, std::string_view name);

}  // namespace tessaloom::packaging
