// Fuzzes the encoders through the built-in templates: any configuration
// value goes in; validation may refuse it, and what it accepts must come out
// of every generated file as exactly itself, in its one field, when the file
// is read back: the Flatpak manifest by nlohmann-json (its build commands by
// the shell-quoting reader), the PKGBUILD by the shell-quoting reader, the
// Debian control, changelog and install list, the desktop entry and the
// specs by readers of their formats (tests/support/format_readers.h), and
// the configuration itself by the YAML writer and reader.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/validate.h"
#include "config/yaml_reader.h"
#include "config/yaml_writer.h"
#include "packaging/context.h"
#include "packaging/encode.h"
#include "packaging/render.h"
#include "settings.h"
#include "support/format_readers.h"
#include "util/errors.h"
#include "util/utf8.h"

using namespace tessaloom;
using testing::Words;

namespace {

const license::SPDXList& licenses() {
  static const license::SPDXList l{{"MIT", "Apache-2.0", "GPL-3.0-or-later", "BSD-3-Clause"}, {"LLVM-exception"}};
  return l;
}

[[noreturn]] void fault(const std::string& what, const std::string& text) {
  fprintf(stderr, "%s\n-----\n%s\n-----\n", what.c_str(), text.c_str());
  abort();
}

void expect(bool ok, const std::string& what, const std::string& text) {
  if (!ok) fault(what, text);
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// The UTF-8 sequences of s, the bytes outside any left out.
std::string utf8(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned cp;
    size_t len = util::DecodeUTF8(s, i, cp);
    if (len) out.append(s, i, len);
    i += len ? len : 1;
  }
  return out;
}

config::AppConfig configFrom(FuzzedDataProvider& in) {
  const auto text = [&](size_t max = 48) { return in.ConsumeRandomLengthString(max); };
  const auto pick = [&](std::initializer_list<const char*> known) {
    return in.ConsumeBool() ? std::string(known.begin()[in.ConsumeIntegralInRange<size_t>(0, known.size() - 1)])
                            : text();
  };
  config::AppConfig a;
  a.Package.Name = text();
  a.Package.Version = text();
  a.Package.Summary = text();
  a.Package.Description = text(256);
  a.Package.License = pick({"MIT", "GPL-3.0-or-later", "MIT OR Apache-2.0", "BSD-3-Clause"});
  a.Package.Homepage = text();
  a.Package.GUI = in.ConsumeBool();
  a.Maintainer = {text(), text()};
  const size_t archs = in.ConsumeIntegralInRange<size_t>(1, 3);
  for (size_t i = 0; i < archs; ++i) a.Architectures.push_back(pick({"amd64", "arm64", "x86_64", "riscv64"}));
  a.Install.Binary = text();
  a.Install.Dest = pick({"/usr/bin", "/opt/app/bin"});
  a.Install.Icon = text();
  a.Desktop.Enabled = in.ConsumeBool();
  a.Desktop.Terminal = in.ConsumeBool();
  // Validation leaves the categories alone: they are UTF-8 as every value
  // the configuration readers give.
  const size_t categories = in.ConsumeIntegralInRange<size_t>(0, 2);
  for (size_t i = 0; i < categories; ++i) a.Desktop.Categories.push_back(utf8(text()));
  if (in.ConsumeBool()) {
    a.Source.Type = "binary";
    for (const auto& arch : a.Architectures) a.Source.Binaries[arch] = {"https://example.com/x", "ab"};
  } else {
    a.Source.Type = "git";
    a.Build.Required = true;
    for (const auto& arch : a.Architectures) a.Build.PerArch[arch] = {{"make"}, text()};
  }
  return a;
}

std::string render(const std::string& name, const packaging::Context& ctx) {
  return packaging::Templates().Execute(name, packaging::ContextValue(ctx));
}

void checkFlatpak(const packaging::Context& c) {
  const std::string text = render("flatpak.json.tmpl", c);
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    fault(std::string("manifest is no JSON: ") + e.what(), text);
  }
  const std::string& name = c.Package.Name;
  const std::string& binary = c.Install.Binary;
  expect(j["app-id"] == std::string(settings::kFlatpakAppIDPrefix) + "." + name, "app-id", text);
  expect(j["command"] == binary, "command", text);
  expect(j["modules"].size() == 1 && j["modules"][0]["name"] == name, "module name", text);
  const auto& m = j["modules"][0];
  expect(m["sources"].size() == 1 && m["sources"][0]["path"] == binary, "source path", text);
  std::vector<Words> want = {{"install", "-Dm755", binary, "/app/bin/" + binary}};
  if (c.Package.GUI) {
    want.push_back({"install", "-Dm644", name + ".desktop", "/app/share/applications/" + name + ".desktop"});
    want.push_back({"install", "-Dm644", c.Install.Icon, "/app/share/icons/hicolor/128x128/apps/" + name + ".png"});
  }
  expect(m["build-commands"].size() == want.size(), "number of build commands", text);
  for (size_t i = 0; i < want.size(); ++i) {
    auto read = testing::ShellCommands(m["build-commands"][i].get<std::string>());
    expect(read && *read == std::vector<Words>{want[i]}, "build command " + std::to_string(i), text);
  }
}

