// The template functions (see template_funcs.h); each checks the kinds of
// its arguments and leaves the work to the encoders of encode.h.
#include "packaging/template_funcs.h"

#include "packaging/encode.h"
#include "settings.h"

namespace tessaloom::packaging {

namespace {

// The argument number in the message counts from one, matching how the template author sees the
// call.
const std::string& textArg(const std::vector<Value>& args, size_t i) {
  if (const std::string* s = args[i].text()) return *s;
  throw std::runtime_error("argument " + std::to_string(i + 1) + " is not a text");
}

// A one-text function from an encoder.
Func encoder(std::string (*fn)(std::string_view)) {
  // The parser has already checked the arity of 1, so a[0] exists. Only the kind of the argument
  // is checked here.
  return Func{1, [fn](const std::vector<Value>& a) { return Value(fn(textArg(a, 0))); }};
}

}  // namespace

// The separator goes only between items. For example, ["a","b","c"] with ", " gives "a, b, c", and
// an empty list gives "".
std::string joinTexts(const List& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

FuncTable PackagingFuncs() {
  FuncTable t;
  t["join"] = Func{2, [](const std::vector<Value>& a) {
                     const List* items = a[0].list();
                     if (!items) throw std::runtime_error("argument 1 is not a list");
                     return Value(joinTexts(*items, textArg(a, 1)));
                   }};
  t["json"] = encoder(jsonText);
  t["xml"] = encoder(xmlText);
  t["shdq"] = encoder(shellDoubleQuoted);
  t["shsq"] = encoder(shellSingleQuoted);
  t["shword"] = encoder(shellWord);
  t["rpm"] = encoder(rpmText);
  t["rpmbody"] = encoder(rpmBodyText);
  // A capture-free lambda converts to the function pointer that encoder takes, which fixes the
  // wrap width at 79.
  t["rpmwrap"] = encoder([](std::string_view s) { return wrapLines(s, 79); });
  t["control"] = encoder(controlText);
  t["controlbody"] = encoder(controlBodyText);
  t["desktop"] = encoder(desktopText);
  t["desktopList"] = Func{1, [](const std::vector<Value>& a) {
                            const List* items = a[0].list();
                            if (!items) throw std::runtime_error("argument 1 is not a list");
                            return Value(desktopList(*items));
                          }};
  t["desktopExec"] = Func{2, [](const std::vector<Value>& a) {
                            return Value(desktopExec(textArg(a, 0), textArg(a, 1)));
                          }};
  t["items"] = Func{1, [](const std::vector<Value>& a) {
                      const List* items = a[0].list();
                      if (!items) throw std::runtime_error("argument 1 is not a list");
                      Records rows;
                      // The record is built before push_back, so First is true only for the first
                      // item. For example, ["x","y"] gives {Item:x, First:true} and {Item:y,
                      // First:false}.
                      for (const auto& item : *items) rows.push_back(Record{{"Item", item}, {"First", rows.empty()}});
                      return Value(std::move(rows));
                    }};
  t["shname"] = Func{1, [](const std::vector<Value>& a) {
                       const std::string& s = textArg(a, 0);
                       if (!isShellName(s)) throw std::runtime_error("\"" + s + "\" cannot be part of a shell variable name");
                       return Value(s);
                     }};
  // "not" needs an actual boolean and does not apply the executor's truth rules, so "not" on a
  // text fails.
  t["not"] = Func{1, [](const std::vector<Value>& a) {
                    const bool* b = a[0].boolean();
                    if (!b) throw std::runtime_error("argument 1 is not a boolean");
                    return Value(!*b);
                  }};
  // With arity 0 the function can stand bare in an argument position, where a function name takes
  // no arguments.
  t["appIDPrefix"] = Func{0, [](const std::vector<Value>&) { return Value(settings::kFlatpakAppIDPrefix); }};
  return t;
}

}  // namespace tessaloom::packaging
