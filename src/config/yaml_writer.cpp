// YAML app configuration writer (see yaml_writer.h). Which form a text takes:
// the empty text as ""; texts with characters that only escapes can carry
// (controls, tabs, U+0085, U+2028, U+2029) in double quotes; texts with line
// breaks as a literal block; texts that a reader would resolve to null, a
// boolean, a number or a date in double quotes; texts that cannot stand
// plain at that place in single quotes; everything else plain. Plain is
// chosen only when yaml-cpp reads the text back unchanged. The keys, their
// order and which are left out while empty come from fields.h.
#include "config/yaml_writer.h"

#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <cstring>

#include "config/fields.h"
#include "config/yaml_reader.h"
#include "util/utf8.h"

namespace tessaloom::config {
namespace {

// The code point at s[i] and its length; a stray byte counts as one
// character of its own value.
unsigned codePoint(const std::string& s, size_t i, size_t& len) {
  unsigned cp = 0;
  len = util::DecodeUTF8(s, i, cp);
  if (len == 0) {
    len = 1;
    cp = static_cast<unsigned char>(s[i]);
  }
  return cp;
}

// Characters that may appear in a YAML document as they are.
bool printable(unsigned cp) {
  return cp == '\n' || (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD && cp != 0xFEFF) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allOf(const std::string& s, size_t from, const char* set) {
  if (from >= s.size()) return false;
  for (size_t i = from; i < s.size(); ++i) {
    if (!std::strchr(set, s[i])) return false;
  }
  return true;
}

// [-+]? then an integer: decimal, 0x, 0o or 0b.
bool isInt(const std::string& p) {
  size_t i = (!p.empty() && (p[0] == '-' || p[0] == '+')) ? 1 : 0;
  if (p.size() > i + 2 && p[i] == '0') {
    char k = p[i + 1];
    if (k == 'x' || k == 'X') return allOf(p, i + 2, "0123456789abcdefABCDEF");
    if (k == 'o' || k == 'O') return allOf(p, i + 2, "01234567");
    if (k == 'b' || k == 'B') return allOf(p, i + 2, "01");
  }
  return allOf(p, i, "0123456789");
}

// [-+]? (.digits | digits(.digits*)?) ([eE][-+]?digits)?
bool isFloat(const std::string& p) {
  size_t i = 0, n = p.size();
  if (i < n && (p[i] == '-' || p[i] == '+')) ++i;
  size_t before = i;
  while (i < n && isDigit(p[i])) ++i;
  bool intDigits = i > before;
  if (i < n && p[i] == '.') {
    ++i;
    size_t frac = i;
    while (i < n && isDigit(p[i])) ++i;
    if (!intDigits && i == frac) return false;
  } else if (!intDigits) {
    return false;
  }
  if (i < n && (p[i] == 'e' || p[i] == 'E')) {
    ++i;
    if (i < n && (p[i] == '-' || p[i] == '+')) ++i;
    size_t exp = i;
    while (i < n && isDigit(p[i])) ++i;
    if (i == exp) return false;
  }
  return i == n;
}

// YYYY-M-D, alone or followed by a time.
bool isDate(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && isDigit(s[i])) ++i;
  if (i != 4 || i >= s.size() || s[i] != '-') return false;
  for (int part = 0; part < 2; ++part) {
    size_t start = ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start || i - start > 2) return false;
    if (part == 0 && (i >= s.size() || s[i] != '-')) return false;
  }
  return i == s.size() || s[i] == 'T' || s[i] == 't' || s[i] == ' ';
}

// Sexagesimal numbers of YAML 1.1: 1:20, -3:25:45.5
bool isBase60(const std::string& s) {
  size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  if (i >= s.size() || !isDigit(s[i])) return false;
  while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  int groups = 0;
  while (i < s.size() && s[i] == ':') {
    size_t start = ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start || i - start > 2 || (i - start == 2 && s[start] > '5')) return false;
    ++groups;
  }
  if (groups == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  }
  return i == s.size();
}

