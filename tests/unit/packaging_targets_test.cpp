// The table of packaging files: what each target writes, where, in which
// order, and the permission bits of the Debian files under several umasks,
// on a fresh tree and over the files of an earlier run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "packaging/generators.h"
#include "packaging/render.h"
#include "packaging/targets.h"
#include "support/checks.h"
#include "support/packaging_cases.h"
#include "support/packaging_inputs.h"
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
       {"packaging/fedora/hello.desktop", "packaging/fedora/org.example.hello.metainfo.xml",
        "packaging/fedora/hello.spec", "packaging/opensuse/hello.desktop",
        "packaging/opensuse/org.example.hello.metainfo.xml", "packaging/opensuse/hello.spec",
        "packaging/debian/control", "packaging/debian/changelog", "packaging/debian/rules",
        "packaging/debian/install", "packaging/debian/source/format", "packaging/debian/copyright",
        "packaging/debian/hello.desktop", "packaging/debian/org.example.hello.metainfo.xml",
        "packaging/arch/hello.desktop", "packaging/arch/org.example.hello.metainfo.xml", "packaging/arch/PKGBUILD"}},
      {"flatpak",
       {"packaging/flatpak/hello.desktop", "packaging/flatpak/org.example.hello.metainfo.xml",
        "packaging/flatpak/hello.json"}},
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
  // The desktop entries and the AppStream metadata alone depend on the GUI;
  // debian/rules and debian/install alone are executable.
  for (const PackagingFile& f : PackagingFiles()) {
    const bool desktop = f.tmpl == "app.desktop.tmpl" || f.tmpl == "metainfo.xml.tmpl";
    EXPECT_EQ(f.when == When::kGui, desktop) << f.family << " " << f.tmpl;
    EXPECT_EQ(f.mode == FileMode::kExecutable, f.file == "rules" || f.file == "install") << f.family << " " << f.tmpl;
  }
  app.Package.GUI = false;
  size_t written = 0;
  for (const PackagingFile& f : PackagingFiles()) written += Writes(f, app);
  EXPECT_EQ(written, PackagingFiles().size() - 10) << "one desktop entry and one metainfo file per family";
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
  // The application ID: the configured one, else org.example.<name>.
  PackagingFile m{"x", "fam", "t.tmpl", "<app-id>.metainfo.xml", FileMode::kPlain};
  app.Package.Name = "tool";
  EXPECT_EQ(OutputPath(m, app), "out/packaging/fam/org.example.tool.metainfo.xml");
  app.Flatpak.AppID = "com.example.Tool";
  EXPECT_EQ(OutputPath(m, app), "out/packaging/fam/com.example.Tool.metainfo.xml");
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
    testing::WriteBuildResults(app);
    std::filesystem::create_directories(OutputPath(rows[blocked], app));
    EXPECT_EQ(testing::FatalOf([&] { Generate("native", testing::PackagingTime(), app); }),
              "open " + OutputPath(rows[blocked], app) + ": is a directory");
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i == blocked) continue;
      EXPECT_EQ(std::filesystem::is_regular_file(OutputPath(rows[i], app)), i < blocked) << rows[i].tmpl;
    }
  }
}

// The packaging files follow the umask; debian/install, always a dh-exec
// script, is executable like debian/rules. The staged copies get their own
// bits whatever the umask.
TEST(PackagingTargetsTest, DebianModesFollowTheUmask) {
  struct Case {
    mode_t umask;
    bool gui = true;
    bool earlier = false;  // over the files of a run under umask 022, install then made 0644 and rules 0600
    int install, rules, control;
  };
  const Case cases[] = {
      {.umask = 022, .install = 0755, .rules = 0755, .control = 0644},
      {.umask = 077, .install = 0700, .rules = 0700, .control = 0600},
      {.umask = 027, .install = 0750, .rules = 0750, .control = 0640},
      {.umask = 027, .gui = false, .install = 0750, .rules = 0750, .control = 0640},
      // The executable bits come back; control keeps the bits it was made with.
      {.umask = 022, .earlier = true, .install = 0755, .rules = 0755, .control = 0644},
      {.umask = 077, .earlier = true, .install = 0700, .rules = 0700, .control = 0644},
      {.umask = 027, .gui = false, .earlier = true, .install = 0750, .rules = 0750, .control = 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << c.umask << " gui " << c.gui << " earlier " << c.earlier);
    TempDir tmp;
    config::AppConfig app = testing::PackagingCases()[0].app;  // "hello", amd64 and arm64 for Debian
    app.OutputDir = tmp.path();
    app.Package.GUI = c.gui;
    testing::WriteBuildResults(app);
    const std::string dir = tmp / "packaging/debian/";
    if (c.earlier) {
      testing::ScopedUmask mask(022);
      Debian(testing::PackagingTime(), app);
      ASSERT_EQ(::chmod((dir + "install").c_str(), 0644), 0);
      ASSERT_EQ(::chmod((dir + "rules").c_str(), 0600), 0);
    }
    {
      testing::ScopedUmask mask(c.umask);
      Debian(testing::PackagingTime(), app);
    }
    EXPECT_EQ(ModeOf(dir + "install"), c.install);
    EXPECT_EQ(ModeOf(dir + "rules"), c.rules);
    EXPECT_EQ(ModeOf(dir + "control"), c.control);
    EXPECT_EQ(testing::ReadFile(dir + "install").rfind("#!/usr/bin/dh-exec\n", 0), 0u);
    EXPECT_EQ(ModeOf(dir + "hello-amd64"), 0755);
    EXPECT_EQ(ModeOf(dir + "hello-arm64"), 0755);
    EXPECT_EQ(ModeOf(dir + "hello.png"), c.gui ? 0644 : -1);
    // Nothing but the six files, the desktop entry, the AppStream metadata
    // and the staged copies (no temporary file left beside them; the
    // licence is in copyright): 4 files of install.files per architecture.
    size_t count = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) count += e.is_regular_file();
    EXPECT_EQ(count, (c.gui ? 11u : 8u) + 8u);
  }
}

}  // namespace
}  // namespace tessaloom::packaging
