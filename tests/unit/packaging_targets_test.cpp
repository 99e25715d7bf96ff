// The table of packaging files: what each target writes, where, in which
// order, and the permission bits of the Debian files under several umasks,
// on a fresh tree and over the files of an earlier run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "packaging/generators.h"
#include "packaging/render.h"
#include "packaging/targets.h"
#include "support/checks.h"
#include "support/packaging_cases.h"
#include "support/scoped_umask.h"
#include "support/temp_dir.h"

namespace tessaloom::packaging {
namespace {

using testing::ModeOf;
using testing::TempDir;

std::vector<PackagingFile> rowsOf(std::string_view target) {
  std::vector<PackagingFile> rows;
  for (const PackagingFile& f : PackagingFiles()) {
    if (f.target == target) rows.push_back(f);
  }
  return rows;
}

TEST(PackagingTargetsTest, RowsInGenerationOrder) {
  config::AppConfig app = testing::PackagingCases()[0].app;  // "hello"
  app.OutputDir = "";
  struct Want {
    const char* target;
    std::vector<std::string> paths;
  };
  const Want wants[] = {
      {"native",
       {"packaging/fedora/hello.spec", "packaging/opensuse/hello.spec", "packaging/debian/control",
        "packaging/debian/changelog", "packaging/debian/rules", "packaging/debian/install",
        "packaging/debian/source/format", "packaging/arch/PKGBUILD"}},
      {"flatpak", {"packaging/flatpak/hello.json"}},
  };
  size_t rows = 0;
  for (const auto& w : wants) {
    std::vector<std::string> paths;
    for (const PackagingFile& f : rowsOf(w.target)) {
      paths.push_back(OutputPath(f, app));
      EXPECT_TRUE(Templates().Has(f.tmpl)) << f.tmpl;
      // Each file lies in its family's directory.
      EXPECT_EQ(OutputPath(f, app).rfind("packaging/" + std::string(f.family) + "/", 0), 0u) << f.tmpl;
    }
    EXPECT_EQ(paths, w.paths) << w.target;
    rows += paths.size();
  }
  EXPECT_EQ(rows, PackagingFiles().size()) << "a row of a target not listed here";
}

TEST(PackagingTargetsTest, TargetNamesAreExact) {
  for (const char* t : {"native", "flatpak"}) EXPECT_TRUE(IsTarget(t)) << t;
  for (const char* t : {"Native", "FLATPAK", "", "native ", "debian", "fedora", "arch"}) EXPECT_FALSE(IsTarget(t)) << t;
}

TEST(PackagingTargetsTest, NameMarkIsEveryOccurrence) {
  config::AppConfig app = testing::PackagingCases()[1].app;  // "tool"
  app.OutputDir = "./out/";
  PackagingFile f{"x", "fam", "t.tmpl", "<name>/<name>-<name>.x", FileMode::kPlain};
  EXPECT_EQ(OutputPath(f, app), "out/packaging/fam/tool/tool-tool.x");
  app.Package.Name = "<name>";  // replaced text is not scanned again
  EXPECT_EQ(OutputPath(f, app), "out/packaging/fam/<name>/<name>-<name>.x");
}

// Each native file in turn is blocked by a directory: the run stops there,
// with every file before it written and none after it.
TEST(PackagingTargetsTest, FilesAreWrittenInTableOrder) {
  const std::vector<PackagingFile> rows = rowsOf("native");
  for (size_t blocked = 0; blocked < rows.size(); ++blocked) {
    SCOPED_TRACE(rows[blocked].tmpl);
    TempDir tmp;
    config::AppConfig app = testing::PackagingCases()[2].app;
    app.OutputDir = tmp / "out";
    std::filesystem::create_directories(OutputPath(rows[blocked], app));
    EXPECT_EQ(testing::FatalOf([&] { Generate("native", testing::PackagingTime(), app); }),
              "open " + OutputPath(rows[blocked], app) + ": is a directory");
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i == blocked) continue;
      EXPECT_EQ(std::filesystem::is_regular_file(OutputPath(rows[i], app)), i < blocked) << rows[i].tmpl;
    }
  }
}

