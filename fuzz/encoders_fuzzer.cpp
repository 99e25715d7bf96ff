// Fuzzes the encoders through the built-in templates: any configuration
// value goes in; validation may refuse it, and what it accepts must come out
// of every generated file as exactly itself, in its one field, when the file
// is read back: the Flatpak manifest by nlohmann-json (its build commands by
// the shell-quoting reader), the PKGBUILD by the shell-quoting reader, the
// Debian control, copyright, changelog and install list, the desktop entry
// and the specs by readers of their formats (tests/support/format_readers.h),
// and the configuration itself by the YAML writer and reader. The files the
// packaging files install are not read: the icon's kind and size and the
// licence text come from the input as they would from the found files, and
// the staged copies' digests are made up.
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
#include "packaging/template.h"
#include "packaging/vocab.h"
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

// A licence text as FindInputs gives it: UTF-8, no control character but
// line breaks and tabs, no line breaks or blanks at the end.
std::string licenseTextOf(const std::string& raw) {
  const std::string valid = utf8(raw);
  std::string out;
  for (size_t i = 0; i < valid.size();) {
    unsigned cp;
    size_t len = util::DecodeUTF8(valid, i, cp);
    if ((cp >= 0x20 && (cp < 0x7f || cp > 0x9f)) || cp == '\n' || cp == '\t') out.append(valid, i, len);
    i += len;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t')) out.pop_back();
  return out;
}

struct Fuzzed {
  config::AppConfig app;
  packaging::Inputs inputs;  // what FindInputs would have read
};

Fuzzed configFrom(FuzzedDataProvider& in) {
  const auto text = [&](size_t max = 48) { return in.ConsumeRandomLengthString(max); };
  const auto pick = [&](std::initializer_list<const char*> known) {
    return in.ConsumeBool() ? std::string(known.begin()[in.ConsumeIntegralInRange<size_t>(0, known.size() - 1)])
                            : text();
  };
  Fuzzed f;
  config::AppConfig& a = f.app;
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
  // Read last, so the seeds made for the fields above keep their meaning
  // (an exhausted input gives none of these).
  a.Install.LicenseFile = pick({"COPYING", "legal/LICENSE.txt"});
  a.Flatpak.AppID = pick({"com.example.App", "org.example.hello"});
  a.Flatpak.RuntimeVersion = pick({"24.08", "23.08"});
  const size_t finishArgs = in.ConsumeIntegralInRange<size_t>(0, 2);
  for (size_t i = 0; i < finishArgs; ++i) a.Flatpak.FinishArgs.push_back(utf8(text()));
  using Kind = packaging::IconImage::Kind;
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 1:
      f.inputs.iconImage = {Kind::kPng, in.ConsumeIntegralInRange<uint32_t>(1, 0x7fffffff),
                            in.ConsumeIntegralInRange<uint32_t>(1, 0x7fffffff)};
      break;
    case 2: f.inputs.iconImage = {Kind::kSvg, 0, 0}; break;
    default: break;  // none found: taken as a 128x128 PNG
  }
  // Read after the fields above, for the same reason, and before the licence
  // text, which takes the rest of the input: the files installed beside the
  // executable, the dependencies and the Flatpak runtime and SDK.
  const size_t files = in.ConsumeIntegralInRange<size_t>(0, 2);
  for (size_t i = 0; i < files; ++i) {
    config::InstallFile file;
    file.Source = pick({"data/app.conf", "share"});
    file.Dest = pick({"/etc/app.conf", "/usr/share/app"});
    file.Mode = pick({"0644", "0755", "750"});
    a.Install.Files.push_back(std::move(file));
  }
  const auto depends = [&](std::vector<std::string>& family, std::initializer_list<const char*> known) {
    const size_t count = in.ConsumeIntegralInRange<size_t>(0, 2);
    for (size_t i = 0; i < count; ++i) family.push_back(pick(known));
  };
  depends(a.Package.Depends.Debian, {"libgtk-3-0 (>= 3.24)", "libc6:any | libc6-dev [amd64]"});
  depends(a.Package.Depends.RPM, {"gtk3 >= 3.24", "(python3 or python3.11)"});
  depends(a.Package.Depends.Arch, {"gtk3>=3.24", "python:3.11"});
  if (in.ConsumeBool()) a.Flatpak.Runtime = pick({"org.gnome.Platform", "org.kde.Platform"});
  if (in.ConsumeBool()) a.Flatpak.SDK = pick({"org.gnome.Sdk", "org.kde.Sdk"});
  if (!a.Install.LicenseFile.empty()) f.inputs.licenseText = licenseTextOf(text(512));
  return f;
}

