// The files the packaging files install: the icon's kind read from its first
// bytes, every file found (and refused) before anything is written, where
// the icon and the licence file are looked for, and the copies staged
// beside the packaging files (their bits, links planted in their place,
// rewrites, the PKGBUILD's digests of them).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "packaging/generators.h"
#include "packaging/context.h"
#include "packaging/icon.h"
#include "packaging/inputs.h"
#include "support/checks.h"
#include "support/format_readers.h"
#include "support/packaging_cases.h"
#include "support/packaging_inputs.h"
#include "support/run_binary.h"
#include "support/scoped_cwd.h"
#include "support/scoped_umask.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

namespace tessaloom::packaging {
namespace {

using testing::ModeOf;
using testing::Png;
using testing::ReadFile;
using testing::Svg;
using testing::TempDir;
using testing::WriteFile;

// A PNG of w by h whose header is then changed at byte `at` to `to`.
std::string pngWith(unsigned w, unsigned h, size_t at, char to) {
  std::string s = Png(w, h);
  s[at] = to;
  return s;
}

TEST(PackagingInputsTest, SniffIcon) {
  using Kind = IconImage::Kind;
  struct Case {
    const char* what;
    std::string head;
    Kind kind;
    const char* dir;  // IconSizeDir
  };
  const Case cases[] = {
      {"PNG 48x48", Png(48, 48), Kind::kPng, "48x48"},
      {"PNG 16x16", Png(16, 16), Kind::kPng, "16x16"},
      {"PNG 256x128", Png(256, 128), Kind::kPng, "256x128"},
      {"PNG 1x1", Png(1, 1), Kind::kPng, "1x1"},
      {"PNG of zero width", Png(0, 16), Kind::kNone, ""},
      {"PNG of zero height", Png(16, 0), Kind::kNone, ""},
      {"PNG wider than 2^31-1", pngWith(1, 1, 16, '\x80'), Kind::kNone, ""},
      {"PNG header cut short", Png(48, 48).substr(0, 23), Kind::kNone, ""},
      {"PNG header chunk of length 14", pngWith(48, 48, 11, 14), Kind::kNone, ""},
      {"PNG header chunk not IHDR", pngWith(48, 48, 12, 'i'), Kind::kNone, ""},
      {"PNG signature only", std::string("\x89PNG\r\n\x1a\n", 8), Kind::kNone, ""},
      {"SVG with XML declaration", Svg(), Kind::kSvg, "scalable"},
      {"SVG without XML declaration", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", Kind::kSvg, "scalable"},
      {"SVG after comment and doctype",
       "<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n"
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
       "\t<svg\nwidth=\"1\"></svg>",
       Kind::kSvg, "scalable"},
      {"SVG after a byte order mark", "\xEF\xBB\xBF" + Svg(), Kind::kSvg, "scalable"},
      {"SVG element alone", "<svg>", Kind::kSvg, "scalable"},
      {"another element starting with svg", "<svgfoo xmlns=\"http://www.w3.org/2000/svg\"/>", Kind::kNone, ""},
      {"svg as the whole text", "<svg", Kind::kNone, ""},
      {"unclosed comment", "<!-- <svg>", Kind::kNone, ""},
      {"HTML holding an SVG", "<!DOCTYPE html>\n<html><body><svg></svg></body></html>", Kind::kNone, ""},
      {"empty", "", Kind::kNone, ""},
      {"JPEG", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), Kind::kNone, ""},
      {"text", "not an image\n", Kind::kNone, ""},
  };
  for (const auto& c : cases) {
    IconImage image = SniffIcon(c.head);
    EXPECT_EQ(image.kind, c.kind) << c.what;
    EXPECT_EQ(IconSizeDir(image), c.dir) << c.what;
    if (c.kind != Kind::kNone) {
      EXPECT_EQ(IconExtension(image), c.kind == Kind::kSvg ? "svg" : "png") << c.what;
    }
  }
  // Only the first bytes are looked at: a PNG header at the start is enough.
  IconImage big = SniffIcon(Png(256, 128).substr(0, 24));
  EXPECT_EQ(big.kind, Kind::kPng);
  EXPECT_EQ(big.width, 256u);
  EXPECT_EQ(big.height, 128u);
}

// A "hello" GUI app (x86_64 and aarch64, icon hello.png, licence COPYING)
// whose build results lie in <tmp>/out/dist, run from the empty project
// directory <tmp>/project.
struct Project {
  TempDir tmp;
  config::AppConfig app = testing::PackagingCases()[0].app;
  std::string out = tmp / "out";
  std::string project = tmp / "project";
  Project() {
    app.OutputDir = out;
    testing::WriteBuildResults(app);
    std::filesystem::create_directories(project);
  }
  std::string dist(const std::string& arch, const std::string& rel) const { return out + "/dist/" + arch + "/" + rel; }
  // Puts a symbolic link to target at path, in place of what is there.
  static void link(const std::string& target, const std::string& path) {
    std::filesystem::remove_all(path);
    if (::symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink " + path);
  }
};

void replaceWith(const std::string& path, const std::string& content) {
  std::filesystem::remove_all(path);
  WriteFile(path, content);
}

// Each refusal comes before anything is written, with the same message from
// every generator.
TEST(PackagingInputsTest, RefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(Project&)> spoil;
    std::string want;  // "<out>" stands for the output directory
  };
  const Case cases[] = {
      {"executable missing for the second architecture",
       [](Project& p) { std::filesystem::remove(p.dist("aarch64", "hello")); },
       "install.binary not found for architecture aarch64: <out>/dist/aarch64/hello"},
      {"no build result for the first architecture",
       [](Project& p) { std::filesystem::remove_all(p.out + "/dist/x86_64"); },
       "install.binary not found for architecture x86_64: <out>/dist/x86_64/hello"},
      {"executable that is a directory",
       [](Project& p) {
         std::filesystem::remove(p.dist("aarch64", "hello"));
         std::filesystem::create_directories(p.dist("aarch64", "hello"));
       },
       "<out>/dist/aarch64/hello: not a regular file"},
      {"build result that is a link",
       [](Project& p) { Project::link("x86_64", p.out + "/dist/aarch64"); },
       "<out>/dist/aarch64 holds a symbolic link"},
      {"icon missing", [](Project& p) { std::filesystem::remove(p.dist("x86_64", "hello.png")); },
       "install.icon not found: hello.png (looked in <out>/dist/<arch>/ and the current directory)"},
      {"icon that is a text file", [](Project& p) { replaceWith(p.dist("x86_64", "hello.png"), "not an image\n"); },
       "install.icon <out>/dist/x86_64/hello.png: neither a PNG nor an SVG image"},
      {"icon that is a link leading outside the build result",
       [](Project& p) {
         WriteFile(p.tmp / "elsewhere.png", Png(16, 16));
         Project::link("../../../elsewhere.png", p.dist("x86_64", "hello.png"));
       },
       "<out>/dist/x86_64/hello.png leads outside <out>/dist/x86_64"},
      {"icon that is an absolute link",
       [](Project& p) {
         WriteFile(p.tmp / "elsewhere.png", Png(16, 16));
         Project::link(p.tmp / "elsewhere.png", p.dist("x86_64", "hello.png"));
       },
       "<out>/dist/x86_64/hello.png leads outside <out>/dist/x86_64"},
      {"icon that is a FIFO, refused without blocking",
       [](Project& p) {
         std::filesystem::remove(p.dist("x86_64", "hello.png"));
         ASSERT_EQ(::mkfifo(p.dist("x86_64", "hello.png").c_str(), 0644), 0);
       },
       "<out>/dist/x86_64/hello.png: not a regular file"},
      {"licence file that is not UTF-8", [](Project& p) { replaceWith(p.dist("x86_64", "COPYING"), "Terms \xff\xfe.\n"); },
       "install.license_file <out>/dist/x86_64/COPYING: not UTF-8 text"},
      {"licence file with a control character",
       [](Project& p) { replaceWith(p.dist("x86_64", "COPYING"), "Terms\x1b[2J.\n"); },
       "install.license_file <out>/dist/x86_64/COPYING: not UTF-8 text"},
      {"licence file over 1 MiB",
       [](Project& p) { replaceWith(p.dist("x86_64", "COPYING"), std::string((1 << 20) + 1, 'a')); },
       "install.license_file <out>/dist/x86_64/COPYING: larger than 1 MiB"},
      {"licence file missing", [](Project& p) { std::filesystem::remove(p.dist("x86_64", "COPYING")); },
       "install.license_file not found: COPYING (looked in <out>/dist/<arch>/ and the current directory)"},
      {"licence file in the project leading outside it",
       [](Project& p) {
         std::filesystem::remove(p.dist("x86_64", "COPYING"));
         WriteFile(p.tmp / "terms.txt", "Terms.\n");
         Project::link("../terms.txt", p.project + "/COPYING");
       },
       "COPYING leads outside ."},
      {"installed file missing for the second architecture",
       [](Project& p) { std::filesystem::remove(p.dist("aarch64", "share/greeting.txt")); },
       "install.files[0].source not found for architecture aarch64: share/greeting.txt (looked in "
       "<out>/dist/aarch64/ and the current directory)"},
      {"installed directory that is a link leading outside",
       [](Project& p) {
         std::filesystem::create_directories(p.tmp / "elsewhere");
         Project::link("../../../elsewhere", p.dist("x86_64", "ui"));
       },
       "<out>/dist/x86_64/ui leads outside <out>/dist/x86_64"},
      {"installed file that is a FIFO",
       [](Project& p) {
         std::filesystem::remove(p.dist("x86_64", "hello.1"));
         ASSERT_EQ(::mkfifo(p.dist("x86_64", "hello.1").c_str(), 0644), 0);
       },
       "<out>/dist/x86_64/hello.1: not a regular file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Project p;
    c.spoil(p);
    const std::vector<std::string> inProject = testing::Names(p.project);
    std::string want = c.want;
    for (size_t at; (at = want.find("<out>")) != std::string::npos;) want.replace(at, 5, p.out);
    testing::ScopedCwd cwd(p.project);
    EXPECT_EQ(testing::FatalOf([&] { FindInputs(p.app); }), want);
    EXPECT_EQ(testing::FatalOf([&] { Native(testing::PackagingTime(), p.app); }), want);
    EXPECT_EQ(testing::FatalOf([&] { Flatpak(testing::PackagingTime(), p.app); }), want);
    EXPECT_EQ(testing::FatalOf([&] { Debian(testing::PackagingTime(), p.app); }), want);
    EXPECT_EQ(ModeOf(p.out + "/packaging"), -1);
    EXPECT_EQ(testing::Names(p.project), inProject) << "nothing written in the project";
  }
}

// The licence text as the Debian copyright file carries it.
TEST(PackagingInputsTest, LicenseText) {
  struct Case {
    std::string raw;
    std::string text;
  };
  const Case cases[] = {
      {"Permission is granted.\n", "Permission is granted."},
      {"Page one.\r\n\f\r\nPage two.\r\n\r\n \t\n\n", "Page one.\n\nPage two."},
      {"\tIndented \xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80\n", "\tIndented \xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"},
      {"", ""},
      {std::string(1 << 20, 'a'), std::string(1 << 20, 'a')},  // exactly 1 MiB
  };
  for (const auto& c : cases) {
    Project p;
    replaceWith(p.dist("x86_64", "COPYING"), c.raw);
    testing::ScopedCwd cwd(p.project);
    Inputs in = FindInputs(p.app);
    EXPECT_EQ(in.licenseText, c.text) << c.raw.substr(0, 40);
  }
  // Bytes no licence text holds: C0 and C1 controls, DEL, stray, overlong
  // and surrogate sequences.
  for (std::string bad : {"\x01", "\x7f", "\xc2\x85", "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x9c"}) {
    Project p;
    replaceWith(p.dist("x86_64", "COPYING"), "Terms " + bad + "\n");
    testing::ScopedCwd cwd(p.project);
    EXPECT_EQ(testing::FatalOf([&] { FindInputs(p.app); }),
              "install.license_file " + p.dist("x86_64", "COPYING") + ": not UTF-8 text")
        << ::testing::PrintToString(bad);
  }
}

// The icon and the licence file are taken from the first build result that
// has them, in the configured order, else from the project.
TEST(PackagingInputsTest, LookupOrder) {
  struct Case {
    bool first, second, project;
    const char* want;  // "x86_64", "aarch64" or "" for the project
  };
  const Case cases[] = {
      {true, false, false, "x86_64"}, {false, true, false, "aarch64"}, {false, false, true, ""},
      {true, true, true, "x86_64"},   {false, true, true, "aarch64"},  {true, false, true, "x86_64"},
  };
  // Each place holds an icon of a size and a licence text of its own.
  const std::map<std::string, unsigned> sizes = {{"x86_64", 16}, {"aarch64", 32}, {"", 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << c.second << c.project);
    Project p;
    std::map<std::string, std::string> dirs = {{"x86_64", p.out + "/dist/x86_64/"},
                                               {"aarch64", p.out + "/dist/aarch64/"},
                                               {"", p.project + "/"}};
    const std::map<std::string, bool> holds = {{"x86_64", c.first}, {"aarch64", c.second}, {"", c.project}};
    for (const auto& [where, dir] : dirs) {
      std::filesystem::remove(dir + "hello.png");
      std::filesystem::remove(dir + "COPYING");
      if (!holds.at(where)) continue;
      WriteFile(dir + "hello.png", Png(sizes.at(where), sizes.at(where)));
      WriteFile(dir + "COPYING", "Terms of " + where + ".\n");
    }
    testing::ScopedCwd cwd(p.project);
    const Inputs in = FindInputs(p.app);
    const std::string path = *c.want ? dirs[c.want] : std::string();
    EXPECT_EQ(in.icon.arch, c.want);
    EXPECT_EQ(in.icon.path, path + "hello.png");
    EXPECT_EQ(in.license.arch, c.want);
    EXPECT_EQ(in.license.path, path + "COPYING");
    EXPECT_EQ(in.iconImage.width, sizes.at(c.want));

    Native(testing::PackagingTime(), p.app);
    const std::string size = std::to_string(sizes.at(c.want));
    EXPECT_EQ(ReadFile(p.out + "/packaging/arch/hello.png"), Png(sizes.at(c.want), sizes.at(c.want)));
    EXPECT_EQ(ReadFile(p.out + "/packaging/fedora/LICENSE"), "Terms of " + std::string(c.want) + ".\n");
    EXPECT_NE(ReadFile(p.out + "/packaging/debian/copyright").find("\n Terms of " + std::string(c.want) + ".\n"),
              std::string::npos);
    EXPECT_NE(ReadFile(p.out + "/packaging/opensuse/hello.spec").find("/hicolor/" + size + "x" + size + "/apps/hello.png"),
              std::string::npos);
  }
}

// Every family's directory after Native and Flatpak.
const char* const kFamilies[] = {"fedora", "opensuse", "debian", "arch", "flatpak"};

void generateAll(const config::AppConfig& app) {
  Native(testing::PackagingTime(), app);
  Flatpak(testing::PackagingTime(), app);
}

// The staged copies' names and the bits they must have in a family.
std::map<std::string, int> stagedIn(const std::string& family) {
  if (family == "debian") return {{"hello-amd64", 0755}, {"hello-arm64", 0755}, {"hello.png", 0644}};
  return {{"hello-x86_64", 0755}, {"hello-aarch64", 0755}, {"hello.png", 0644}, {"LICENSE", 0644}};
}

TEST(PackagingInputsTest, StagedBitsIgnoreTheSourceAndTheUmask) {
  for (mode_t umask : {0, 022, 027, 077}) {
    SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << umask);
    Project p;
    // Sources with bits of every kind: an executable that is not, an icon
    // and a licence only their owner reads.
    ::chmod(p.dist("x86_64", "hello").c_str(), 0500);
    ::chmod(p.dist("aarch64", "hello").c_str(), 0644);
    ::chmod(p.dist("x86_64", "hello.png").c_str(), 0600);
    ::chmod(p.dist("x86_64", "COPYING").c_str(), 0400);
    {
      testing::ScopedCwd cwd(p.project);
      testing::ScopedUmask mask(umask);
      generateAll(p.app);
    }
    for (const char* family : kFamilies) {
      for (const auto& [file, mode] : stagedIn(family)) {
        EXPECT_EQ(ModeOf(p.out + "/packaging/" + family + "/" + file), mode) << family << "/" << file;
      }
    }
  }
}

TEST(PackagingInputsTest, PlantedLinksAreReplacedNotFollowed) {
  Project p;
  WriteFile(p.tmp / "victim", "keep\n", 0600);
  // A link to a file, one to a directory, one dangling: each where a copy goes.
  std::filesystem::create_directories(p.out + "/packaging/arch");
  std::filesystem::create_directories(p.out + "/packaging/debian");
  std::filesystem::create_directories(p.tmp / "victim-dir");
  Project::link(p.tmp / "victim", p.out + "/packaging/arch/hello-x86_64");
  Project::link(p.tmp / "victim-dir", p.out + "/packaging/arch/LICENSE");
  Project::link(p.tmp / "ghost", p.out + "/packaging/debian/hello.png");
  {
    testing::ScopedCwd cwd(p.project);
    generateAll(p.app);
  }
  EXPECT_EQ(ReadFile(p.tmp / "victim"), "keep\n");
  EXPECT_EQ(ModeOf(p.tmp / "victim"), 0600);
  EXPECT_TRUE(testing::Names(p.tmp / "victim-dir").empty());
  EXPECT_EQ(ModeOf(p.tmp / "ghost"), -1);
  struct { const char* staged; std::string from; } checks[] = {
      {"arch/hello-x86_64", p.dist("x86_64", "hello")},
      {"arch/LICENSE", p.dist("x86_64", "COPYING")},
      {"debian/hello.png", p.dist("x86_64", "hello.png")},
  };
  for (const auto& c : checks) {
    const std::string path = p.out + "/packaging/" + c.staged;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << c.staged;
    EXPECT_EQ(ReadFile(path), ReadFile(c.from)) << c.staged;
  }
}

std::string sha256Of(const std::string& path) {
  const std::string data = ReadFile(path);
  util::SHA256Hash h;
  h.Update(data.data(), data.size());
  return h.HexDigest();
}

// Checks that every source array of the PKGBUILD in dir has a digest array
// of the same length, whose digests are those of the files named, and that
// every file staged there is named.
void expectPkgbuildDigests(const std::string& dir) {
  const std::string text = ReadFile(dir + "/PKGBUILD");
  auto commands = testing::ShellCommands(text, {{"pkgdir", "/PKG"}, {"CARCH", "x86_64"}});
  ASSERT_TRUE(commands) << text;
  std::map<std::string, testing::Words> arrays;
  for (const testing::Words& w : *commands) {
    if (w.size() >= 3 && w[0].back() == '=' && w[1] == "(" && w.back() == ")") {
      arrays[w[0].substr(0, w[0].size() - 1)] = testing::Words(w.begin() + 2, w.end() - 1);
    }
  }
  std::set<std::string> named;
  size_t sourceArrays = 0;
  for (const auto& [name, files] : arrays) {
    if (name.rfind("source", 0) != 0) continue;
    ++sourceArrays;
    const std::string sums = "sha256sums" + name.substr(6);
    ASSERT_TRUE(arrays.count(sums)) << sums;
    ASSERT_EQ(arrays[sums].size(), files.size()) << name;
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(arrays[sums][i], sha256Of(dir + "/" + files[i])) << files[i];
      named.insert(files[i]);
    }
  }
  EXPECT_EQ(sourceArrays, 3u) << "source, source_x86_64, source_aarch64";
  std::set<std::string> present;
  for (const std::string& n : testing::Names(dir)) {
    if (n != "PKGBUILD") present.insert(n);
  }
  EXPECT_EQ(named, present);
}

TEST(PackagingInputsTest, PkgbuildDigestsAreThoseOfTheStagedFiles) {
  Project p;
  testing::ScopedCwd cwd(p.project);
  Native(testing::PackagingTime(), p.app);
  expectPkgbuildDigests(p.out + "/packaging/arch");
  // An SVG icon and no licence file.
  Project svg;
  svg.app.Install.Icon = "icons/hello.svg";
  svg.app.Install.LicenseFile = "";
  testing::WriteBuildResults(svg.app);
  Native(testing::PackagingTime(), svg.app);
  EXPECT_EQ(testing::Names(svg.out + "/packaging/arch"),
            (std::vector<std::string>{"PKGBUILD", "hello-aarch64", "hello-extra-aarch64.tar", "hello-extra-x86_64.tar",
                                      "hello-x86_64", "hello.desktop", "hello.svg", "org.example.hello.metainfo.xml"}));
  EXPECT_EQ(ReadFile(svg.out + "/packaging/arch/hello.svg"), Svg());
  expectPkgbuildDigests(svg.out + "/packaging/arch");
}

TEST(PackagingInputsTest, SecondRunReplacesTheStagedCopies) {
  Project p;
  testing::ScopedCwd cwd(p.project);
  generateAll(p.app);
  // The copies of the first run, one with its bits changed since.
  ::chmod((p.out + "/packaging/fedora/hello-x86_64").c_str(), 0600);
  const testing::BuildResultFiles second{"#!/bin/sh\necho second\n", 32, "Other terms.\n"};
  testing::WriteBuildResults(p.app, second);
  generateAll(p.app);
  for (const char* family : kFamilies) {
    SCOPED_TRACE(family);
    const std::string dir = p.out + "/packaging/" + family + "/";
    for (const auto& [file, mode] : stagedIn(family)) {
      EXPECT_EQ(ModeOf(dir + file), mode) << file;
      const std::string want = file == "hello.png" ? Png(32, 32) : file == "LICENSE" ? second.license : second.executable;
      EXPECT_EQ(ReadFile(dir + file), want) << file;
    }
    // No temporary file left beside them.
    for (const std::string& n : testing::Names(dir)) EXPECT_NE(n[0], '.') << n;
  }
  EXPECT_NE(ReadFile(p.out + "/packaging/debian/copyright").find("\n Other terms.\n"), std::string::npos);
  expectPkgbuildDigests(p.out + "/packaging/arch");
}

// install.files as each family gets them: Debian the tree under
// debian/extra/<arch>/, the others an archive of it. Each architecture's
// own build result is taken, else the project's file; bits by the rule;
// links inside a directory are copied as their files, links out refused;
// a second run leaves nothing of the first behind.
TEST(PackagingInputsTest, InstalledFilesPerArchitecture) {
  testing::ScopedUmask mask(077);
  Project p;
  p.app.Install.Files = {{"share/greeting.txt", "/usr/share/hello/greeting.txt", ""},
                         {"tools", "/usr/libexec/hello", ""},
                         {"notes.txt", "/usr/share/doc/hello/notes.txt", "0600"}};
  // The greeting differs per architecture; the tools directory holds an
  // executable, a plain file, a link to a file inside and a subdirectory;
  // the notes come from the project.
  for (const char* arch : {"x86_64", "aarch64"}) {
    WriteFile(p.dist(arch, "share/greeting.txt"), std::string("hello from ") + arch + "\n", 0755);
    std::filesystem::create_directories(p.dist(arch, "tools/lib"));
    WriteFile(p.dist(arch, "tools/run"), "#!/bin/sh\n", 0700);
    WriteFile(p.dist(arch, "tools/lib/data"), "data\n", 0600);
    Project::link("lib/data", p.dist(arch, "tools/same-data"));
  }
  WriteFile(p.project + "/notes.txt", "notes\n", 0644);
  testing::ScopedCwd cwd(p.project);
  Native(testing::PackagingTime(), p.app);
  const std::string debian = p.out + "/packaging/debian/extra/";
  const std::map<std::string, int> wantBits = {{"usr/share/hello/greeting.txt", 0755},
                                               {"usr/libexec/hello", 0755},
                                               {"usr/libexec/hello/run", 0755},
                                               {"usr/libexec/hello/lib", 0755},
                                               {"usr/libexec/hello/lib/data", 0644},
                                               {"usr/libexec/hello/same-data", 0644},
                                               {"usr/share/doc/hello/notes.txt", 0600}};
  for (const auto& [deb, rpm] : std::map<std::string, std::string>{{"amd64", "x86_64"}, {"arm64", "aarch64"}}) {
    SCOPED_TRACE(deb);
    for (const auto& [rel, bits] : wantBits) EXPECT_EQ(ModeOf(debian + deb + "/" + rel), bits) << rel;
    EXPECT_EQ(ReadFile(debian + deb + "/usr/share/hello/greeting.txt"), "hello from " + rpm + "\n");
    EXPECT_EQ(ReadFile(debian + deb + "/usr/libexec/hello/same-data"), "data\n");
    struct stat st;
    ASSERT_EQ(::lstat((debian + deb + "/usr/libexec/hello/same-data").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "a link inside is copied as its file";
    EXPECT_EQ(ReadFile(debian + deb + "/usr/share/doc/hello/notes.txt"), "notes\n");
    // The archive the other families unpack lists the same tree, with its bits.
    const std::string tar = p.out + "/packaging/fedora/hello-extra-" + rpm + ".tar";
    testing::RunResult listed = testing::RunProgram("tar", {"-tvf", tar}, {.cwd = p.project});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("-rwxr-xr-x root/root        10 2026-01-01 04:30 extra/usr/libexec/hello/run"),
              std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("-rw------- root/root         6 2026-01-01 04:30 extra/usr/share/doc/hello/notes.txt"),
              std::string::npos) << listed.out;
    testing::RunResult greeting =
        testing::RunProgram("tar", {"-xOf", tar, "extra/usr/share/hello/greeting.txt"}, {.cwd = p.project});
    EXPECT_EQ(greeting.out, "hello from " + rpm + "\n");
  }
  EXPECT_EQ(ModeOf(p.out + "/packaging/fedora/extra"), -1) << "only the archive is left";

  // A second run with one entry less: its copy is gone.
  p.app.Install.Files.pop_back();
  Native(testing::PackagingTime(), p.app);
  EXPECT_EQ(ModeOf(debian + "amd64/usr/share/doc/hello/notes.txt"), -1);
  EXPECT_EQ(testing::RunProgram("tar", {"-tf", p.out + "/packaging/arch/hello-extra-x86_64.tar"}, {.cwd = p.project})
                .out.find("notes.txt"),
            std::string::npos);

  // A link inside a directory that leads out of it is refused.
  WriteFile(p.tmp / "secret", "secret\n");
  Project::link(p.tmp / "secret", p.dist("aarch64", "tools/lib/data"));
  EXPECT_EQ(testing::FatalOf([&] { Native(testing::PackagingTime(), p.app); }),
            p.out + "/dist/aarch64/tools/lib/data leads outside " + p.out + "/dist/aarch64/tools");
}

TEST(PackagingInputsTest, DescriptionParagraphs) {
  struct Case {
    const char* description;
    const char* summary;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"One line.", "S", {"One line."}},
      {"First line\nsame paragraph.\n\n  Second,\tindented.  \n\n\n", "S", {"First line same paragraph.", "Second,\tindented."}},
      {"", "The summary", {"The summary"}},
      {" \n\t\n", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Paragraphs(c.description, c.summary), c.want) << c.description;
}

}  // namespace
}  // namespace tessaloom::packaging
