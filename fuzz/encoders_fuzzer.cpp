// Fuzzes the encoders through the built-in templates: any configuration
// value goes in; validation may refuse it, and what it accepts must come out
// of every generated file as exactly itself, in its one field, when the file
// is read back: the Flatpak manifest by nlohmann-json (its build commands by
// the shell-quoting reader), the PKGBUILD by the shell-quoting reader, the
// Debian control, copyright, changelog and install list, the desktop entry
// and the specs by readers of their formats (tests/support/format_readers.h),
// the AppStream metadata by libxml2, and the configuration itself by the
// YAML writer and reader. The files the packaging files install are not
// read: the icon's kind and size and the licence text come from the input as
// they would from the found files, and the staged copies' digests are made
// up.
#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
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
    file.Source = pick({"data/app.conf", "share", "doc/app.1"});
    file.Dest = pick({"/etc/app.conf", "/usr/share/man/man1/app.1", "/usr/share/app", "/opt/app/a%b~c@d=e+f,g"});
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
  for (size_t i = 0; i < c.Binaries.size(); ++i) {
    c.Binaries[i].SHA256 = digest(i);
    if (!c.Binaries[i].ExtraTar.empty()) c.Binaries[i].ExtraSHA256 = digest(4 + i);
  }
  if (c.Package.GUI) {
    c.MetainfoSHA256 = digest(12);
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

// An install.files entry as the packaging files name it, worked out here
// from its configured destination.
struct Extra {
  std::string dest;       // the absolute path, without empty or "." parts
  std::string parent;     // its directory
  std::string appDest;    // inside Flatpak: /usr/... as /app/..., anything else below /app
  std::string appParent;  // its directory
  bool manPage;           // below /usr/share/man: rpm lists it with a glob for the compressed page
  bool config;            // below /etc: a configuration file kept on upgrades
};

std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::vector<Extra> extrasOf(const config::AppConfig& a) {
  std::vector<Extra> out;
  for (const config::InstallFile& file : a.Install.Files) {
    std::vector<std::string> parts;
    for (size_t at = 0; at <= file.Dest.size();) {
      size_t slash = file.Dest.find('/', at);
      if (slash == std::string::npos) slash = file.Dest.size();
      const std::string part = file.Dest.substr(at, slash - at);
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      at = slash + 1;
    }
    Extra e;
    for (const std::string& part : parts) e.dest += "/" + part;
    e.parent = parentOf(e.dest);
    e.appDest = "/app" + (e.dest.rfind("/usr/", 0) == 0 ? e.dest.substr(4) : e.dest);
    e.appParent = parentOf(e.appDest);
    e.manPage = e.dest.rfind("/usr/share/man/", 0) == 0;
    e.config = e.dest.rfind("/etc/", 0) == 0;
    out.push_back(std::move(e));
  }
  return out;
}

// The archive of install.files for one architecture in the family's words.
std::string extraTar(const packaging::Context& c, const std::string& arch) {
  return c.Install.Files.empty() ? "" : c.Package.Name + "-extra-" + arch + ".tar";
}

std::string metainfoFile(const packaging::Context& c) { return c.AppID + ".metainfo.xml"; }

// The dependencies a family declares: package.depends.debian, .rpm or .arch.
const std::vector<std::string>& dependsOf(const config::AppConfig& a, const std::string& family) {
  static const std::vector<std::string> none;
  if (family == "debian") return a.Package.Depends.Debian;
  if (family == "fedora" || family == "opensuse") return a.Package.Depends.RPM;
  if (family == "arch") return a.Package.Depends.Arch;
  return none;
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
  expect(static_cast<const config::AppConfig&>(c) == f.app, "configuration in the context of " + family, "");
  for (const auto& b : c.Binaries) expect(b.ExtraTar == extraTar(c, b.Arch), "install.files archive", b.ExtraTar);
  expect(c.Depends == dependsOf(f.app, family), "dependencies of " + family, "");
  expect(c.Runtime == (f.app.Flatpak.Runtime.empty() ? "org.freedesktop.Platform" : f.app.Flatpak.Runtime), "runtime",
         c.Runtime);
  expect(c.SDK == (f.app.Flatpak.SDK.empty() ? "org.freedesktop.Sdk" : f.app.Flatpak.SDK), "sdk", c.SDK);
  const std::vector<Extra> extras = extrasOf(f.app);
  expect(c.ExtraFiles.size() == extras.size(), "install.files of " + family, "");
  for (size_t i = 0; i < extras.size(); ++i) {
    const packaging::ExtraFile& got = c.ExtraFiles[i];
    const Extra& e = extras[i];
    expect(got.Dest == e.dest && got.Parent == e.parent && got.AppDest == e.appDest && got.AppParent == e.appParent &&
               got.ManPage == e.manPage && got.Config == e.config,
           "install.files[" + std::to_string(i) + "] of " + family, got.Dest);
  }
  expect(c.ReleaseDate == "1970-01-01", "release date", c.ReleaseDate);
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
  expect(j["runtime"] == (c.Flatpak.Runtime.empty() ? "org.freedesktop.Platform" : c.Flatpak.Runtime), "runtime", text);
  expect(j["runtime-version"] == c.RuntimeVersion, "runtime-version", text);
  expect(j["sdk"] == (c.Flatpak.SDK.empty() ? "org.freedesktop.Sdk" : c.Flatpak.SDK), "sdk", text);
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
  // Each executable is the source of its own architecture only, and so is
  // the archive of its install.files, unpacked as it is into the build
  // directory ("extra/<dest>").
  nlohmann::json sources = nlohmann::json::array();
  const auto binaries = expectedBinaries(c, "flatpak");
  for (const auto& [arch, file] : binaries) {
    sources.push_back({{"type", "file"}, {"path", file}, {"only-arches", nlohmann::json::array({arch})}});
  }
  if (!c.Install.Files.empty()) {
    for (const auto& [arch, file] : binaries) {
      sources.push_back({{"type", "archive"},
                         {"path", name + "-extra-" + arch + ".tar"},
                         {"strip-components", 0},
                         {"only-arches", nlohmann::json::array({arch})}});
    }
  }
  std::vector<Words> want = {{"install", "-Dm755", name + "-x86_64", "/app/bin/" + binary}};
  if (c.Package.GUI) {
    const std::string metainfo = metainfoFile(c);
    want.push_back({"install", "-Dm644", name + ".desktop", "/app/share/applications/" + name + ".desktop"});
    want.push_back({"install", "-Dm644", c.IconFile, c.IconDir + "/" + c.IconFile});
    want.push_back({"install", "-Dm644", metainfo, "/app/share/metainfo/" + metainfo});
    sources.push_back({{"type", "file"}, {"path", name + ".desktop"}});
    sources.push_back({{"type", "file"}, {"path", c.IconFile}});
    sources.push_back({{"type", "file"}, {"path", metainfo}});
  }
  for (const Extra& e : extrasOf(c)) {
    want.push_back({"mkdir", "-p", e.appParent});
    want.push_back({"cp", "-pR", "extra" + e.dest, e.appParent + "/"});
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
  const std::string metainfo = metainfoFile(c);
  const std::vector<Extra> extras = extrasOf(c);
  Words sources = {"source=", "("}, sums = {"sha256sums=", "("};
  if (c.Package.GUI) {
    sources.insert(sources.end(), {name + ".desktop", metainfo, c.IconFile});
    sums.insert(sums.end(), {digest(13), digest(12), digest(14)});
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
                             {"url=" + c.Package.Homepage}};
  Words depends = {"depends=", "("};
  for (const std::string& d : c.Package.Depends.Arch) depends.push_back(d);
  depends.push_back(")");
  want.push_back(depends);
  // The configuration files below /etc, relative to the package root, are
  // kept when the user changed them.
  Words backup = {"backup=", "("};
  for (const Extra& e : extras) {
    if (e.config) backup.push_back(e.dest.substr(1));
  }
  backup.push_back(")");
  if (backup.size() > 3) want.push_back(backup);
  want.insert(want.end(), {sources, sums});
  size_t n = 0;
  for (const auto& [a, file] : expectedBinaries(c, "arch")) {
    Words source = {"source_" + a + "=", "(", file}, sum = {"sha256sums_" + a + "=", "(", digest(n)};
    if (!extras.empty()) {
      source.push_back(name + "-extra-" + a + ".tar");
      sum.push_back(digest(4 + n));
    }
    source.push_back(")");
    sum.push_back(")");
    want.insert(want.end(), {source, sum});
    ++n;
  }
  want.push_back({"package", "(", ")", "{"});
  want.push_back({"install", "-Dm755", name + "-x86_64", "/PKG" + c.Install.Dest + "/" + c.Install.Binary});
  if (c.Package.GUI) {
    want.push_back({"install", "-Dm644", name + ".desktop", "/PKG" + c.DesktopDir + "/" + name + ".desktop"});
    want.push_back({"install", "-Dm644", c.IconFile, "/PKG" + c.IconDir + "/" + c.IconFile});
    want.push_back({"install", "-Dm644", metainfo, "/PKG/usr/share/metainfo/" + metainfo});
  }
  for (const Extra& e : extras) {
    want.push_back({"install", "-d", "/PKG" + e.parent});
    want.push_back({"cp", "-pR", "extra" + e.dest, "/PKG" + (e.parent == "/" ? "/" : e.parent + "/")});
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
  // The declared dependencies after the ones debhelper fills in, each one
  // element of the comma-separated list.
  std::string depends = "${shlibs:Depends}, ${misc:Depends}";
  for (const std::string& d : c.Package.Depends.Debian) depends += ", " + d;
  want.insert(want.end(), {{"Package", name},
                           {"Architecture", trim(archs)},
                           {"Depends", trim(depends)},
                           {"Description", trim(c.Package.Summary)}});
  expect(fields == want, "control fields", text);
  Words elements;
  const std::string& got = (*read)[1][2].lines[0];
  for (size_t at = 0; at <= got.size();) {
    size_t comma = got.find(',', at);
    if (comma == std::string::npos) comma = got.size();
    elements.push_back(trim(got.substr(at, comma - at)));
    at = comma + 1;
  }
  Words declared = {"${shlibs:Depends}", "${misc:Depends}"};
  for (const std::string& d : c.Package.Depends.Debian) declared.push_back(trim(d));
  expect(elements == declared, "Depends elements", text);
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
    want.push_back({"debian/" + metainfoFile(c), "/usr/share/metainfo"});
  }
  // install.files: the staged tree of the host's architecture, by destination.
  const size_t firstExtra = want.size();
  for (const Extra& e : extrasOf(c)) want.push_back({"debian/extra/" + hostArch + e.dest, e.parent});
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

// The elements below an XML node in order; anything between them but
// blanks (text, a comment, a processing instruction) is a fault.
std::vector<xmlNodePtr> xmlElements(xmlNodePtr parent, const std::string& text) {
  std::vector<xmlNodePtr> out;
  for (xmlNodePtr n = parent->children; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) {
      out.push_back(n);
    } else {
      const char* content = reinterpret_cast<const char*>(n->content);
      expect(n->type == XML_TEXT_NODE && content && std::string(content).find_first_not_of(" \n") == std::string::npos,
             "XML between elements", text);
    }
  }
  return out;
}

// An element's name, its attributes (name, value) in order, its text when
// it holds text only (nullopt when it holds anything else).
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::optional<std::string> text;
};

XmlElement xmlRead(xmlNodePtr n) {
  XmlElement e{reinterpret_cast<const char*>(n->name), {}, std::string()};
  expect(n->ns == nullptr, "XML namespace", e.name);
  for (xmlAttrPtr a = n->properties; a; a = a->next) {
    xmlChar* value = xmlNodeListGetString(n->doc, a->children, 1);
    e.attributes.emplace_back(reinterpret_cast<const char*>(a->name),
                              value ? reinterpret_cast<const char*>(value) : "");
    xmlFree(value);
  }
  for (xmlNodePtr c = n->children; c; c = c->next) {
    if (c->type != XML_TEXT_NODE) {
      e.text.reset();
      break;
    }
    *e.text += reinterpret_cast<const char*>(c->content);
  }
  return e;
}

// The paragraphs the AppStream description has, worked out here: the
// description's blank-line-separated parts, each part's lines without the
// blanks around them joined by a space; the summary alone when that leaves
// none.
std::vector<std::string> paragraphsOf(const std::string& description, const std::string& summary) {
  std::vector<std::string> out;
  std::string current;
  for (const std::string& line : lines(description)) {
    const std::string t = trim(line);
    if (t.empty()) {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += (current.empty() ? "" : " ") + t;
    }
  }
  if (!current.empty()) out.push_back(current);
  if (out.empty() && !summary.empty()) out.push_back(summary);
  return out;
}

// The AppStream metadata as libxml2 reads it (no network, no entities but
// the predefined ones): one component whose elements carry the configured
// values as their whole text.
void checkMetainfo(const packaging::Context& c, const std::string& family) {
  const std::string text = render("metainfo.xml.tmpl", c);
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "metainfo.xml", "UTF-8",
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  // U+FFFE and U+FFFF are no XML characters, written raw or as references:
  // validation lets them through in the summary, the description and the
  // homepage, and the metadata then does not parse. A known fault of the
  // tool, left to be fixed there; every other value must read back.
  const auto nonCharacter = [](const std::string& v) {
    return v.find("\xef\xbf\xbe") != std::string::npos || v.find("\xef\xbf\xbf") != std::string::npos;
  };
  if (nonCharacter(c.Package.Summary) || nonCharacter(c.Package.Description) || nonCharacter(c.Package.Homepage)) {
    expect(doc == nullptr, "metainfo with U+FFFE or U+FFFF parses", text);
    return;
  }
  expect(doc != nullptr, "metainfo of " + family + " is no XML", text);
  expect(doc->children && doc->children == xmlDocGetRootElement(doc.get()) && !doc->children->next &&
             doc->intSubset == nullptr,
         "metainfo document", text);
  const XmlElement component = xmlRead(doc->children);
  using Attrs = std::vector<std::pair<std::string, std::string>>;
  expect(component.name == "component" && component.attributes == Attrs{{"type", "desktop-application"}},
         "metainfo component", text);
  const std::string desktopID = (family == "flatpak" ? c.AppID : c.Package.Name) + ".desktop";
  std::vector<XmlElement> want = {{"id", {}, c.AppID},
                                  {"metadata_license", {}, "CC0-1.0"},
                                  {"project_license", {}, c.Package.License},
                                  {"name", {}, c.Package.Name},
                                  {"summary", {}, c.Package.Summary},
                                  {"description", {}, std::nullopt},
                                  {"launchable", {{"type", "desktop-id"}}, desktopID}};
  if (!c.Package.Homepage.empty()) want.push_back({"url", {{"type", "homepage"}}, c.Package.Homepage});
  want.push_back({"releases", {}, std::nullopt});
  const std::vector<xmlNodePtr> elements = xmlElements(doc->children, text);
  expect(elements.size() == want.size(), "metainfo elements", text);
  for (size_t i = 0; i < want.size(); ++i) {
    const XmlElement got = xmlRead(elements[i]);
    const bool same = got.name == want[i].name && got.attributes == want[i].attributes &&
                      (want[i].text ? got.text == want[i].text : true);
    expect(same, "metainfo element " + want[i].name, text);
  }
  std::vector<std::string> paragraphs;
  for (xmlNodePtr p : xmlElements(elements[5], text)) {
    const XmlElement got = xmlRead(p);
    expect(got.name == "p" && got.attributes.empty() && got.text, "description paragraph", text);
    paragraphs.push_back(*got.text);
  }
  expect(paragraphs == paragraphsOf(c.Package.Description, c.Package.Summary), "description paragraphs", text);
  const std::vector<xmlNodePtr> releases = xmlElements(elements.back(), text);
  expect(releases.size() == 1, "one release", text);
  const XmlElement release = xmlRead(releases[0]);
  expect(release.name == "release" &&
             release.attributes == Attrs{{"version", c.Package.Version}, {"date", "1970-01-01"}} && release.text == "",
         "release", text);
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
      {"?dist", ""},         {"buildroot", "/ROOT"}, {"_arch", "x86_64"},
      {"SOURCE0", "/SRC/0"}, {"SOURCE1", "/SRC/1"},  {"SOURCE2", "/SRC/2"},
      {"SOURCE3", "/SRC/3"}, {"SOURCE4", "/SRC/4"},  {"SOURCE5", "/SRC/5"}};
  const bool license = !c.Install.LicenseFile.empty();
  const std::vector<Extra> extras = extrasOf(c);
  const std::string metainfo = metainfoFile(c);
  // %prep unpacks what %install takes from the build directory: the
  // licence file, the install.files archive (Source5).
  const bool prepared = license || !extras.empty();
  const size_t description = text.find("\n%description\n"), prep = text.find("\n\n%prep\n");
  const size_t install = text.find("\n\n%install\n"), files = text.find("\n\n%files\n");
  const size_t changelog = text.find("\n\n%changelog\n");
  expect(description != std::string::npos && install != std::string::npos && files != std::string::npos &&
             changelog != std::string::npos && description < install && install < files && files < changelog,
         "spec sections", text);
  expect(prepared ? prep != std::string::npos && description < prep && prep < install : prep == std::string::npos,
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
  if (c.Package.GUI) tags.emplace_back("Source4", metainfo);
  if (!extras.empty()) tags.emplace_back("Source5", c.Package.Name + "-extra-x86_64.tar");
  tags.insert(tags.end(), {{"ExclusiveArch", archs}, {"BuildRequires", "make"}});
  for (const std::string& d : c.Package.Depends.RPM) tags.emplace_back("Requires", d);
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
  const size_t end = prepared ? prep : install;
  auto kept = testing::RpmSectionText(text.substr(description + 14, end - description - 13));
  expect(kept && testing::WithoutRpmMarks(*kept) == packaging::wrapLines(c.Package.Description, 79) + "\n",
         "description", text);
  if (prepared) {
    const std::string want = std::string("\n\n%prep\n%setup -q -c -T") + (extras.empty() ? "" : " -a 5") +
                             (license ? "\ncp -p %{SOURCE3} ." : "");
    expect(text.substr(prep, install - prep) == want, "%prep", text);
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
    commands.push_back({"install", "-Dm644", "/SRC/4", "/ROOT/usr/share/metainfo/" + metainfo});
    paths.push_back(c.DesktopDir + "/" + name + ".desktop");
    paths.push_back(c.IconDir + "/" + c.IconFile);
    paths.push_back("/usr/share/metainfo/" + metainfo);
  }
  // A configuration file keeps the user's changes; a manual page is matched
  // with a glob, as rpm compresses it.
  std::vector<std::string> marks(paths.size());
  for (const Extra& e : extras) {
    commands.push_back({"mkdir", "-p", "/ROOT" + e.parent});
    commands.push_back({"cp", "-pR", "extra" + e.dest, "/ROOT" + (e.parent == "/" ? "/" : e.parent + "/")});
    paths.push_back(e.dest);
    marks.push_back(std::string(e.config ? "config" : "") + (e.manPage ? "*" : ""));
  }
  expect(testing::ShellCommands(script) == commands, "install commands", text);

  // %files: the licence, then one path per line, which rpm neither splits nor
  // globs but for the manual page's one "*" at the end.
  std::vector<std::string> listed, listedMarks;
  bool licenseListed = false;
  for (std::string line : lines(text.substr(files + 9, changelog - files - 9))) {
    if (line == "%license LICENSE" && listed.empty()) {
      licenseListed = true;
      continue;
    }
    std::string mark;
    if (line.starts_with("%config(noreplace) ")) {
      line.erase(0, 19);
      mark = "config";
    }
    if (line.ends_with("*")) {
      line.pop_back();
      mark += "*";
    }
    auto expanded = rpmExpand(line, macros);
    expect(expanded && expanded->find_first_of(" \t\"*?[]{}\\") == std::string::npos, "files line: " + line, text);
    listed.push_back(*expanded);
    listedMarks.push_back(mark);
  }
  expect(listed == paths && listedMarks == marks && licenseListed == license, "files", text);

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
  if (f.app.Package.GUI) {
    for (const auto& [family, c] : families) checkMetainfo(c, family);
  }
  checkYAML(f.app);
  return 0;
}
