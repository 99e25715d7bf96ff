// The target vocabularies, the date form and NewPackaging.
#include <gtest/gtest.h>

#include "packaging/context.h"
#include "packaging/vocab.h"

namespace tessaloom::packaging {
namespace {

using namespace std::chrono;

// Families spelled arch, fedora, opensuse and flatpak turn amd64 into x86_64 and arm64 into
// aarch64; debian turns x86_64 into amd64 and aarch64 into arm64. Some names come back unchanged:
// names already in the family's words, names no family maps (riscv64, i386), other case (AMD64,
// Debian), and the native or empty target.
TEST(PackagingVocabTest, NormalizeArch) {
  struct Case { const char* target; const char* arch; const char* want; };
  const Case cases[] = {
      {"arch", "amd64", "x86_64"},    {"fedora", "amd64", "x86_64"},   {"flatpak", "amd64", "x86_64"},
      {"opensuse", "arm64", "aarch64"}, {"arch", "arm64", "aarch64"},  {"fedora", "x86_64", "x86_64"},
      {"debian", "x86_64", "amd64"},  {"debian", "aarch64", "arm64"},  {"debian", "amd64", "amd64"},
      {"debian", "riscv64", "riscv64"}, {"native", "amd64", "amd64"},  {"Debian", "x86_64", "x86_64"},
      {"fedora", "AMD64", "AMD64"},   {"debian", "X86_64", "X86_64"},  {"arch", "i386", "i386"},
      {"", "arm64", "arm64"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeArch(c.target, c.arch), c.want) << c.target << " " << c.arch;
}

// No family rewrites the text: compound expressions, an uppercase suffix as in GPL-3.0-ONLY and
// the empty string all come back byte for byte.
TEST(PackagingVocabTest, Licenses) {
  // Every family, Arch Linux included, takes the SPDX expression as written.
  const char* licenses[] = {"MIT", "Apache-2.0", "GPL-2.0-only", "GPL-3.0-or-later", "BSD-3-Clause",
                            "LGPL-2.1-only", "MIT OR Apache-2.0", "(MIT AND BSD-2-Clause) OR GPL-3.0-ONLY",
                            "Apache-2.0 WITH LLVM-exception", ""};
  // Miscapitalized Arch, native and the empty name sit beside the real families, so no spelling of
  // the family changes the result.
  for (const char* family : {"arch", "debian", "fedora", "opensuse", "flatpak", "Arch", "native", ""}) {
    for (const char* license : licenses) EXPECT_EQ(normalizeLicense(family, license), license) << family;
  }
}

// Only the exact name flatpak gets the /app prefix; Flatpak with a capital and every other target
// get /usr. iconDir defaults to the 128x128 size and puts any other size string, such as scalable
// or the non-square 256x128, into the path as given.
TEST(PackagingVocabTest, Directories) {
  EXPECT_EQ(desktopDir("flatpak"), "/app/share/applications");
  EXPECT_EQ(iconDir("flatpak"), "/app/share/icons/hicolor/128x128/apps");
  EXPECT_EQ(iconDir("flatpak", "48x48"), "/app/share/icons/hicolor/48x48/apps");
  EXPECT_EQ(iconDir("flatpak", "scalable"), "/app/share/icons/hicolor/scalable/apps");
  for (const char* target : {"debian", "fedora", "opensuse", "arch", "native", "Flatpak", ""}) {
    EXPECT_EQ(desktopDir(target), "/usr/share/applications") << target;
    EXPECT_EQ(iconDir(target), "/usr/share/icons/hicolor/128x128/apps") << target;
    EXPECT_EQ(iconDir(target, "256x128"), "/usr/share/icons/hicolor/256x128/apps") << target;
    EXPECT_EQ(iconDir(target, "scalable"), "/usr/share/icons/hicolor/scalable/apps") << target;
  }
}

// A clock time in a zone offset (minutes east of UTC) as an instant.
Time at(year_month_day d, hours h, minutes m, minutes zone, milliseconds extra = {}) {
  // The zone is subtracted to reach UTC: 23:30 on 31 December at minutes(-300) adds five hours,
  // giving 04:30 on 1 January. extra adds sub-minute time, as in the 9999 ms case.
  return sys_days(d) + h + m - zone + extra;
}

// Every case prints UTC with +0000. The year-2000 case checks the century leap rule: 00:15 on 1
// March, one hour ahead of UTC, is 23:15 on 29 February 2000. The 9999 ms case is 9.999 s past
// 07:05, printed as 07:05:09.
TEST(PackagingVocabTest, DateIsUTCInRFC1123Form) {
  struct Case { Time t; const char* want; };
  const Case cases[] = {
      // 23:30 on 31 December 2025, five hours behind UTC: day, month and year roll.
      {at(year(2025) / December / 31, hours(23), minutes(30), minutes(-300)), "Thu, 01 Jan 2026 04:30:00 +0000"},
      // Fourteen hours ahead: back into the leap day's eve.
      {at(year(2024) / February / 29, hours(12), minutes(0), minutes(14 * 60)), "Wed, 28 Feb 2024 22:00:00 +0000"},
      {at(year(2000) / March / 1, hours(0), minutes(15), minutes(60)), "Tue, 29 Feb 2000 23:15:00 +0000"},
      {Time{}, "Thu, 01 Jan 1970 00:00:00 +0000"},
      // Fractions of a second are cut, never rounded up.
      {at(year(2026) / July / 9, hours(7), minutes(5), minutes(0), milliseconds(9999)), "Thu, 09 Jul 2026 07:05:09 +0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDate(c.t), c.want);
}

// The architectures mix spellings: amd64 is Debian's word, aarch64 the other families', riscv64
// both, so each family converts some names and keeps others.
config::AppConfig sample() {
  config::AppConfig app;
  app.OutputDir = "out";
  // The final true is the GUI flag that the icon test turns off.
  app.Package = {"hello", "1.0", "s", "d", "GPL-3.0-or-later", "https://h", true};
  app.Maintainer = {"M", "m@x"};
  app.Architectures = {"amd64", "aarch64", "riscv64"};
  app.Source.Type = "git";
  app.Build.Required = true;
  app.Install = {"bin/myapp", "/usr/bin", "i.png"};
  app.Desktop.Categories = {"Utility"};
  app.Flatpak.FinishArgs = {"--share=network"};
  return app;
}

TEST(PackagingVocabTest, NewPackagingDerivesPerTarget) {
  const config::AppConfig app = sample();
  // This is the same instant as the first FormatDate case, 04:30 UTC on 1 January 2026, so the
  // local 31 December never appears.
  const Time t = at(year(2025) / December / 31, hours(23), minutes(30), minutes(-300));
  Context deb = NewPackaging(app, "debian", t);
  EXPECT_EQ(deb.ArchitecturesNormalized, (std::vector<std::string>{"amd64", "arm64", "riscv64"}));
  EXPECT_EQ(deb.Date, "Thu, 01 Jan 2026 04:30:00 +0000");
  // The rpm changelog form takes the UTC day too: Thu Jan 01 2026, not the local Wednesday.
  EXPECT_EQ(deb.ChangelogDate, "Thu Jan 01 2026");
  // rpm takes no changelog entry dated before 1990.
  using namespace std::chrono;
  // FormatChangelogDate raises any instant before 1990-01-01 00:00 to that day: the epoch and
  // 23:00 on 31 December 1989 both give Mon Jan 01 1990, while midnight on the boundary is kept.
  // FormatDay prints the unclamped UTC date in yyyy-mm-dd form.
  const struct {
    Time t;
    const char* rpm;
    const char* day;
  } dates[] = {{Time{}, "Mon Jan 01 1990", "1970-01-01"},
               {Time(sys_days(year(1989) / December / 31) + hours(23)), "Mon Jan 01 1990", "1989-12-31"},
               {Time(sys_days(year(1990) / January / 1)), "Mon Jan 01 1990", "1990-01-01"},
               {Time(sys_days(year(2024) / February / 29) + hours(12)), "Thu Feb 29 2024", "2024-02-29"}};
  for (const auto& d : dates) {
    EXPECT_EQ(FormatChangelogDate(d.t), d.rpm);
    EXPECT_EQ(FormatDay(d.t), d.day);
  }
  EXPECT_EQ(deb.LicenseNormalized, "GPL-3.0-or-later");
  // Keys are the configured spellings, so Debian's map still says aarch64. Each path is
  // dist/<arch>/ followed by Install.Binary, with OutputDir out not in front.
  EXPECT_EQ(deb.BinaryPaths, (std::map<std::string, std::string>{{"amd64", "dist/amd64/bin/myapp"},
                                                                 {"aarch64", "dist/aarch64/bin/myapp"},
                                                                 {"riscv64", "dist/riscv64/bin/myapp"}}));
  // The AppConfig base of the Context equals the input, so derivation writes only the Context's
  // own fields.
  EXPECT_EQ(static_cast<const config::AppConfig&>(deb), app);
  EXPECT_EQ(deb.Package.Name, "hello");
  // The per-architecture fields stay empty after NewPackaging; the ContextValue test fills them by
  // hand.
  EXPECT_TRUE(deb.Arch.empty() && deb.ArchNormalized.empty() && deb.BinaryPath.empty());

  Context arch = NewPackaging(app, "arch", t);
  EXPECT_EQ(arch.ArchitecturesNormalized, (std::vector<std::string>{"x86_64", "aarch64", "riscv64"}));
  EXPECT_EQ(arch.LicenseNormalized, "GPL-3.0-or-later");
  Context fp = NewPackaging(app, "flatpak", t);
  EXPECT_EQ(fp.DesktopDir, "/app/share/applications");
  Context native = NewPackaging(app, "native", t);
  EXPECT_EQ(native.ArchitecturesNormalized, app.Architectures);
  EXPECT_EQ(native.IconDir, "/usr/share/icons/hicolor/128x128/apps");
  // Comparing with a fresh sample() shows no call above wrote through to app.
  EXPECT_EQ(app, sample()) << "the caller's configuration changed";
}

// Duplicate names survive in ArchitecturesNormalized but collapse in BinaryPaths, a map keyed by
// the configured name. They also collapse in Binaries, named from Package.Name and the normalized
// arch. An empty Install.Binary leaves dist/amd64 with no trailing slash, and an empty list
// empties all three.
TEST(PackagingVocabTest, NewPackagingEdgeLists) {
  config::AppConfig app = sample();
  app.Architectures = {"amd64", "amd64"};
  app.Install.Binary = "";
  Context c = NewPackaging(app, "arch", Time{});
  EXPECT_EQ(c.ArchitecturesNormalized, (std::vector<std::string>{"x86_64", "x86_64"}));
  EXPECT_EQ(c.BinaryPaths, (std::map<std::string, std::string>{{"amd64", "dist/amd64"}}));
  ASSERT_EQ(c.Binaries.size(), 1u);
  EXPECT_EQ(c.Binaries[0].File, "hello-x86_64");
  app.Architectures.clear();
  c = NewPackaging(app, "debian", Time{});
  EXPECT_TRUE(c.ArchitecturesNormalized.empty());
  EXPECT_TRUE(c.BinaryPaths.empty());
  EXPECT_TRUE(c.Binaries.empty());
}

// One staged executable per architecture in the family's words: two
// configured names of one architecture give one file, taken from the first.
TEST(PackagingVocabTest, NewPackagingDerivesBinaries) {
  struct Want { const char* arch; const char* file; const char* from; };
  struct Case {
    const char* family;
    std::vector<std::string> arches;
    std::vector<Want> want;
  };
  // Entries follow first appearance. In the fedora list x86_64, amd64, arm64, the first two both
  // normalize to x86_64, so one entry comes From x86_64, then aarch64 From arm64. In the debian
  // list amd64 comes first and is kept as From. In every case File is hello plus the normalized
  // name.
  const Case cases[] = {
      {"fedora", {"amd64", "x86_64"}, {{"x86_64", "hello-x86_64", "amd64"}}},
      {"fedora", {"x86_64", "amd64", "arm64"}, {{"x86_64", "hello-x86_64", "x86_64"}, {"aarch64", "hello-aarch64", "arm64"}}},
      {"debian", {"amd64", "x86_64", "aarch64"}, {{"amd64", "hello-amd64", "amd64"}, {"arm64", "hello-arm64", "aarch64"}}},
      {"arch", {"riscv64", "amd64"}, {{"riscv64", "hello-riscv64", "riscv64"}, {"x86_64", "hello-x86_64", "amd64"}}},
      {"flatpak", {"arm64", "aarch64", "arm64"}, {{"aarch64", "hello-aarch64", "arm64"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    config::AppConfig app = sample();
    app.Architectures = c.arches;
    Context ctx = NewPackaging(app, c.family, Time{});
    ASSERT_EQ(ctx.Binaries.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(ctx.Binaries[i].Arch, c.want[i].arch);
      EXPECT_EQ(ctx.Binaries[i].File, c.want[i].file);
      EXPECT_EQ(ctx.Binaries[i].From, c.want[i].from);
      EXPECT_EQ(ctx.Binaries[i].SHA256, "") << "digests come with staging";
    }
  }
}

// The icon's kind and size name its file and directory; without found
// inputs a 128x128 PNG is assumed; without a GUI there is no icon file.
TEST(PackagingVocabTest, NewPackagingIconFromInputs) {
  using Kind = IconImage::Kind;
  struct Case {
    const char* family;
    IconImage image;
    bool gui;
    const char* file;
    const char* dir;
  };
  // PNG sizes give the directory as width x height, so 256 by 128 gives 256x128. SVG gives
  // scalable whatever its zero sizes, and a default IconImage takes the 128x128 PNG path. File is
  // hello with the kind's extension; with GUI off the file is empty while the directory is still
  // derived.
  const Case cases[] = {
      {"debian", {Kind::kPng, 48, 48}, true, "hello.png", "/usr/share/icons/hicolor/48x48/apps"},
      {"fedora", {Kind::kPng, 256, 128}, true, "hello.png", "/usr/share/icons/hicolor/256x128/apps"},
      {"arch", {Kind::kSvg, 0, 0}, true, "hello.svg", "/usr/share/icons/hicolor/scalable/apps"},
      {"flatpak", {Kind::kSvg, 0, 0}, true, "hello.svg", "/app/share/icons/hicolor/scalable/apps"},
      {"flatpak", {Kind::kPng, 16, 16}, true, "hello.png", "/app/share/icons/hicolor/16x16/apps"},
      {"opensuse", {}, true, "hello.png", "/usr/share/icons/hicolor/128x128/apps"},
      {"debian", {Kind::kPng, 48, 48}, false, "", "/usr/share/icons/hicolor/48x48/apps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.family << " " << c.file);
    config::AppConfig app = sample();
    app.Package.GUI = c.gui;
    Inputs in;
    in.iconImage = c.image;
    // The fourth argument carries the found icon image; the other tests pass none.
    Context ctx = NewPackaging(app, c.family, Time{}, in);
    EXPECT_EQ(ctx.IconFile, c.file);
    EXPECT_EQ(ctx.IconDir, c.dir);
  }
}

// CommandDir is /usr/bin for the four /usr families, and the license text from Inputs is copied as
// is. flatpak is called without Inputs, so its LicenseText is empty.
TEST(PackagingVocabTest, NewPackagingFlatpakAndCommandValues) {
  config::AppConfig app = sample();
  Inputs in;
  in.licenseText = "Permission is granted.";
  for (const char* family : {"debian", "fedora", "opensuse", "arch"}) {
    Context c = NewPackaging(app, family, Time{}, in);
    EXPECT_EQ(c.CommandDir, "/usr/bin") << family;
    EXPECT_EQ(c.LicenseText, "Permission is granted.") << family;
  }
  Context fp = NewPackaging(app, "flatpak", Time{});
  EXPECT_EQ(fp.CommandDir, "") << "the sandbox's PATH finds the command";
  // With no Flatpak.AppID or RuntimeVersion configured, the values for package hello are
  // org.example.hello and 23.08; configured values are taken instead.
  EXPECT_EQ(fp.AppID, "org.example.hello");
  EXPECT_EQ(fp.RuntimeVersion, "23.08");
  EXPECT_EQ(fp.LicenseText, "");
  app.Flatpak.AppID = "com.example.Hello";
  app.Flatpak.RuntimeVersion = "24.08";
  fp = NewPackaging(app, "flatpak", Time{});
  EXPECT_EQ(fp.AppID, "com.example.Hello");
  EXPECT_EQ(fp.RuntimeVersion, "24.08");
  EXPECT_EQ(static_cast<const config::AppConfig&>(fp), app);
}

// ContextValue turns a Context into a tree of records. Configured structs nest (Package.Name, the
// GUI boolean), vectors become lists and the BinaryPaths map becomes a record. Binaries becomes a
// list of records with an added First flag.
TEST(PackagingVocabTest, ContextValueReachesEveryField) {
  Context c = NewPackaging(sample(), "fedora", Time{});
  // Each derived field given a value of its own, so a field put under the
  // wrong name shows.
  c.Arch = "a1";
  c.ArchNormalized = "a2";
  c.BinaryPath = "bp";
  c.Binaries = {{"x86_64", "hello-x86_64", "d1", "amd64"}, {"aarch64", "hello-aarch64", "d2", "aarch64"}};
  c.IconFile = "hello.svg";
  c.IconDir = "/icons";
  c.IconSHA256 = "d3";
  c.DesktopSHA256 = "d4";
  c.LicenseSHA256 = "d5";
  c.LicenseText = "text";
  c.CommandDir = "/cmd";
  c.AppID = "com.example.X";
  c.RuntimeVersion = "24.08";
  c.ChangelogDate = "Thu Jan 01 1970";
  c.LicenseNormalized = "lic";
  c.DesktopDir = "/desktop";
  Value v = ContextValue(c);
  const Record& r = *v.record();
  EXPECT_EQ(*r.at("Package").record()->at("Name").text(), "hello");
  EXPECT_EQ(*r.at("Package").record()->at("GUI").boolean(), true);
  EXPECT_EQ(*r.at("ArchitecturesNormalized").list(), c.ArchitecturesNormalized);
  EXPECT_EQ(*r.at("BinaryPaths").record()->at("amd64").text(), "dist/amd64/bin/myapp");
  EXPECT_EQ(*r.at("Flatpak").record()->at("FinishArgs").list(), std::vector<std::string>{"--share=network"});
  EXPECT_EQ(*r.at("Date").text(), "Thu, 01 Jan 1970 00:00:00 +0000");
  const std::pair<const char*, const char*> texts[] = {
      {"Arch", "a1"},           {"ArchNormalized", "a2"},     {"BinaryPath", "bp"},
      {"IconFile", "hello.svg"}, {"IconDir", "/icons"},       {"IconSHA256", "d3"},
      {"DesktopSHA256", "d4"},  {"LicenseSHA256", "d5"},      {"LicenseText", "text"},
      {"CommandDir", "/cmd"},   {"AppID", "com.example.X"},   {"RuntimeVersion", "24.08"},
      {"ChangelogDate", "Thu Jan 01 1970"}, {"LicenseNormalized", "lic"}, {"DesktopDir", "/desktop"},
  };
  for (const auto& [key, want] : texts) {
    // The count and null checks come first, so a missing or non-text key fails with its name
    // instead of throwing from at() or dereferencing null.
    ASSERT_TRUE(r.count(key)) << key;
    ASSERT_TRUE(r.at(key).text()) << key;
    EXPECT_EQ(*r.at(key).text(), want) << key;
  }
  const Records* binaries = r.at("Binaries").records();
  ASSERT_TRUE(binaries);
  ASSERT_EQ(binaries->size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const Record& b = (*binaries)[i];
    EXPECT_EQ(*b.at("Arch").text(), c.Binaries[i].Arch);
    EXPECT_EQ(*b.at("File").text(), c.Binaries[i].File);
    EXPECT_EQ(*b.at("SHA256").text(), c.Binaries[i].SHA256);
    // First is true only for the entry at index 0.
    EXPECT_EQ(*b.at("First").boolean(), i == 0);
  }
}

}  // namespace
}  // namespace tessaloom::packaging
