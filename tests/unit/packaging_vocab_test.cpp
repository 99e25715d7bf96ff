// The target vocabularies, the date form and NewPackaging.
#include <gtest/gtest.h>

#include "packaging/context.h"
#include "packaging/vocab.h"

namespace tessaloom::packaging {
namespace {

using namespace std::chrono;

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

TEST(PackagingVocabTest, Licenses) {
  struct Case { const char* target; const char* license; const char* want; };
  const Case cases[] = {
      {"arch", "MIT", "MIT"},           {"arch", "Apache-2.0", "Apache"},
      {"arch", "GPL-2.0-only", "GPL2"}, {"arch", "GPL-2.0-or-later", "GPL2"},
      {"arch", "GPL-3.0-only", "GPL3"}, {"arch", "GPL-3.0-or-later", "GPL3"},
      {"arch", "BSD-2-Clause", "BSD"},  {"arch", "BSD-3-Clause", "BSD"},
      {"arch", "LGPL-2.1-only", "custom"}, {"arch", "MIT OR Apache-2.0", "custom"},
      {"arch", "GPL-3.0-ONLY", "custom"}, {"arch", "", "custom"},
      {"debian", "MIT OR Apache-2.0", "MIT OR Apache-2.0"}, {"fedora", "Apache-2.0", "Apache-2.0"},
      {"Arch", "Apache-2.0", "Apache-2.0"}, {"native", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeLicense(c.target, c.license), c.want) << c.target << " " << c.license;
}

TEST(PackagingVocabTest, Directories) {
  EXPECT_EQ(desktopDir("flatpak"), "/app/share/applications");
  EXPECT_EQ(iconDir("flatpak"), "/app/share/icons/hicolor/128x128/apps");
  for (const char* target : {"debian", "fedora", "opensuse", "arch", "native", "Flatpak", ""}) {
    EXPECT_EQ(desktopDir(target), "/usr/share/applications") << target;
    EXPECT_EQ(iconDir(target), "/usr/share/icons/hicolor/128x128/apps") << target;
  }
}

// A clock time in a zone offset (minutes east of UTC) as an instant.
Time at(year_month_day d, hours h, minutes m, minutes zone, milliseconds extra = {}) {
  return sys_days(d) + h + m - zone + extra;
}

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

config::AppConfig sample() {
  config::AppConfig app;
  app.OutputDir = "out";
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
  const Time t = at(year(2025) / December / 31, hours(23), minutes(30), minutes(-300));
  Context deb = NewPackaging(app, "debian", t);
  EXPECT_EQ(deb.ArchitecturesNormalized, (std::vector<std::string>{"amd64", "arm64", "riscv64"}));
  EXPECT_EQ(deb.Date, "Thu, 01 Jan 2026 04:30:00 +0000");
  EXPECT_EQ(deb.LicenseNormalized, "GPL-3.0-or-later");
  EXPECT_EQ(deb.BinaryPaths, (std::map<std::string, std::string>{{"amd64", "dist/amd64/bin/myapp"},
                                                                 {"aarch64", "dist/aarch64/bin/myapp"},
                                                                 {"riscv64", "dist/riscv64/bin/myapp"}}));
  EXPECT_EQ(static_cast<const config::AppConfig&>(deb), app);
  EXPECT_EQ(deb.Package.Name, "hello");
  EXPECT_TRUE(deb.Arch.empty() && deb.ArchNormalized.empty() && deb.BinaryPath.empty());

  Context arch = NewPackaging(app, "arch", t);
  EXPECT_EQ(arch.ArchitecturesNormalized, (std::vector<std::string>{"x86_64", "aarch64", "riscv64"}));
  EXPECT_EQ(arch.LicenseNormalized, "GPL3");
  Context fp = NewPackaging(app, "flatpak", t);
  EXPECT_EQ(fp.DesktopDir, "/app/share/applications");
  Context native = NewPackaging(app, "native", t);
  EXPECT_EQ(native.ArchitecturesNormalized, app.Architectures);
  EXPECT_EQ(native.IconDir, "/usr/share/icons/hicolor/128x128/apps");
  EXPECT_EQ(app, sample()) << "the caller's configuration changed";
}

TEST(PackagingVocabTest, NewPackagingEdgeLists) {
  config::AppConfig app = sample();
  app.Architectures = {"amd64", "amd64"};
  app.Install.Binary = "";
  Context c = NewPackaging(app, "arch", Time{});
  EXPECT_EQ(c.ArchitecturesNormalized, (std::vector<std::string>{"x86_64", "x86_64"}));
  EXPECT_EQ(c.BinaryPaths, (std::map<std::string, std::string>{{"amd64", "dist/amd64"}}));
  app.Architectures.clear();
  c = NewPackaging(app, "debian", Time{});
  EXPECT_TRUE(c.ArchitecturesNormalized.empty());
  EXPECT_TRUE(c.BinaryPaths.empty());
}

TEST(PackagingVocabTest, ContextValueReachesEveryField) {
  Context c = NewPackaging(sample(), "fedora", Time{});
  Value v = ContextValue(c);
  const Record& r = *v.record();
  EXPECT_EQ(*r.at("Package").record()->at("Name").text(), "hello");
  EXPECT_EQ(*r.at("Package").record()->at("GUI").boolean(), true);
  EXPECT_EQ(*r.at("ArchitecturesNormalized").list(), c.ArchitecturesNormalized);
  EXPECT_EQ(*r.at("BinaryPaths").record()->at("amd64").text(), "dist/amd64/bin/myapp");
  EXPECT_EQ(*r.at("Flatpak").record()->at("FinishArgs").list(), std::vector<std::string>{"--share=network"});
  EXPECT_EQ(*r.at("Date").text(), "Thu, 01 Jan 1970 00:00:00 +0000");
  EXPECT_EQ(*r.at("Arch").text(), "");
}

}  // namespace
}  // namespace tessaloom::packaging
