// Render's failures and file modes, and what the generators write where.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/checks.h"
#include "packaging/render.h"
#include "packaging/generators.h"
#include "packaging/template_funcs.h"
#include "support/packaging_cases.h"
#include "support/scoped_umask.h"
#include "support/temp_dir.h"
#include "util/errors.h"

namespace tessaloom::packaging {
namespace {

using testing::ModeOf;
using testing::TempDir;

// The file-creation mask cleared for one test, so modes are seen unreduced.
struct NoUmask : testing::ScopedUmask {
  NoUmask() : ScopedUmask(0) {}
};

Context sampleContext() {
  return NewPackaging(testing::PackagingCases()[0].app, "debian", testing::PackagingTime());
}

TEST(PackagingRenderTest, UnknownTemplateCreatesNothing) {
  TempDir tmp;
  for (const char* name : {"root", "nosuch.tmpl", ""}) {
    EXPECT_EQ(testing::FatalOf([&] { Render(name, tmp / "a/b/file", sampleContext()); }),
              std::string("template not found: ") + name);
  }
  EXPECT_EQ(ModeOf(tmp / "a"), -1);
}

TEST(PackagingRenderTest, FailedExecutionCreatesNothing) {
  TempDir tmp;
  TemplateSet set("root", PackagingFuncs());
  set.Parse("bad.tmpl", "line\n{{ .Package.Missing }}\n");
  std::string err = testing::FatalOf([&] { RenderWith(set, "bad.tmpl", tmp / "a/b/file", ContextValue(sampleContext())); });
  EXPECT_NE(err.find("can't evaluate field Missing"), std::string::npos) << err;
  EXPECT_EQ(ModeOf(tmp / "a"), -1);
}

TEST(PackagingRenderTest, FileSystemErrors) {
  TempDir tmp;
  testing::WriteFile(tmp / "plain", "x");
  EXPECT_EQ(testing::FatalOf([&] { Render("debian-rules.tmpl", tmp / "plain/sub/rules", sampleContext()); }),
            "mkdir " + tmp / "plain" + ": not a directory");
  std::filesystem::create_directories(tmp / "dir/rules");
  EXPECT_EQ(testing::FatalOf([&] { Render("debian-rules.tmpl", tmp / "dir/rules", sampleContext()); }),
            "open " + tmp / "dir/rules" + ": is a directory");
}

TEST(PackagingRenderTest, ModesAndRewrite) {
  NoUmask mask;
  TempDir tmp;
  Render("debian-source.format.tmpl", tmp / "x/y/format", sampleContext());
  EXPECT_EQ(ModeOf(tmp / "x"), 0755);
  EXPECT_EQ(ModeOf(tmp / "x/y"), 0755);
  EXPECT_EQ(ModeOf(tmp / "x/y/format"), 0644);
  EXPECT_EQ(testing::ReadFile(tmp / "x/y/format"), "3.0 (native)\n");
  // A rewrite replaces the whole content and keeps a changed mode.
  testing::WriteFile(tmp / "x/y/format", "old content that is longer\n", 0600);
  Render("debian-source.format.tmpl", tmp / "x/y/format", sampleContext());
  EXPECT_EQ(testing::ReadFile(tmp / "x/y/format"), "3.0 (native)\n");
  EXPECT_EQ(ModeOf(tmp / "x/y/format"), 0600);
}

TEST(PackagingGeneratorsTest, NativeWritesEightFilesAndFlatpakOne) {
  NoUmask mask;
  TempDir tmp;
  config::AppConfig app = testing::PackagingCases()[0].app;  // "hello", GUI
  app.OutputDir = tmp / "out";
  Native(testing::PackagingTime(), app);
  const std::string p = tmp / "out/packaging/";
  const std::pair<const char*, int> files[] = {
      {"fedora/hello.spec", 0644}, {"opensuse/hello.spec", 0644}, {"debian/control", 0644},
      {"debian/changelog", 0644},  {"debian/rules", 0755},        {"debian/install", 0644},
      {"debian/source/format", 0644}, {"arch/PKGBUILD", 0644},
      {"fedora", 0755}, {"debian/source", 0755}, {"arch", 0755},
  };
  for (const auto& [f, mode] : files) EXPECT_EQ(ModeOf(p + f), mode) << f;
  EXPECT_EQ(ModeOf(p + "flatpak"), -1);
  Flatpak(testing::PackagingTime(), app);
  EXPECT_EQ(ModeOf(p + "flatpak/hello.json"), 0644);
  size_t count = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(tmp / "out")) count += e.is_regular_file();
  EXPECT_EQ(count, 9u);
  // Only the changelog shows the run's time.
  EXPECT_NE(testing::ReadFile(p + "debian/changelog").find(FormatDate(testing::PackagingTime())), std::string::npos);
}

TEST(PackagingGeneratorsTest, SpecsDifferInReleaseAndLicenseOnly) {
  TempDir tmp;
  config::AppConfig app = testing::PackagingCases()[0].app;
  app.OutputDir = tmp.path();
  Native(testing::PackagingTime(), app);
  std::string fedora = testing::ReadFile(tmp / "packaging/fedora/hello.spec");
  std::string suse = testing::ReadFile(tmp / "packaging/opensuse/hello.spec");
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    return s.replace(s.find(from), from.size(), to);
  };
  fedora = replace(fedora, "Release:        1%{?dist}\n", "Release:        1\n");
  EXPECT_EQ(replace(fedora, "%license LICENSE\n", ""), suse);
}