// A made-up SHA-256 digest, different for each n below 16.
std::string digest(size_t n) { return std::string(64, "0123456789abcdef"[n % 16]); }

// The Context of a family with the staged copies' digests filled in, as the
// generators have it when they render.
packaging::Context staged(const Fuzzed& f, const std::string& family, packaging::Time when) {
  packaging::Context c = packaging::NewPackaging(f.app, family, when, f.inputs);
  for (size_t i = 0; i < c.Binaries.size(); ++i) c.Binaries[i].SHA256 = digest(i);
  if (c.Package.GUI) {
    c.DesktopSHA256 = digest(13);
    c.IconSHA256 = digest(14);
  }
  if (!c.Install.LicenseFile.empty()) c.LicenseSHA256 = digest(15);
  return c;
}

// The executables a family's directory holds, (architecture, file name),
// worked out here: one per architecture in the family's words, in the
// configured order.
std::vector<std::pair<std::string, std::string>> expectedBinaries(const packaging::Context& c, const std::string& family) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& arch : c.Architectures) {
    const std::string own = packaging::NormalizeArch(family, arch);
    bool seen = false;
    for (const auto& [a, file] : out) seen = seen || a == own;
    if (!seen) out.emplace_back(own, c.Package.Name + "-" + own);
  }
  return out;
}