// True when a YAML reader would take the plain text for something other
// than a text: null, a boolean (also the YAML 1.1 words), a number, a date.
bool resolvesToNonText(const std::string& s) {
  static const char* const words[] = {
      "~",    "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE", "y",
      "Y",    "yes",  "Yes",  "YES",  "on",   "On",   "ON",   "n",     "N",     "no",    "No",
      "NO",   "off",  "Off",  "OFF",  "<<",   ".nan", ".NaN", ".NAN",  ".inf",  ".Inf",  ".INF",
      "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF"};
  for (const char* w : words) {
    if (s == w) return true;
  }
  char c = s.empty() ? 0 : s[0];
  if (!(isDigit(c) || c == '-' || c == '+' || c == '.')) return false;
  std::string p;
  for (char ch : s) {
    if (ch != '_') p += ch;
  }
  return isInt(p) || isFloat(p) || isDate(s) || isBase60(s);
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Where a text stands: a mapping key, or a value after "key: " or "- ".
enum class Place { kKey, kValue };

// The rules of plain scalars in block context, then a read-back by yaml-cpp.
bool plainAllowed(const std::string& s, Place place) {
  const bool asKey = place == Place::kKey;
  if (s.empty() || blank(s.front()) || blank(s.back())) return false;
  auto followedByBlank = [&](size_t i) { return i + 1 >= s.size() || blank(s[i + 1]); };
  if (std::strchr("#,[]{}&*!|>'\"%@`", s[0])) return false;
  if ((s[0] == '-' || s[0] == '?' || s[0] == ':') && followedByBlank(0)) return false;
  if (s.rfind("---", 0) == 0 || s.rfind("...", 0) == 0) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ':' && followedByBlank(i)) return false;
    if (s[i] == '#' && i > 0 && blank(s[i - 1])) return false;
  }
  try {
    YAML::Node doc = YAML::Load(asKey ? s + ": x" : "k: " + s);
    if (!doc.IsMap() || doc.size() != 1) return false;
    const auto kv = *doc.begin();
    const YAML::Node& n = asKey ? kv.first : kv.second;
    return n.IsScalar() && n.Tag() == "?" && n.Scalar() == s;
  } catch (const YAML::Exception&) {
    return false;
  }
}

std::string doubleQuoted(const std::string& s) {
  std::string q = "\"";
  char buf[16];
  for (size_t i = 0; i < s.size();) {
    size_t len;
    unsigned cp = codePoint(s, i, len);
    i += len;
    switch (cp) {
      case '"': q += "\\\""; continue;
      case '\\': q += "\\\\"; continue;
      case 0: q += "\\0"; continue;
      case '\a': q += "\\a"; continue;
      case '\b': q += "\\b"; continue;
      case '\t': q += "\\t"; continue;
      case '\n': q += "\\n"; continue;
      case '\v': q += "\\v"; continue;
      case '\f': q += "\\f"; continue;
      case '\r': q += "\\r"; continue;
      case 0x1B: q += "\\e"; continue;
      case 0x2028: q += "\\L"; continue;
      case 0x2029: q += "\\P"; continue;
      default: break;
    }
    if (printable(cp)) {
      q.append(s, i - len, len);
    } else {
      // yaml-cpp decodes \\N and \\x80-\\xFF to single bytes, so those go as \\u.
      std::snprintf(buf, sizeof buf, cp < 0x80 ? "\\x%02X" : cp <= 0xFFFF ? "\\u%04X" : "\\U%08X", cp);
      q += buf;
    }
  }
  return q + "\"";
}

std::string singleQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

