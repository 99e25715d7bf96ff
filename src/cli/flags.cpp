// Flag parsing (see flags.h).
#include "cli/flags.h"

#include <cstdio>

#include "util/errors.h"
#include "util/utf8.h"

namespace tessaloom::cli {

// Registers flags, parses arguments into them and formats the usage listing and quoted values for
// messages. Bool and Text create or overwrite an entry in the name-ordered map and return a
// reference to its value, which Parse later fills, so flags must be registered before Parse. Parse
// walks the arguments from the front and stops at the first plain word, at "-" or after "--".
// Every parse error throws through fail, with the listing appended.
bool& FlagSet::Bool(const std::string& name, const std::string& help) {
  Flag& f = flags_[name];
  f.isBool = true;
  f.help = help;
  return f.boolValue;
}

std::string& FlagSet::Text(const std::string& name, const std::string& help) {
  Flag& f = flags_[name];
  f.isBool = false;
  f.help = help;
  return f.textValue;
}

std::string FlagSet::Listing() const {
  std::string s = "Usage of " + name_ + ":\n";
  for (const auto& [name, f] : flags_) {
    s += "  -" + name;
    if (!f.isBool) s += " string";
    s += "\n    \t" + f.help + "\n";
  }
  return s;
}

void FlagSet::fail(const std::string& message) const {
  throw util::Exit(2, "", message + "\n" + Listing());
}

// Only these spellings are accepted, so "yes" or an empty value as in "-dry-run=" is a parse
// error.
static bool parseBool(const std::string& v, bool& out) {
  if (v == "1" || v == "t" || v == "T" || v == "TRUE" || v == "true" || v == "True") return out = true, true;
  if (v == "0" || v == "f" || v == "F" || v == "FALSE" || v == "false" || v == "False") return out = false, true;
  return false;
}

std::vector<std::string> FlagSet::Parse(const std::vector<std::string>& args) {
  size_t i = 0;
  while (i < args.size()) {
    const std::string& s = args[i];
    if (s.size() < 2 || s[0] != '-') break;  // a plain word or "-" stops parsing
    size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) {  // "--" is consumed and ends the flags
        ++i;
        break;
      }
    }
    std::string name = s.substr(dashes);
    // Rejects, for example, "---x" (name "-x") and "-=v" (name "=v").
    if (name.empty() || name[0] == '-' || name[0] == '=') fail("bad flag syntax: " + s);
    ++i;
    bool hasValue = false;
    std::string value;
    // The search starts at 1 because name[0] cannot be '='; the value keeps any later '=':
    // "-config=a=b" gives config "a=b".
    if (size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      // -h and -help mean help only while no flag of that name is registered.
      if (name == "help" || name == "h") throw util::Exit(0, "", Listing());
      fail("flag provided but not defined: -" + name);
    }
    Flag& f = it->second;
    if (f.isBool) {
      // A bool flag never takes the next argument: "-dry-run false" sets true and leaves "false"
      // as the first remaining word.
      if (!hasValue) {
        f.boolValue = true;
      } else if (!parseBool(value, f.boolValue)) {
        fail("invalid boolean value " + Quote(value) + " for -" + name + ": parse error");
      }
      continue;
    }
    // The next argument is taken even if it starts with '-': "-config -target" sets config to
    // "-target".
    if (!hasValue && i < args.size()) {
      value = args[i++];
      hasValue = true;
    }
    if (!hasValue) fail("flag needs an argument: -" + name);
    f.textValue = value;
  }
  return {args.begin() + static_cast<long>(i), args.end()};
}

// Characters beyond ASCII that are shown escaped: controls, spaces other than
// the ASCII one, format characters, private use and non-characters.
static bool hidden(unsigned cp) {
  // Only called for cp >= 0x80, so the first test covers U+0080 to U+00A0; the mask test catches
  // U+xxFFFE and U+xxFFFF in every plane.
  return cp <= 0xA0 || cp == 0xAD || (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
         (cp >= 0x205F && cp <= 0x2064) || cp == 0x3000 || (cp >= 0xE000 && cp <= 0xF8FF) ||
         cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp & 0xFFFE) == 0xFFFE || cp >= 0xF0000;
}

std::string Quote(const std::string& s) {
  std::string q = "\"";
  char buf[16];
  for (size_t i = 0; i < s.size();) {
    unsigned cp = 0;
    size_t len = util::DecodeUTF8(s, i, cp);
    // Each byte that starts no character is escaped on its own, for example a lone 0xff becomes
    // \xff.
    if (len == 0) {  // a byte that starts no character
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
      q += buf;
      ++i;
      continue;
    }
    i += len;
    switch (cp) {
      case '"': q += "\\\""; continue;
      case '\\': q += "\\\\"; continue;
      case '\a': q += "\\a"; continue;
      case '\b': q += "\\b"; continue;
      case '\f': q += "\\f"; continue;
      case '\n': q += "\\n"; continue;
      case '\r': q += "\\r"; continue;
      case '\t': q += "\\t"; continue;
      case '\v': q += "\\v"; continue;
      default: break;
    }
    if (cp < 0x20 || cp == 0x7f) {
      std::snprintf(buf, sizeof buf, "\\x%02x", cp);
      q += buf;
    } else if (cp >= 0x80 && hidden(cp)) {
      std::snprintf(buf, sizeof buf, cp < 0x10000 ? "\\u%04x" : "\\U%08x", cp);
      q += buf;
    } else {
      q.append(s, i - len, len);
    }
  }
  return q + "\"";
}

}  // namespace tessaloom::cli