// The values NewPackaging derives for a family, worked out here.
void checkDerived(const Fuzzed& f, const packaging::Context& c, const std::string& family) {
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& b : c.Binaries) got.emplace_back(b.Arch, b.File);
  expect(got == expectedBinaries(c, family), "staged executables of " + family, "");
  using Kind = packaging::IconImage::Kind;
  const packaging::IconImage& image = f.inputs.iconImage;
  const std::string size = image.kind == Kind::kSvg   ? "scalable"
                           : image.kind == Kind::kPng ? std::to_string(image.width) + "x" + std::to_string(image.height)
                                                      : "128x128";
  const std::string theme = family == "flatpak" ? "/app/share/icons/hicolor/" : "/usr/share/icons/hicolor/";
  expect(c.IconDir == theme + size + "/apps", "icon directory of " + family, c.IconDir);
  const std::string icon = f.app.Package.GUI ? f.app.Package.Name + (image.kind == Kind::kSvg ? ".svg" : ".png") : "";
  expect(c.IconFile == icon, "icon file of " + family, c.IconFile);
  expect(c.CommandDir == (family == "flatpak" ? "" : f.app.Install.Dest), "command directory of " + family, c.CommandDir);
  const std::string appID = f.app.Flatpak.AppID.empty()
                                ? std::string(settings::kFlatpakAppIDPrefix) + "." + f.app.Package.Name
                                : f.app.Flatpak.AppID;
  expect(c.AppID == appID, "app id", c.AppID);
  expect(c.RuntimeVersion == (f.app.Flatpak.RuntimeVersion.empty() ? "23.08" : f.app.Flatpak.RuntimeVersion),
         "runtime version", c.RuntimeVersion);
  expect(c.LicenseText == f.inputs.licenseText, "licence text", c.LicenseText);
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
  expect(j["app-id"] == c.AppID, "app-id", text);
  expect(j["runtime-version"] == c.RuntimeVersion, "runtime-version", text);
  expect(j["command"] == binary, "command", text);
  if (c.Package.GUI) {
    expect(j["rename-desktop-file"] == name + ".desktop" && j["rename-icon"] == name, "renames", text);
  } else {
    expect(!j.contains("rename-desktop-file") && !j.contains("rename-icon"), "renames without a GUI", text);
  }
  if (c.Flatpak.FinishArgs.empty()) {
    expect(!j.contains("finish-args"), "finish-args without any", text);
  } else {
    expect(j["finish-args"] == nlohmann::json(c.Flatpak.FinishArgs), "finish-args", text);
  }
  expect(j["modules"].size() == 1 && j["modules"][0]["name"] == name, "module name", text);
  const auto& m = j["modules"][0];
  // Each executable is the source of its own architecture only.
  nlohmann::json sources = nlohmann::json::array();
  for (const auto& [arch, file] : expectedBinaries(c, "flatpak")) {
    sources.push_back({{"type", "file"}, {"path", file}, {"only-arches", nlohmann::json::array({arch})}});
  }
  std::vector<Words> want = {{"install", "-Dm755", name + "-x86_64", "/app/bin/" + binary}};
  if (c.Package.GUI) {
    want.push_back({"install", "-Dm644", name + ".desktop", "/app/share/applications/" + name + ".desktop"});
    want.push_back({"install", "-Dm644", c.IconFile, c.IconDir + "/" + c.IconFile});
    sources.push_back({{"type", "file"}, {"path", name + ".desktop"}});
    sources.push_back({{"type", "file"}, {"path", c.IconFile}});
  }
  if (!c.Install.LicenseFile.empty()) {
    want.push_back({"install", "-Dm644", "LICENSE", "/app/share/licenses/" + c.AppID + "/LICENSE"});
    sources.push_back({{"type", "file"}, {"path", "LICENSE"}});
  }
  expect(m["sources"] == sources, "sources", text);
  expect(m["build-commands"].size() == want.size(), "number of build commands", text);
  for (size_t i = 0; i < want.size(); ++i) {
    auto read = testing::ShellCommands(m["build-commands"][i].get<std::string>(), {{"FLATPAK_ARCH", "x86_64"}});
    expect(read && *read == std::vector<Words>{want[i]}, "build command " + std::to_string(i), text);
  }
}