void checkPKGBUILD(const packaging::Context& c) {
  const std::string text = render("arch-PKGBUILD.tmpl", c);
  auto read = testing::ShellCommands(text, {{"pkgdir", "/PKG"}});
  expect(read.has_value(), "PKGBUILD does not read", text);
  Words arch = {"arch=", "("};
  for (const auto& a : c.ArchitecturesNormalized) arch.push_back(a);
  arch.push_back(")");
  const std::string& name = c.Package.Name;
  std::vector<Words> want = {{"pkgname=" + name},
                             {"pkgver=" + c.Package.Version},
                             {"pkgrel=1"},
                             {"pkgdesc=" + c.Package.Summary},
                             arch,
                             {"license=", "(", c.LicenseNormalized, ")"},
                             {"url=" + c.Package.Homepage},
                             {"depends=", "(", ")"},
                             {"package", "(", ")", "{"},
                             {"install", "-Dm755", c.Install.Binary, "/PKG" + c.Install.Dest + "/" + c.Install.Binary}};
  if (c.Package.GUI) {
    want.push_back({"install", "-Dm644", name + ".desktop", "/PKG" + c.DesktopDir + "/" + name + ".desktop"});
    want.push_back({"install", "-Dm644", c.Install.Icon, "/PKG" + c.IconDir + "/" + name + ".png"});
  }
  want.push_back({"}"});
  expect(*read == want, "PKGBUILD reads differently", text);
}

// What a control field gives back of a value: a line of blanks or "." is
// an empty line; the first line loses the blanks around it.
std::string controlReading(const std::string& v) {
  std::string out;
  std::vector<std::string> ls = lines(v + "\n");
  for (size_t i = 0; i < ls.size(); ++i) {
    bool blank = trim(ls[i]).empty() || ls[i] == "\r" || ls[i] == ".";
    if (i) out += '\n';
    if (!blank) out += ls[i];
  }
  return out;
}

// Whether the install list is a dh-exec script.
bool dhExec(const packaging::Context& c) {
  return c.Package.GUI && packaging::iconRenamed(c.Install.Icon, c.Package.Name);
}

void checkControl(const packaging::Context& c) {
  const std::string text = render("debian-control.tmpl", c);
  auto read = testing::ControlParagraphs(text);
  expect(read && read->size() == 2, "control paragraphs", text);
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& p : *read) {
    for (const auto& f : p) fields.emplace_back(f.name, f.lines[0]);
  }
  std::string archs;
  for (const auto& a : c.ArchitecturesNormalized) archs += (archs.empty() ? "" : " ") + a;
  const std::string name = trim(c.Package.Name);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Source", name},
      {"Section", "utils"},
      {"Priority", "optional"},
      {"Maintainer", trim(c.Maintainer.Name + " <" + c.Maintainer.Email + ">")},
      {"Standards-Version", "4.6.2"},
      {"Build-Depends", dhExec(c) ? "debhelper-compat (= 13), dh-exec" : "debhelper-compat (= 13)"},
      {"Package", name},
      {"Architecture", trim(archs)},
      {"Depends", "${shlibs:Depends}, ${misc:Depends}"},
      {"Description", trim(c.Package.Summary)}};
  expect(fields == want, "control fields", text);
  const auto& description = read->back().back().lines;
  std::vector<std::string> more(description.begin() + 1, description.end());
  expect(testing::ExtendedDescription(more) == controlReading(c.Package.Description), "extended description", text);
}

