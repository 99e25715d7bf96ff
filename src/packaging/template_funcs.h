// The function table of the built-in template set: join, plus the encoders
// that put a value into its place in each file format and two small helpers.
#pragma once
#include "packaging/template.h"

namespace tessaloom::packaging {

// join LIST SEP      the elements with SEP between each two
// json S             S as the inside of a JSON string
// shdq S / shsq S    S inside a double- / single-quoted shell text
// shword S           S as one shell word, quoted only when needed
// rpm S              S in an RPM spec (% doubled)
// rpmbody S          S as the lines of an RPM spec section body
// control S          S in a Debian control field (continuation lines)
// controlbody S      S as a Debian extended description
// desktop S          S as a string value of a desktop entry
// desktopList LIST   the texts as a list value of a desktop entry
// desktopExec DIR FILE   the program DIR/FILE (FILE when DIR is empty) as a desktop entry's Exec value
// shname S           S unchanged when it may end a shell variable name (letters,
//                    digits, "_"); an execution error otherwise
// items LIST         the texts as records {Item, First} (First: the first one),
//                    for lists whose separators go between the items
// not B              the opposite truth value
// appIDPrefix        the reverse-domain prefix of Flatpak app ids
FuncTable PackagingFuncs();

// Joins the texts with sep between each two.
std::string joinTexts(const List& items, std::string_view sep);

}  // namespace tessaloom::packaging