void checkPKGBUILD(const packaging::Context& c) {
  // An architecture name that cannot end a shell variable name is refused
  // while the PKGBUILD is made (its source_<arch> array could not be
  // written).
  bool shellNames = true;
  for (const auto& b : c.Binaries) shellNames = shellNames && packaging::isShellName(b.Arch);
  std::string text;
  try {
    text = render("arch-PKGBUILD.tmpl", c);
  } catch (const packaging::TemplateError& e) {
    expect(!shellNames && std::string(e.what()).find("cannot be part of a shell variable name") != std::string::npos,
           "PKGBUILD refused", e.what());
    return;
  }
  expect(shellNames, "PKGBUILD made for an architecture name no shell variable can hold", text);
  auto read = testing::ShellCommands(text, {{"pkgdir", "/PKG"}, {"CARCH", "x86_64"}});
  expect(read.has_value(), "PKGBUILD does not read", text);
  Words arch = {"arch=", "("};
  for (const auto& a : c.ArchitecturesNormalized) arch.push_back(a);
  arch.push_back(")");
  const std::string& name = c.Package.Name;
  const bool license = !c.Install.LicenseFile.empty();
  Words sources = {"source=", "("}, sums = {"sha256sums=", "("};
  if (c.Package.GUI) {
    sources.insert(sources.end(), {name + ".desktop", c.IconFile});
    sums.insert(sums.end(), {c.DesktopSHA256, c.IconSHA256});
  }
  if (license) {
    sources.push_back("LICENSE");
    sums.push_back(c.LicenseSHA256);
  }
  sources.push_back(")");
  sums.push_back(")");
  std::vector<Words> want = {{"pkgname=" + name},
                             {"pkgver=" + c.Package.Version},
                             {"pkgrel=1"},
                             {"pkgdesc=" + c.Package.Summary},
                             arch,
                             {"license=", "(", c.LicenseNormalized, ")"},
                             {"url=" + c.Package.Homepage},
                             {"depends=", "(", ")"},
                             sources,
                             sums};
  size_t n = 0;
  for (const auto& [a, file] : expectedBinaries(c, "arch")) {
    want.push_back({"source_" + a + "=", "(", file, ")"});
    want.push_back({"sha256sums_" + a + "=", "(", digest(n++), ")"});
  }
  want.push_back({"package", "(", ")", "{"});
  want.push_back({"install", "-Dm755", name + "-x86_64", "/PKG" + c.Install.Dest + "/" + c.Install.Binary});
  if (c.Package.GUI) {
    want.push_back({"install", "-Dm644", name + ".desktop", "/PKG" + c.DesktopDir + "/" + name + ".desktop"});
    want.push_back({"install", "-Dm644", c.IconFile, "/PKG" + c.IconDir + "/" + c.IconFile});
  }
  if (license) want.push_back({"install", "-Dm644", "LICENSE", "/PKG/usr/share/licenses/" + name + "/LICENSE"});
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
  std::vector<std::pair<std::string, std::string>> want = {
      {"Source", name},
      {"Section", "utils"},
      {"Priority", "optional"},
      {"Maintainer", trim(c.Maintainer.Name + " <" + c.Maintainer.Email + ">")},
      {"Standards-Version", "4.6.2"},
      {"Build-Depends", "debhelper-compat (= 13), dh-exec"},
      {"Rules-Requires-Root", "no"}};
  if (!c.Package.Homepage.empty()) want.emplace_back("Homepage", trim(c.Package.Homepage));
  want.insert(want.end(), {{"Package", name},
                           {"Architecture", trim(archs)},
                           {"Depends", "${shlibs:Depends}, ${misc:Depends}"},
                           {"Description", trim(c.Package.Summary)}});
  expect(fields == want, "control fields", text);
  const auto& description = read->back().back().lines;
  std::vector<std::string> more(description.begin() + 1, description.end());
  expect(testing::ExtendedDescription(more) == controlReading(c.Package.Description), "extended description", text);
}

// debian/copyright: the licence expression as the License field, the
// licence file's text as its continuation lines, nothing more.
void checkCopyright(const packaging::Context& c) {
  const std::string text = render("debian-copyright.tmpl", c);
  auto read = testing::ControlParagraphs(text);
  expect(read && read->size() == 2, "copyright paragraphs", text);
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& p : *read) {
    for (const auto& f : p) fields.emplace_back(f.name, f.lines[0]);
  }
  std::vector<std::pair<std::string, std::string>> want = {
      {"Format", "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"},
      {"Upstream-Name", trim(c.Package.Name)}};
  if (!c.Package.Homepage.empty()) want.emplace_back("Source", trim(c.Package.Homepage));
  want.insert(want.end(), {{"Files", "*"},
                           {"Copyright", trim(c.Maintainer.Name + " <" + c.Maintainer.Email + ">")},
                           {"License", trim(c.Package.License)}});
  expect(fields == want, "copyright fields", text);
  const auto& license = read->back().back().lines;
  std::vector<std::string> more(license.begin() + 1, license.end());
  if (c.LicenseText.empty()) {
    expect(more.empty(), "licence text without one", text);
  } else {
    expect(testing::ExtendedDescription(more) == controlReading(c.LicenseText), "licence text", text);
  }
}

void checkChangelog(const packaging::Context& c) {
  const std::string text = render("debian-changelog.tmpl", c);
  const std::vector<std::string> want = {
      c.Package.Name + " (" + c.Package.Version + ") unstable; urgency=medium", "",
      "  * Automated build for version " + c.Package.Version, "",
      " -- " + c.Maintainer.Name + " <" + c.Maintainer.Email + ">  " + c.Date};
  expect(lines(text) == want, "changelog lines", text);
}