void checkChangelog(const packaging::Context& c) {
  const std::string text = render("debian-changelog.tmpl", c);
  const std::vector<std::string> want = {
      c.Package.Name + " (" + c.Package.Version + ") unstable; urgency=medium", "",
      "  * Automated build for version " + c.Package.Version, "",
      " -- " + c.Maintainer.Name + " <" + c.Maintainer.Email + ">  " + c.Date};
  expect(lines(text) == want, "changelog lines", text);
}

// The words debhelper reads from one line of the install list, when each is
// taken as written: no comment, no ${...}, no glob.
void checkInstall(const packaging::Context& c) {
  const std::string text = render("debian-install.tmpl", c);
  std::vector<Words> want = {{c.Install.Binary, c.Install.Dest}};
  if (c.Package.GUI) {
    want.push_back({c.Package.Name + ".desktop", c.DesktopDir});
    if (dhExec(c)) {
      want.push_back({c.Install.Icon, "=>", c.IconDir + "/" + c.Package.Name + ".png"});
    } else {
      want.push_back({c.Install.Icon, c.IconDir});
    }
  }
  std::vector<std::string> ls = lines(text);
  if (dhExec(c)) {
    expect(!ls.empty() && ls[0] == "#!/usr/bin/dh-exec", "dh-exec line", text);
    ls.erase(ls.begin());
  }
  expect(ls.size() == want.size(), "install lines", text);
  for (size_t i = 0; i < ls.size(); ++i) {
    Words words;
    for (size_t at = 0; at < ls[i].size();) {
      size_t b = ls[i].find_first_not_of(" \t", at);
      if (b == std::string::npos) break;
      size_t e = ls[i].find_first_of(" \t", b);
      words.push_back(ls[i].substr(b, e == std::string::npos ? e : e - b));
      at = e == std::string::npos ? ls[i].size() : e;
    }
    Words nonEmpty;
    for (const auto& w : want[i]) {
      if (!w.empty()) nonEmpty.push_back(w);
    }
    expect(words == nonEmpty && (words.empty() || words[0][0] != '#'), "install line " + std::to_string(i), text);
    for (const auto& w : words) expect(w.find_first_of("$*?[]{}\\") == std::string::npos, "install word", text);
  }
}

void checkDesktop(const packaging::Context& c) {
  const std::string text = render("app.desktop.tmpl", c);
  auto entries = testing::DesktopEntries(text);
  expect(entries && entries->size() == 7, "desktop entries", text);
  const auto value = [&](size_t i, bool list) { return testing::DesktopValues((*entries)[i].second, list); };
  expect(value(1, false) == Words{c.Package.Name}, "Name", text);
  expect(value(2, false) == Words{c.Package.Summary}, "Comment", text);
  auto exec = value(3, false);
  expect(exec && exec->size() == 1, "Exec string", text);
  expect(testing::DesktopExecArgs((*exec)[0]) == Words{c.Install.Dest + "/" + c.Install.Binary}, "Exec", text);
  expect(value(4, false) == Words{c.Package.Name}, "Icon", text);
  // An empty list is written "Categories=;", which reads as one empty item.
  Words categories = c.Desktop.Categories.empty() ? Words{""} : c.Desktop.Categories;
  expect(value(5, true) == categories, "Categories", text);
}