std::string literal(const std::string& s, int indent) {
  std::string out = "|";
  if (s[0] == ' ' || s[0] == '\n') out += '4';  // content indentation cannot be guessed
  size_t last = s.size() - 1;
  if (s[last] != '\n') {
    out += '-';
  } else if (last == 0 || s[last - 1] == '\n') {
    out += '+';
  }
  std::string body = s.back() == '\n' ? s.substr(0, s.size() - 1) : s;
  std::string pad(static_cast<size_t>(indent) + 4, ' ');
  size_t start = 0;
  for (;;) {
    size_t end = body.find('\n', start);
    std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    out += '\n';
    if (!line.empty()) out += pad + line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

enum class Style { plain, single, dbl, block };

Style choose(const std::string& s, Place place) {
  const bool asKey = place == Place::kKey;
  if (s.empty()) return Style::dbl;
  bool special = false, tab = false, lineBreak = false;
  for (size_t i = 0; i < s.size();) {
    size_t len;
    unsigned cp = codePoint(s, i, len);
    i += len;
    if (cp == '\n') lineBreak = true;
    else if (cp == '\t') tab = true;
    else if (!printable(cp) || cp == 0x85 || cp == 0x2028 || cp == 0x2029) special = true;
  }
  if (special) return Style::dbl;
  if (lineBreak) {
    // A space before a line break or at the very end would be lost or
    // misread in a block.
    bool blockSafe = !asKey && s.back() != ' ' && s.find(" \n") == std::string::npos &&
                     s.find("\t\n") == std::string::npos;
    return blockSafe ? Style::block : Style::dbl;
  }
  if (tab || resolvesToNonText(s)) return Style::dbl;
  return plainAllowed(s, place) ? Style::plain : Style::single;
}

std::string keyText(const std::string& s) {
  switch (choose(s, Place::kKey)) {
    case Style::plain: return s;
    case Style::single: return singleQuoted(s);
    default: return doubleQuoted(s);
  }
}

// Writes each field of a record as "key: value" at the current indentation,
// four columns per level; the first key of an entry of a list of records
// follows its "- ", and the entry's other keys line up under it.
class Writer {
 public:
  void Text(const Key& k, const std::string& v) {
    if (LeftOut(k, Form::YAML, v)) return;
    line(k) += " " + YAMLText(v, column_) + "\n";
  }
  void Bool(const Key& k, bool v) {
    if (LeftOut(k, Form::YAML, v)) return;
    line(k) += v ? " true\n" : " false\n";
  }
  void List(const Key& k, const std::vector<std::string>& v) {
    if (LeftOut(k, Form::YAML, v)) return;
    if (v.empty()) {
      line(k) += " []\n";
      return;
    }
    line(k) += "\n";
    for (const auto& item : v) {
      indent(column_ + 4);
      out_ += "- " + YAMLText(item, column_ + 4) + "\n";
    }
  }
  template <class R>
  void Record(const Key& k, const R& r) {
    if (LeftOut(k, Form::YAML, r)) return;
    line(k) += "\n";
    nested(4, r);
  }
  template <class R>
  void Table(const Key& k, const std::map<std::string, R>& v) {
    if (LeftOut(k, Form::YAML, v)) return;
    if (v.empty()) {
      line(k) += " {}\n";
      return;
    }
    line(k) += "\n";
    for (const auto& [name, entry] : v) {
      indent(column_ + 4);
      out_ += keyText(name) + ":\n";
      nested(8, entry);
    }
  }
  template <class R>
  void Items(const Key& k, const std::vector<R>& v) {
    if (LeftOut(k, Form::YAML, v)) return;
    if (v.empty()) {
      line(k) += " []\n";
      return;
    }
    line(k) += "\n";
    for (const R& entry : v) {
      dash_ = true;
      nested(6, entry);
      if (dash_) {  // an entry of which no field was written
        indent(column_ + 4);
        out_ += "- {}\n";
        dash_ = false;
      }
    }
  }
  // The fields of r, columns further in.
  template <class R>
  void nested(int columns, const R& r) {
    column_ += columns;
    Fields(*this, r);
    column_ -= columns;
  }
  const std::string& out() const { return out_; }

 private:
  void indent(int columns) { out_.append(static_cast<size_t>(columns), ' '); }
  std::string& line(const Key& k) {
    if (dash_) {
      indent(column_ - 2);
      out_ += "- ";
      dash_ = false;
    } else {
      indent(column_);
    }
    out_ += k.yaml;
    out_ += ':';
    return out_;
  }

  std::string out_;
  int column_ = 0;    // where the keys of the record being written start
  bool dash_ = false;  // the next key starts an entry of a list of records
};

}  // namespace

std::string YAMLText(const std::string& s, int indent) {
  switch (choose(s, Place::kValue)) {
    case Style::plain: return s;
    case Style::single: return singleQuoted(s);
    case Style::block: return literal(s, indent);
    default: return doubleQuoted(s);
  }
}

util::Result<std::string> EncodeAppYAML(const AppConfig& c) {
  using R = util::Result<std::string>;
  Writer w;
  w.nested(0, c);

  // The text is only handed out when it says what the record says.
  util::Result<AppConfig> back = DecodeAppYAML(w.out());
  if (!back.ok()) return R::Fail("yaml: written text does not read back: " + back.error());
  if (!(back.value() == c)) return R::Fail("yaml: written text does not read back as the configuration");
  return w.out();
}

}  // namespace tessaloom::config
