// The configuration manual page's generated sections (see manual.h).
#include "config/manual.h"

#include "util/errors.h"

namespace tessaloom::config {

namespace manual_detail {

// Puts a backslash before each backslash, asterisk and underscore, so "a_b" becomes "a\_b"; every
// other byte is copied unchanged.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '*' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

// With yamlKnown the head shows the YAML key and then the JSON key; without it, only the JSON key.
std::string Entry(const Key& k, const std::string& kind, bool yamlKnown) {
  std::string head = yamlKnown ? "*" + Escape(k.yaml) + "* (JSON: *" + Escape(k.json) + "*)" : "*" + Escape(k.json) + "*";
  head += ": " + kind + (k.required ? ", required" : "");
  return head + "\n\n\t" + Escape(k.doc) + "\n\n";
}

}  // namespace manual_detail

// The empty place is the top level, and true gives each key its YAML spelling too.
std::string AppManualSections() { return manual_detail::Sections<AppConfig>({"", "", ""}, true); }

std::string SystemManualSections() { return manual_detail::Sections<SystemConfig>({"", "", ""}, false); }

std::string ConfigManual(const std::string& templateText) {
  std::string out;
  int found = 0;
  for (size_t at = 0; at < templateText.size();) {
    size_t end = templateText.find('\n', at);
    end = end == std::string::npos ? templateText.size() : end + 1;
    std::string line = templateText.substr(at, end - at);
    // Lines are compared with their line feed, so a marker on a final line without one is copied
    // as plain text.
    if (line == "@APP_KEYS@\n") {
      out += AppManualSections();
      found |= 1;
    } else if (line == "@SYSTEM_KEYS@\n") {
      out += SystemManualSections();
      found |= 2;
    } else {
      out += line;
    }
    at = end;
  }
  // Bit 1 is set by the app marker and bit 2 by the system marker, so any other value means one of
  // them never appeared.
  if (found != 3) throw util::Fatal("manual template: a line @APP_KEYS@ and a line @SYSTEM_KEYS@ are required");
  return out;
}

}  // namespace tessaloom::config