// The words dh-exec and debhelper read from each line of the install list
// (a dh-exec script: its first line names the interpreter), when each is
// taken as written: no comment, no glob, no ${...} but the host
// architecture dh-exec fills in, "=>" only where the executable is renamed.
void checkInstall(const packaging::Context& c) {
  const std::string text = render("debian-install.tmpl", c);
  const std::string hostArch = "${DEB_HOST_ARCH}";
  const std::string staged = "debian/" + c.Package.Name + "-" + hostArch;
  std::vector<Words> want = {{staged, "=>", c.Install.Dest + "/" + c.Install.Binary}};
  if (c.Package.GUI) {
    want.push_back({"debian/" + c.Package.Name + ".desktop", c.DesktopDir});
    want.push_back({"debian/" + c.IconFile, c.IconDir});
    want.push_back({"debian/" + c.MetainfoFile, "/usr/share/metainfo"});
  }
  // install.files: the staged tree of the host's architecture, by destination.
  const size_t firstExtra = want.size();
  for (const packaging::ExtraFile& f : c.ExtraFiles) want.push_back({"debian/extra/" + hostArch + f.Dest, f.Parent});
  std::vector<std::string> ls = lines(text);
  expect(!ls.empty() && ls[0] == "#!/usr/bin/dh-exec", "dh-exec line", text);
  ls.erase(ls.begin());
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
    expect(words == want[i] && words[0][0] != '#', "install line " + std::to_string(i), text);
    for (size_t k = 0; k < words.size(); ++k) {
      std::string w = words[k];
      if (i == 0 && k == 0) w.resize(w.size() - hostArch.size());  // the one ${...}: a suffix of this word
      if (i >= firstExtra && k == 0) w.erase(13, hostArch.size());  // after "debian/extra/"
      expect(w.find_first_of("$*?[]{}\\") == std::string::npos, "install word", text);
      expect(w.find("=>") == std::string::npos || (i == 0 && k == 1), "install rename mark", text);
    }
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
  // The program by its full path, or inside Flatpak by its name alone.
  const std::string program = c.CommandDir.empty() ? c.Install.Binary : c.CommandDir + "/" + c.Install.Binary;
  expect(testing::DesktopExecArgs((*exec)[0]) == Words{program}, "Exec", text);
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
  const std::map<std::string, std::string> macros = {
      {"?dist", ""},           {"buildroot", "/ROOT"},  {"_arch", "x86_64"},    {"SOURCE0", "/SRC/0"},
      {"SOURCE1", "/SRC/1"},   {"SOURCE2", "/SRC/2"},   {"SOURCE3", "/SRC/3"}};
  const bool license = !c.Install.LicenseFile.empty();
  const size_t description = text.find("\n%description\n"), prep = text.find("\n\n%prep\n");
  const size_t install = text.find("\n\n%install\n"), files = text.find("\n\n%files\n");
  const size_t changelog = text.find("\n\n%changelog\n");
  expect(description != std::string::npos && install != std::string::npos && files != std::string::npos &&
             changelog != std::string::npos && description < install && install < files && files < changelog,
         "spec sections", text);
  expect(license ? prep != std::string::npos && description < prep && prep < install : prep == std::string::npos,
         "spec %prep", text);

  // The preamble: one tag per line, each value read back as rpm reads it.
  std::string archs;
  for (const auto& a : c.ArchitecturesNormalized) archs += (archs.empty() ? "" : " ") + a;
  std::vector<std::pair<std::string, std::string>> tags = {
      {"Name", c.Package.Name},       {"Version", c.Package.Version}, {"Release", "1"},
      {"Summary", c.Package.Summary}, {"License", c.LicenseNormalized}, {"URL", c.Package.Homepage},
      {"Source0", c.Package.Name + "-x86_64"}};
  if (c.Package.GUI) tags.insert(tags.end(), {{"Source1", c.Package.Name + ".desktop"}, {"Source2", c.IconFile}});
  if (license) tags.emplace_back("Source3", "LICENSE");
  tags.insert(tags.end(), {{"ExclusiveArch", archs}, {"BuildRequires", "make"}});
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
  const size_t end = license ? prep : install;
  auto kept = testing::RpmSectionText(text.substr(description + 14, end - description - 13));
  expect(kept && testing::WithoutRpmMarks(*kept) == c.Package.Description + "\n", "description", text);
  if (license) {
    expect(text.substr(prep, install - prep) == "\n\n%prep\n%setup -q -c -T\ncp -p %{SOURCE3} .", "%prep", text);
  }

  // %install: the shell commands with the values as their words.
  std::string script;
  for (const std::string& line : lines(text.substr(install + 11, files - install - 11))) {
    auto expanded = rpmExpand(line, macros);
    expect(expanded.has_value(), "install line: " + line, text);
    script += *expanded + "\n";
  }
  const std::string& name = c.Package.Name;
  std::vector<Words> commands = {{"install", "-Dm755", "/SRC/0", "/ROOT" + c.Install.Dest + "/" + c.Install.Binary}};
  std::vector<std::string> paths = {c.Install.Dest + "/" + c.Install.Binary};
  if (c.Package.GUI) {
    commands.push_back({"install", "-Dm644", "/SRC/1", "/ROOT" + c.DesktopDir + "/" + name + ".desktop"});
    commands.push_back({"install", "-Dm644", "/SRC/2", "/ROOT" + c.IconDir + "/" + c.IconFile});
    paths.push_back(c.DesktopDir + "/" + name + ".desktop");
    paths.push_back(c.IconDir + "/" + c.IconFile);
  }
  expect(testing::ShellCommands(script) == commands, "install commands", text);

  // %files: the licence, then one path per line, which rpm neither splits nor globs.
  std::vector<std::string> listed;
  bool licenseListed = false;
  for (const std::string& line : lines(text.substr(files + 9, changelog - files - 9))) {
    if (line == "%license LICENSE" && listed.empty()) {
      licenseListed = true;
      continue;
    }
    auto expanded = rpmExpand(line, macros);
    expect(expanded && expanded->find_first_of(" \t\"*?[]{}\\") == std::string::npos, "files line: " + line, text);
    listed.push_back(*expanded);
  }
  expect(listed == paths && licenseListed == license, "files", text);

  // %changelog: one entry, its heading and its line read back.
  std::vector<std::string> entry;
  for (const std::string& line : lines(text.substr(changelog + 13))) {
    auto expanded = rpmExpand(line, macros);
    expect(expanded.has_value(), "changelog line: " + line, text);
    entry.push_back(*expanded);
  }
  const std::vector<std::string> wantEntry = {
      "* " + c.ChangelogDate + " " + c.Maintainer.Name + " <" + c.Maintainer.Email + "> - " + c.Package.Version + "-1",
      "- Automated build for version " + c.Package.Version};
  expect(entry == wantEntry, "changelog", text);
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
  const Fuzzed f = configFrom(in);
  try {
    config::Validate(f.app, [] { return util::Result<license::SPDXList>(licenses()); });
  } catch (const util::Fatal&) {
    return 0;  // refused
  }
  const packaging::Time when{};
  std::map<std::string, packaging::Context> families;
  for (const char* family : {"flatpak", "arch", "debian", "fedora", "opensuse"}) {
    packaging::Context c = staged(f, family, when);
    checkDerived(f, c, family);
    expect(c.ChangelogDate == "Thu Jan 01 1970", "changelog date", c.ChangelogDate);
    families.emplace(family, std::move(c));
  }
  checkFlatpak(families.at("flatpak"));
  checkDesktop(families.at("flatpak"));
  checkPKGBUILD(families.at("arch"));
  const packaging::Context& debian = families.at("debian");
  checkControl(debian);
  checkCopyright(debian);
  checkChangelog(debian);
  checkInstall(debian);
  checkDesktop(debian);
  checkSpec("fedora", families.at("fedora"));
  checkSpec("opensuse", families.at("opensuse"));
  checkYAML(f.app);
  return 0;
}
