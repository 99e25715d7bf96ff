// Render's failures and file modes, and what the generators write where.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/checks.h"
#include "packaging/render.h"
#include "packaging/generators.h"
#include "packaging/template_funcs.h"
#include "support/packaging_cases.h"
#include "support/packaging_inputs.h"
#include "support/scoped_cwd.h"
#include "support/scoped_umask.h"
#include "support/temp_dir.h"
#include "util/errors.h"

namespace tessaloom::packaging {
namespace {

using testing::ModeOf;
using testing::TempDir;

// The file-creation mask cleared for one test, so modes are seen unreduced.
struct NoUmask : testing::ScopedUmask {
  // Passing 0 as the mask means a file or directory asked for with 0644 or 0755 shows exactly
  // those bits, which the exact mode checks in the tests below rely on.
  NoUmask() : ScopedUmask(0) {}
};

// Each call builds a fresh Context from the first shared packaging case, for "debian", at the
// fixed packaging time, so every render in these tests sees the same input.
Context sampleContext() {
  return NewPackaging(testing::PackagingCases()[0].app, "debian", testing::PackagingTime());
}

TEST(PackagingRenderTest, UnknownTemplateCreatesNothing) {
  TempDir tmp;
  // The names include "root", the name the TemplateSet below is created with, and the empty
  // string, whose message ends in "template not found: " with nothing after it.
  for (const char* name : {"root", "nosuch.tmpl", ""}) {
    EXPECT_EQ(testing::FatalOf([&] { Render(name, tmp / "a/b/file", sampleContext()); }),
              std::string("template not found: ") + name);
  }
  // ModeOf gives -1 for a path that does not exist, so the failed lookup created not even the
  // first missing parent directory.
  EXPECT_EQ(ModeOf(tmp / "a"), -1);
}

TEST(PackagingRenderTest, FailedExecutionCreatesNothing) {
  TempDir tmp;
  TemplateSet set("root", PackagingFuncs());
  // The first line would render before the missing field is reached, so the failure must be caught
  // before anything is written to disk.
  set.Parse("bad.tmpl", "line\n{{ .Package.Missing }}\n");
  std::string err = testing::FatalOf([&] { RenderWith(set, "bad.tmpl", tmp / "a/b/file", ContextValue(sampleContext())); });
  EXPECT_NE(err.find("can't evaluate field Missing"), std::string::npos) << err;
  // No parent directory is left behind after a failed execution.
  EXPECT_EQ(ModeOf(tmp / "a"), -1);
}

TEST(PackagingRenderTest, FileSystemErrors) {
  TempDir tmp;
  testing::WriteFile(tmp / "plain", "x");
  // A regular file partway along the path makes mkdir fail, and the message names that file rather
  // than the full target path.
  EXPECT_EQ(testing::FatalOf([&] { Render("debian-rules.tmpl", tmp / "plain/sub/rules", sampleContext()); }),
            "mkdir " + tmp / "plain" + ": not a directory");
  std::filesystem::create_directories(tmp / "dir/rules");
  // A directory standing where the output file belongs makes the open fail with "is a directory".
  EXPECT_EQ(testing::FatalOf([&] { Render("debian-rules.tmpl", tmp / "dir/rules", sampleContext()); }),
            "open " + tmp / "dir/rules" + ": is a directory");
}

TEST(PackagingRenderTest, ModesAndRewrite) {
  NoUmask mask;
  TempDir tmp;
  // Both missing parents are created with 0755 and the file with 0644; with the mask cleared these
  // are the bits actually asked for.
  Render("debian-source.format.tmpl", tmp / "x/y/format", sampleContext());
  EXPECT_EQ(ModeOf(tmp / "x"), 0755);
  EXPECT_EQ(ModeOf(tmp / "x/y"), 0755);
  EXPECT_EQ(ModeOf(tmp / "x/y/format"), 0644);
  EXPECT_EQ(testing::ReadFile(tmp / "x/y/format"), "3.0 (native)\n");
  // A rewrite replaces the whole content and keeps a changed mode.
  testing::WriteFile(tmp / "x/y/format", "old content that is longer\n", 0600);
  // The old content is longer than the new, so an exact match below shows the file is truncated
  // rather than overwritten in place, and the 0600 set before is kept.
  Render("debian-source.format.tmpl", tmp / "x/y/format", sampleContext());
  EXPECT_EQ(testing::ReadFile(tmp / "x/y/format"), "3.0 (native)\n");
  EXPECT_EQ(ModeOf(tmp / "x/y/format"), 0600);
}

// Permission bits of every regular file below dir, by relative path.
std::map<std::string, int> modesBelow(const std::string& dir) {
  std::map<std::string, int> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // Keys are paths relative to dir, so the map compares directly with the expected entries,
    // which are written relative to the packaging directory.
    if (e.is_regular_file()) out[std::filesystem::relative(e.path(), dir).string()] = ModeOf(e.path().string());
  }
  return out;
}

TEST(PackagingGeneratorsTest, NativeAndFlatpakWriteEveryFileWithItsMode) {
  NoUmask mask;
  TempDir tmp;
  config::AppConfig app = testing::PackagingCases()[0].app;  // "hello", GUI, x86_64 and aarch64, COPYING
  app.OutputDir = tmp / "out";
  testing::WriteBuildResults(app);
  Native(testing::PackagingTime(), app);
  // p ends in a slash, so a family name can be appended to it directly.
  const std::string p = tmp / "out/packaging/";
  // Every family but Debian stages the licence file as LICENSE; Debian
  // carries its text in copyright.
  std::map<std::string, int> want = {
      {"debian/control", 0644},       {"debian/changelog", 0644}, {"debian/rules", 0755},
      {"debian/install", 0755},       {"debian/source/format", 0644}, {"debian/copyright", 0644},
      {"debian/hello.desktop", 0644}, {"debian/hello-amd64", 0755}, {"debian/hello-arm64", 0755},
      {"debian/hello.png", 0644},     {"arch/PKGBUILD", 0644},
      {"debian/org.example.hello.metainfo.xml", 0644},
  };
  // install.files: Debian installs the tree, the others unpack an archive of it.
  for (const char* arch : {"amd64", "arm64"}) {
    // Debian stages each architecture's extra tree under its Debian name (amd64, arm64), while the
    // other families below name binaries and archives x86_64 and aarch64.
    for (const char* f : {"share/hello/greeting.txt", "share/hello/ui/main.ui", "share/hello/ui/sub/strings.txt",
                          "share/man/man1/hello.1"}) {
      want["debian/extra/" + std::string(arch) + "/usr/" + f] = 0644;
    }
  }
  for (const char* family : {"fedora", "opensuse", "arch"}) {
    // Fedora, openSUSE and Arch each receive the same eight staged files, merged here with the
    // specs and PKGBUILD listed separately.
    for (const auto& [f, mode] : std::map<std::string, int>{{"hello.desktop", 0644}, {"hello-x86_64", 0755},
                                                            {"hello-aarch64", 0755}, {"hello.png", 0644},
                                                            {"LICENSE", 0644}, {"org.example.hello.metainfo.xml", 0644},
                                                            {"hello-extra-x86_64.tar", 0644},
                                                            {"hello-extra-aarch64.tar", 0644}}) {
      want[std::string(family) + "/" + f] = mode;
    }
  }
  want["fedora/hello.spec"] = 0644;
  want["opensuse/hello.spec"] = 0644;
  EXPECT_EQ(modesBelow(p), want);
  // Every family directory, including the nested debian/source, is 0755; Native does not create
  // the flatpak directory.
  for (const char* dir : {"fedora", "opensuse", "debian", "debian/source", "arch"}) EXPECT_EQ(ModeOf(p + dir), 0755) << dir;
  EXPECT_EQ(ModeOf(p + "flatpak"), -1);

  // Flatpak adds only flatpak/ entries, so the second comparison shows the native files are left
  // as they were.
  Flatpak(testing::PackagingTime(), app);
  for (const auto& [f, mode] : std::map<std::string, int>{{"hello.json", 0644}, {"hello.desktop", 0644},
                                                          {"hello-x86_64", 0755}, {"hello-aarch64", 0755},
                                                          {"hello.png", 0644}, {"LICENSE", 0644},
                                                          {"org.example.hello.metainfo.xml", 0644},
                                                          {"hello-extra-x86_64.tar", 0644},
                                                          {"hello-extra-aarch64.tar", 0644}}) {
    want["flatpak/" + f] = mode;
  }
  EXPECT_EQ(modesBelow(p), want);
  // The build results are only read.
  EXPECT_EQ(modesBelow(tmp / "out/dist").size(), 12u);
  // Staged binaries and the licence are byte-for-byte copies of the build results, with COPYING
  // renamed to LICENSE.
  EXPECT_EQ(testing::ReadFile(p + "arch/hello-aarch64"), testing::ReadFile(tmp / "out/dist/aarch64/hello"));
  EXPECT_EQ(testing::ReadFile(p + "flatpak/LICENSE"), testing::ReadFile(tmp / "out/dist/x86_64/COPYING"));
  // Only the changelog shows the run's time.
  EXPECT_NE(testing::ReadFile(p + "debian/changelog").find(FormatDate(testing::PackagingTime())), std::string::npos);
}

TEST(PackagingGeneratorsTest, SpecsDifferInReleaseOnly) {
  // Case 0 has a GUI and a licence file, and case 1 has neither, so both branches of the spec
  // template are compared.
  for (size_t k : {0, 1}) {  // with and without a GUI and a licence file
    TempDir tmp;
    config::AppConfig app = testing::PackagingCases()[k].app;
    SCOPED_TRACE(app.Package.Name);
    app.OutputDir = tmp.path();
    testing::WriteBuildResults(app);
    Native(testing::PackagingTime(), app);
    const std::string spec = app.Package.Name + ".spec";
    std::string fedora = testing::ReadFile(tmp / "packaging/fedora/" + spec);
    std::string suse = testing::ReadFile(tmp / "packaging/opensuse/" + spec);
    const std::string from = "Release:        1%{?dist}\n";
    ASSERT_NE(fedora.find(from), std::string::npos);
    // Only Fedora's Release line carries %{?dist}; once it is rewritten to openSUSE's form, the
    // two specs must be identical.
    fedora.replace(fedora.find(from), from.size(), "Release:        1\n");
    EXPECT_EQ(fedora, suse);
    // The %license line appears exactly when a licence file is configured.
    EXPECT_EQ(suse.find("%license LICENSE\n") != std::string::npos, !app.Install.LicenseFile.empty());
  }
}

TEST(PackagingGeneratorsTest, PathsAreJoinedAndCleaned) {
  TempDir tmp;
  // A relative OutputDir resolves against tmp, so "" writes directly into tmp.
  testing::ScopedCwd cwd(tmp.path());
  config::AppConfig app = testing::PackagingCases()[1].app;  // "tool"
  // "./out/" has a leading "./" and a trailing slash, and both must be cleaned away when it is
  // joined with "packaging/flatpak/…".
  for (const char* out : {"", "./out/"}) {
    app.OutputDir = out;
    testing::WriteBuildResults(app);
    Flatpak(testing::PackagingTime(), app);
  }
  for (const char* out : {"", "out/"}) {
    SCOPED_TRACE(out);
    EXPECT_GE(ModeOf(tmp / (std::string(out) + "packaging/flatpak/tool.json")), 0);
    EXPECT_EQ(ModeOf(tmp / (std::string(out) + "packaging/flatpak/tool-x86_64")), 0755);
    EXPECT_EQ(ModeOf(tmp / (std::string(out) + "packaging/flatpak/tool-aarch64")), 0755);
  }
}

// An architecture whose name no PKGBUILD array can carry stops the native
// target before any file; Flatpak, which names no such array, is written.
TEST(PackagingGeneratorsTest, ArchitectureNoPKGBUILDCanNameStopsBeforeAnyFile) {
  TempDir tmp;
  config::AppConfig app = testing::PackagingCases()[1].app;
  app.OutputDir = tmp / "out";
  // The hyphen in "hurd-i386" is outside the letters, digits and "_" allowed in a PKGBUILD array
  // name; "amd64" passes.
  app.Architectures = {"amd64", "hurd-i386"};
  testing::WriteBuildResults(app);
  std::string err = testing::FatalOf([&] { Native(testing::PackagingTime(), app); });
  EXPECT_EQ(err, "architecture hurd-i386 cannot name a PKGBUILD array (letters, digits and \"_\" only)");
  // The check runs before anything is written, so not even the packaging directory exists.
  EXPECT_EQ(ModeOf(tmp / "out/packaging"), -1);
  Flatpak(testing::PackagingTime(), app);
  // Flatpak accepts the same name and stages a binary suffixed with it.
  EXPECT_GE(ModeOf(tmp / "out/packaging/flatpak/tool-hurd-i386"), 0);
}

// Everything is found first; then each family's copies are staged before its
// first file, and the run ends at the file that cannot be written.
TEST(PackagingGeneratorsTest, FailureStopsAtThatFile) {
  TempDir tmp;
  config::AppConfig app = testing::PackagingCases()[1].app;
  app.OutputDir = tmp / "out";
  testing::WriteBuildResults(app);
  // The directory placed at debian/control blocks the first Debian file from being written.
  std::filesystem::create_directories(tmp / "out/packaging/debian/control");
  std::string err = testing::FatalOf([&] { Native(testing::PackagingTime(), app); });
  EXPECT_EQ(err, "open " + tmp / "out/packaging/debian/control" + ": is a directory");
  // Fedora and openSUSE come before Debian, so their specs are already written; Debian's staged
  // binary exists because copies are staged before the family's first file, while changelog, which
  // follows control, is absent, and Arch is never reached.
  EXPECT_GE(ModeOf(tmp / "out/packaging/fedora/tool.spec"), 0);
  EXPECT_GE(ModeOf(tmp / "out/packaging/opensuse/tool.spec"), 0);
  EXPECT_GE(ModeOf(tmp / "out/packaging/debian/tool-amd64"), 0);
  EXPECT_EQ(ModeOf(tmp / "out/packaging/debian/changelog"), -1);
  EXPECT_EQ(ModeOf(tmp / "out/packaging/arch"), -1);
}

TEST(PackagingGeneratorsTest, InstallIsAlwaysAnExecutableDhExecScript) {
  NoUmask mask;
  // Case 0 is a GUI with a PNG icon, case 1 a command-line tool and case 2 a GUI with an SVG icon;
  // install is a dh-exec script in all three.
  for (size_t k : {0, 1, 2}) {  // GUI with a PNG, command-line tool, GUI with an SVG
    TempDir tmp;
    config::AppConfig app = testing::PackagingCases()[k].app;
    SCOPED_TRACE(app.Package.Name);
    app.OutputDir = tmp.path();
    testing::WriteBuildResults(app);
    const std::string dir = tmp / "packaging/debian/";
    Debian(testing::PackagingTime(), app);
    EXPECT_EQ(ModeOf(dir + "install"), 0755);
    EXPECT_EQ(ModeOf(dir + "rules"), 0755);
    const std::string install = testing::ReadFile(dir + "install");
    // Using rfind with position 0 tests for a prefix: the shebang followed by the mapping from the
    // per-architecture binary to Dest/Binary.
    EXPECT_EQ(install.rfind("#!/usr/bin/dh-exec\ndebian/" + app.Package.Name + "-${DEB_HOST_ARCH} => " +
                                app.Install.Dest + "/" + app.Install.Binary + "\n",
                            0),
              0u)
        << install;
    // dh-exec must be in Build-Depends because the install script's shebang runs it.
    EXPECT_NE(testing::ReadFile(dir + "control").find("\nBuild-Depends: debhelper-compat (= 13), dh-exec\n"),
              std::string::npos);
    // A rewrite over files whose bits were changed makes both executable again.
    ::chmod((dir + "install").c_str(), 0644);
    ::chmod((dir + "rules").c_str(), 0600);
    // The rerun restores 0755 on both files even though the earlier chmod calls dropped the
    // executable bits, and the content is unchanged.
    Debian(testing::PackagingTime(), app);
    EXPECT_EQ(ModeOf(dir + "install"), 0755);
    EXPECT_EQ(ModeOf(dir + "rules"), 0755);
    EXPECT_EQ(testing::ReadFile(dir + "install"), install);
  }
}

}  // namespace
}  // namespace tessaloom::packaging