TEST(PackagingGeneratorsTest, PathsAreJoinedAndCleaned) {
  TempDir tmp;
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  config::AppConfig app = testing::PackagingCases()[1].app;  // "tool"
  app.OutputDir = "";
  Flatpak(testing::PackagingTime(), app);
  app.OutputDir = "./out/";
  Flatpak(testing::PackagingTime(), app);
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_GE(ModeOf(tmp / "packaging/flatpak/tool.json"), 0);
  EXPECT_GE(ModeOf(tmp / "out/packaging/flatpak/tool.json"), 0);
}

TEST(PackagingGeneratorsTest, FailureStopsAtThatFile) {
  TempDir tmp;
  config::AppConfig app = testing::PackagingCases()[1].app;
  app.OutputDir = tmp / "out";
  std::filesystem::create_directories(tmp / "out/packaging/debian/control");
  std::string err = testing::FatalOf([&] { Native(testing::PackagingTime(), app); });
  EXPECT_EQ(err, "open " + tmp / "out/packaging/debian/control" + ": is a directory");
  EXPECT_GE(ModeOf(tmp / "out/packaging/fedora/tool.spec"), 0);
  EXPECT_GE(ModeOf(tmp / "out/packaging/opensuse/tool.spec"), 0);
  EXPECT_EQ(ModeOf(tmp / "out/packaging/debian/changelog"), -1);
  EXPECT_EQ(ModeOf(tmp / "out/packaging/arch"), -1);
}

TEST(PackagingGeneratorsTest, InstallIsExecutableExactlyWhenItIsADhExecScript) {
  NoUmask mask;
  TempDir tmp;
  config::AppConfig app = testing::PackagingCases()[2].app;  // icon assets/logo.png
  app.OutputDir = tmp.path();
  const std::string install = tmp / "packaging/debian/install";
  Debian(testing::PackagingTime(), app);
  EXPECT_EQ(ModeOf(install), 0755);
  EXPECT_EQ(testing::ReadFile(install).rfind("#!/usr/bin/dh-exec\n", 0), 0u);
  ::chmod((tmp / "packaging/debian/rules").c_str(), 0600);
  // The icon already has the package's name: a plain install list, not executable.
  app.Install.Icon = "assets/odd-app.png";
  Debian(testing::PackagingTime(), app);
  EXPECT_EQ(ModeOf(install), 0644);
  EXPECT_EQ(testing::ReadFile(install),
            "odd-app /usr/bin\nodd-app.desktop /usr/share/applications\n"
            "assets/odd-app.png /usr/share/icons/hicolor/128x128/apps\n");
  EXPECT_EQ(ModeOf(tmp / "packaging/debian/rules"), 0755);
  EXPECT_EQ(testing::ReadFile(tmp / "packaging/debian/control").find("dh-exec"), std::string::npos);
}

}  // namespace
}  // namespace tessaloom::packaging
