// Writing the JSON forms (see json_form.h) in a fixed layout: two spaces per
// level, one member per line, a space after each colon, "[]"/"{}" never
// (absent lists and maps are null), no line break after the final brace.
#include <cstdio>

#include "config/json_form.h"

namespace tessaloom::config {
namespace {

// Length of the valid UTF-8 sequence at s[i] and its code point; 0 when the
// byte starts no valid sequence.
size_t sequence(const std::string& s, size_t i, unsigned& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

class writer {
 public:
  void open(char bracket) {
    out_ += bracket;
    empty_.push_back(true);
  }
  void close(char bracket) {
    bool wasEmpty = empty_.back();
    empty_.pop_back();
    if (!wasEmpty) newline();
    out_ += bracket;
  }
  // Starts a member of the innermost object.
  writer& key(const char* k) {
    item();
    out_ += JSONString(k) + ": ";
    return *this;
  }
  void item() {
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    newline();
  }
  void text(const std::string& v) { out_ += JSONString(v); }
  void boolean(bool v) { out_ += v ? "true" : "false"; }
  void list(const std::vector<std::string>& v) {
    if (v.empty()) {
      out_ += "null";
      return;
    }
    open('[');
    for (const auto& s : v) {
      item();
      text(s);
    }
    close(']');
  }
  template <class T, class F>
  void table(const std::map<std::string, T>& v, F entry) {
    if (v.empty()) {
      out_ += "null";
      return;
    }
    open('{');
    for (const auto& [name, value] : v) {
      item();
      out_ += JSONString(name) + ": ";
      open('{');
      entry(value);
      close('}');
    }
    close('}');
  }
  std::string& out() { return out_; }

 private:
  void newline() {
    out_ += '\n';
    out_.append(empty_.size() * 2, ' ');
  }
  std::string out_;
  std::vector<bool> empty_;
};

}  // namespace

std::string JSONString(const std::string& s) {
  std::string q = "\"";
  char buf[16];
  for (size_t i = 0; i < s.size();) {
    unsigned cp = 0;
    size_t len = sequence(s, i, cp);
    if (len == 0) {  // a broken byte becomes the replacement character
      q += "\\ufffd";
      ++i;
      continue;
    }
    i += len;
    switch (cp) {
      case '"': q += "\\\""; continue;
      case '\\': q += "\\\\"; continue;
      case '\n': q += "\\n"; continue;
      case '\r': q += "\\r"; continue;
      case '\t': q += "\\t"; continue;
      default: break;
    }
    if (cp < 0x20 || cp == '<' || cp == '>' || cp == '&' || cp == 0x2028 || cp == 0x2029) {
      std::snprintf(buf, sizeof buf, "\\u%04x", cp);
      q += buf;
    } else {
      q.append(s, i - len, len);
    }
  }
  return q + "\"";
}

std::string EncodeAppJSON(const AppConfig& c) {
  writer w;
  w.open('{');
  w.key("OutputDir").text(c.OutputDir);
  w.key("Package").open('{');
  w.key("Name").text(c.Package.Name);
  w.key("Version").text(c.Package.Version);
  w.key("Summary").text(c.Package.Summary);
  w.key("Description").text(c.Package.Description);
  w.key("License").text(c.Package.License);
  w.key("Homepage").text(c.Package.Homepage);
  w.key("GUI").boolean(c.Package.GUI);
  w.close('}');
  w.key("Maintainer").open('{');
  w.key("Name").text(c.Maintainer.Name);
  w.key("Email").text(c.Maintainer.Email);
  w.close('}');
  w.key("Architectures").list(c.Architectures);
  w.key("Source").open('{');
  w.key("Type").text(c.Source.Type);
  w.key("URL").text(c.Source.URL);
  w.key("Ref").text(c.Source.Ref);
  w.key("SHA256").text(c.Source.SHA256);
  w.key("Binaries").table(c.Source.Binaries, [&](const ArchBinarySource& b) {
    w.key("URL").text(b.URL);
    w.key("SHA256").text(b.SHA256);
  });
  w.close('}');
  w.key("Build").open('{');
  w.key("Required").boolean(c.Build.Required);
  w.key("PerArch").table(c.Build.PerArch, [&](const BuildArch& b) {
    w.key("Cmd").list(b.Cmd);
    w.key("Dist").text(b.Dist);
  });
  w.close('}');
  w.key("Install").open('{');
  w.key("Binary").text(c.Install.Binary);
  w.key("Dest").text(c.Install.Dest);
  w.key("Icon").text(c.Install.Icon);
  w.close('}');
  w.key("Desktop").open('{');
  w.key("Enabled").boolean(c.Desktop.Enabled);
  w.key("Categories").list(c.Desktop.Categories);
  w.key("Terminal").boolean(c.Desktop.Terminal);
  w.close('}');
  w.key("Flatpak").open('{');
  w.key("FinishArgs").list(c.Flatpak.FinishArgs);
  w.close('}');
  w.close('}');
  return w.out();
}

std::string EncodeSystemJSON(const SystemConfig& c) {
  writer w;
  w.open('{');
  w.key("output_dir").text(c.OutputDir);
  w.key("app_config").open('{');
  w.key("filename").text(c.AppConfig.Filename);
  w.close('}');
  w.key("maintainer").open('{');
  w.key("Name").text(c.Maintainer.Name);
  w.key("Email").text(c.Maintainer.Email);
  w.close('}');
  if (!c.DefaultArchitectures.empty()) w.key("default_architectures").list(c.DefaultArchitectures);
  if (c.Strict) w.key("strict").boolean(true);
  w.close('}');
  return w.out();
}

}  // namespace tessaloom::config