TEST(PackagingTargetsTest, DebianModesFollowTheUmask) {
  const char* kRenamed = "assets/logo.png";   // installed as hello.png: a dh-exec script
  const char* kSameName = "assets/hello.png";
  struct Case {
    mode_t umask;
    const char* icon;
    bool gui = true;
    const char* earlierIcon = nullptr;  // a run before this one, under umask 022
    int install, rules, control;
  };
  const Case cases[] = {
      {.umask = 022, .icon = kRenamed, .install = 0755, .rules = 0755, .control = 0644},
      {.umask = 022, .icon = kSameName, .install = 0644, .rules = 0755, .control = 0644},
      {.umask = 077, .icon = kRenamed, .install = 0700, .rules = 0700, .control = 0600},
      {.umask = 077, .icon = kSameName, .install = 0600, .rules = 0700, .control = 0600},
      {.umask = 027, .icon = kRenamed, .install = 0750, .rules = 0750, .control = 0640},
      {.umask = 027, .icon = kSameName, .install = 0640, .rules = 0750, .control = 0640},
      // No desktop files at all: a plain list, whatever the icon.
      {.umask = 027, .icon = kRenamed, .gui = false, .install = 0640, .rules = 0750, .control = 0640},
      // Over an executable install of an earlier run: the bit goes when the
      // icon is no longer renamed. control keeps the bits it was made with.
      {.umask = 022, .icon = kSameName, .earlierIcon = kRenamed, .install = 0644, .rules = 0755, .control = 0644},
      {.umask = 077, .icon = kSameName, .earlierIcon = kRenamed, .install = 0600, .rules = 0700, .control = 0644},
      {.umask = 027, .icon = kSameName, .earlierIcon = kRenamed, .install = 0640, .rules = 0750, .control = 0644},
      {.umask = 077, .icon = kRenamed, .earlierIcon = kRenamed, .install = 0700, .rules = 0700, .control = 0644},
      {.umask = 027, .icon = kRenamed, .earlierIcon = kSameName, .install = 0750, .rules = 0750, .control = 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << c.umask << " icon " << c.icon << " gui " << c.gui
                                      << " earlier " << (c.earlierIcon ? c.earlierIcon : "none"));
    TempDir tmp;
    config::AppConfig app = testing::PackagingCases()[0].app;  // "hello"
    app.OutputDir = tmp.path();
    const std::string dir = tmp / "packaging/debian/";
    if (c.earlierIcon) {
      testing::ScopedUmask mask(022);
      config::AppConfig earlier = app;
      earlier.Install.Icon = c.earlierIcon;
      Debian(testing::PackagingTime(), earlier);
      ASSERT_EQ(ModeOf(dir + "install"), c.earlierIcon == kRenamed ? 0755 : 0644);
    }
    app.Install.Icon = c.icon;
    app.Package.GUI = c.gui;
    {
      testing::ScopedUmask mask(c.umask);
      Debian(testing::PackagingTime(), app);
    }
    EXPECT_EQ(ModeOf(dir + "install"), c.install);
    EXPECT_EQ(ModeOf(dir + "rules"), c.rules);
    EXPECT_EQ(ModeOf(dir + "control"), c.control);
    // Executable exactly when it is a script.
    const bool script = testing::ReadFile(dir + "install").rfind("#!/usr/bin/dh-exec\n", 0) == 0;
    EXPECT_EQ(script, (c.install & 0100) != 0);
    // Nothing but the five files (no temporary file left beside them).
    size_t count = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) count += e.is_regular_file();
    EXPECT_EQ(count, 5u);
  }
}

}  // namespace
}  // namespace tessaloom::packaging