// Expands the macros of one spec line the way rpm does for the ones the
// templates write: %% is %, %{name} comes from macros; any other % is refused.
std::optional<std::string> rpmExpand(const std::string& line, const std::map<std::string, std::string>& macros) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      out += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (i + 1 < line.size() && line[i + 1] == '{') {
      size_t close = line.find('}', i);
      if (close == std::string::npos) return std::nullopt;
      auto m = macros.find(line.substr(i + 2, close - i - 2));
      if (m == macros.end()) return std::nullopt;
      out += m->second;
      i = close;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

void checkSpec(const std::string& family, const packaging::Context& c) {
  const std::string text = render(family + "-rpm.spec.tmpl", c);
  const std::map<std::string, std::string> macros = {{"?dist", ""}, {"buildroot", "/ROOT"}};
  size_t description = text.find("\n%description\n"), install = text.find("\n\n%install\n");
  size_t files = text.find("\n\n%files\n");
  expect(description != std::string::npos && install != std::string::npos && files != std::string::npos &&
             description < install && install < files,
         "spec sections", text);

  // The preamble: one tag per line, each value read back as rpm reads it.
  const std::vector<std::pair<std::string, std::string>> tags = {
      {"Name", c.Package.Name}, {"Version", c.Package.Version}, {"Release", "1"},
      {"Summary", c.Package.Summary}, {"License", c.LicenseNormalized}, {"URL", c.Package.Homepage},
      {"BuildRequires", "make"}};
  std::vector<std::pair<std::string, std::string>> read;
  for (const std::string& line : lines(text.substr(0, description))) {
    if (line.empty()) continue;
    size_t colon = line.find(':');
    auto value = rpmExpand(colon == std::string::npos ? "" : line.substr(colon + 1), macros);
    expect(colon != std::string::npos && value, "preamble line: " + line, text);
    read.emplace_back(line.substr(0, colon), trim(*value));
  }
  std::vector<std::pair<std::string, std::string>> want;
  for (const auto& [tag, v] : tags) want.emplace_back(tag, trim(v));
  expect(read == want, "preamble", text);

  // The description: text only, giving the value back.
  auto kept = testing::RpmSectionText(text.substr(description + 14, install - description - 13));
  expect(kept && testing::WithoutRpmMarks(*kept) == c.Package.Description + "\n", "description", text);

  // %install: the shell commands with the values as their words.
  std::string script;
  for (const std::string& line : lines(text.substr(install + 11, files - install - 11))) {
    auto expanded = rpmExpand(line, macros);
    expect(expanded.has_value(), "install line: " + line, text);
    script += *expanded + "\n";
  }
  const std::string& name = c.Package.Name;
  std::vector<Words> commands = {{"install", "-Dm755", c.Install.Binary, "/ROOT" + c.Install.Dest + "/" + c.Install.Binary}};
  std::vector<std::string> paths = {c.Install.Dest + "/" + c.Install.Binary};
  if (c.Package.GUI) {
    commands.push_back({"install", "-Dm644", name + ".desktop", "/ROOT" + c.DesktopDir + "/" + name + ".desktop"});
    commands.push_back({"install", "-Dm644", c.Install.Icon, "/ROOT" + c.IconDir + "/" + name + ".png"});
    paths.push_back(c.DesktopDir + "/" + name + ".desktop");
    paths.push_back(c.IconDir + "/" + name + ".png");
  }
  expect(testing::ShellCommands(script) == commands, "install commands", text);

  // %files: one path per line, which rpm neither splits nor globs.
  std::vector<std::string> listed;
  for (const std::string& line : lines(text.substr(files + 9))) {
    if (line == "%license LICENSE") continue;
    auto expanded = rpmExpand(line, macros);
    expect(expanded && expanded->find_first_of(" \t\"*?[]{}\\") == std::string::npos, "files line: " + line, text);
    listed.push_back(*expanded);
  }
  expect(listed == paths, "files", text);
}

void checkYAML(const config::AppConfig& app) {
  util::Result<std::string> written = config::EncodeAppYAML(app);
  expect(written.ok(), "the YAML writer refuses a valid configuration", written ? "" : written.error());
  util::Result<config::AppConfig> back = config::DecodeAppYAML(*written);
  expect(back && *back == app, "the YAML form does not read back", *written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  config::AppConfig app = configFrom(in);
  try {
    config::Validate(app, [] { return util::Result<license::SPDXList>(licenses()); });
  } catch (const util::Fatal&) {
    return 0;  // refused
  }
  const packaging::Time when{};
  checkFlatpak(packaging::NewPackaging(app, "flatpak", when));
  checkPKGBUILD(packaging::NewPackaging(app, "arch", when));
  const packaging::Context debian = packaging::NewPackaging(app, "debian", when);
  checkControl(debian);
  checkChangelog(debian);
  checkInstall(debian);
  checkDesktop(debian);
  checkSpec("fedora", packaging::NewPackaging(app, "fedora", when));
  checkSpec("opensuse", packaging::NewPackaging(app, "opensuse", when));
  checkYAML(app);
  return 0;
}
