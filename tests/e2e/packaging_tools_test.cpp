// The generated packaging files fed to the real tools: dpkg-buildpackage and
// dpkg-deb for the Debian directory, rpmbuild and rpm for both specs, a JSON
// parser for the manifest and bash for the PKGBUILD and the manifest's build
// commands. Each tool test is skipped only when its tool is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "packaging/generators.h"
#include "support/packaging_cases.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tessaloom::packaging {
namespace {

using testing::PackagingCase;
using testing::RunProgram;
using testing::RunResult;
using testing::TempDir;

bool onPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

#define REQUIRE_TOOLS(...)                                                        \
  for (const char* tool : {__VA_ARGS__}) {                                        \
    if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";              \
  }

// The three golden configurations plus one whose file names and package name
// need shell quoting and JSON escaping (not buildable by dpkg or rpm, whose
// file lists split on blanks).
std::vector<PackagingCase> roundTripCases() {
  auto cases = testing::PackagingCases();
  config::AppConfig names = cases[2].app;
  names.Package.Name = "it's \"odd\"";
  names.Package.Summary = "two\nlines with a tab\there and \\n";
  names.Install.Binary = "run \"it\" $now";
  names.Install.Dest = "/opt/my apps";
  names.Install.Icon = "icons/a b's.png";
  names.Architectures = {"amd64", "weird'arch"};
  cases.push_back({"names", names});
  return cases;
}

// Writes both targets for the case under dir/out; returns the packaging dir.
std::string generate(config::AppConfig app, const TempDir& dir) {
  app.OutputDir = dir / "out";
  Native(testing::PackagingTime(), app);
  Flatpak(testing::PackagingTime(), app);
  return dir / "out/packaging";
}

// The files the packaging files install: the executable, the desktop entry,
// the icon, and the licence the Fedora spec names.
void stageInputs(const std::string& dir, const config::AppConfig& app) {
  testing::WriteFile(dir + "/" + app.Install.Binary, "#!/bin/sh\necho hello\n", 0755);
  testing::WriteFile(dir + "/LICENSE", "MIT\n");
  if (app.Package.GUI) {
    testing::WriteFile(dir + "/" + app.Package.Name + ".desktop", "[Desktop Entry]\nName=x\n");
    testing::WriteFile(dir + "/" + app.Install.Icon, "not really a png\n");
  }
}

RunResult run(const std::string& cwd, const std::string& program, const std::vector<std::string>& args) {
  testing::RunOptions opts;
  opts.cwd = cwd;
  return RunProgram(program, args, opts);
}

// The pieces of s that each end with sep.
std::vector<std::string> split(const std::string& s, const std::string& sep = std::string(1, '\0')) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t z; (z = s.find(sep, start)) != std::string::npos; start = z + sep.size()) {
    out.push_back(s.substr(start, z - start));
  }
  return out;
}

TEST(PackagingToolsTest, DpkgBuildpackageBuildsSourceAndBinaryPackages) {
  REQUIRE_TOOLS("dpkg-buildpackage", "dpkg-deb", "dh", "dh-exec", "fakeroot");
  const std::map<std::string, std::string> wantDescription = {
      {"gui", " A small program that says hello.\n"},
      {"cli", " Does one thing well.\n"},
      {"awkward", " First line with $HOME and 50%.\n .\n Second paragraph: \"quoted\", it's `here`.\n"
                  " Third line \\ %{buildroot}.\n"},
  };
  for (const auto& c : testing::PackagingCases()) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string packaging = generate(c.app, tmp);
    std::string src = tmp / ("build/" + c.app.Package.Name);
    ASSERT_EQ(run(tmp.path(), "mkdir", {"-p", src}).status, 0);
    ASSERT_EQ(run(tmp.path(), "cp", {"-a", packaging + "/debian", src + "/debian"}).status, 0);
    stageInputs(src, c.app);
    RunResult built = run(src, "dpkg-buildpackage", {"-us", "-uc"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::string base = tmp / ("build/" + c.app.Package.Name + "_" + c.app.Package.Version);
    EXPECT_EQ(testing::ModeOf(base + ".dsc") >= 0, true) << "no source package";
    std::string arch = run(tmp.path(), "dpkg", {"--print-architecture"}).out;
    arch.erase(arch.find_last_not_of('\n') + 1);
    std::string deb = base + "_" + arch + ".deb";
    RunResult contents = run(tmp.path(), "dpkg-deb", {"-c", deb});
    ASSERT_EQ(contents.status, 0) << contents.err;
    std::vector<std::string> want = {"." + c.app.Install.Dest + "/" + c.app.Install.Binary};
    if (c.app.Package.GUI) {
      want.push_back("./usr/share/applications/" + c.app.Package.Name + ".desktop");
      want.push_back("./usr/share/icons/hicolor/128x128/apps/" + c.app.Package.Name + ".png");
    }
    for (const auto& path : want) {
      EXPECT_NE(contents.out.find(" " + path + "\n"), std::string::npos) << path << " not in\n" << contents.out;
    }
    // The native version carries no Debian revision, and a multi-line
    // description comes through dpkg-gencontrol line by line.
    RunResult fields = run(tmp.path(), "dpkg-deb", {"-f", deb, "Version", "Maintainer", "Description"});
    EXPECT_EQ(fields.out, "Version: " + c.app.Package.Version + "\nMaintainer: " + c.app.Maintainer.Name +
                              " <" + c.app.Maintainer.Email + ">\nDescription: " + c.app.Package.Summary +
                              "\n" + wantDescription.at(c.name));
  }
}

TEST(PackagingToolsTest, RpmbuildBuildsBothSpecs) {
  REQUIRE_TOOLS("rpmbuild", "rpm");
  for (const auto& c : testing::PackagingCases()) {
    for (const std::string target : {"fedora", "opensuse"}) {
      SCOPED_TRACE(c.name + " " + target);
      TempDir tmp;
      std::string packaging = generate(c.app, tmp);
      std::string build = tmp / "build";
      stageInputs(build, c.app);
      RunResult r = run(tmp.path(), "rpmbuild",
                        {"-bb", "--nodeps", "--define", "_topdir " + tmp / "top", "--define",
                         "_builddir " + build, packaging + "/" + target + "/" + c.app.Package.Name + ".spec"});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      RunResult found = run(tmp.path(), "find", {tmp / "top/RPMS", "-name", "*.rpm"});
      std::string rpm = found.out.substr(0, found.out.find('\n'));
      ASSERT_FALSE(rpm.empty()) << "no package built";
      RunResult q = run(tmp.path(), "rpm", {"-qp", "--queryformat",
                                            "%{NAME}|@|%{VERSION}|@|%{SUMMARY}|@|%{LICENSE}|@|%{URL}|@|%{DESCRIPTION}|@|", rpm});
      ASSERT_EQ(q.status, 0) << q.err;
      std::vector<std::string> want = {c.app.Package.Name,    c.app.Package.Version, c.app.Package.Summary,
                                       c.app.Package.License, c.app.Package.Homepage, c.app.Package.Description};
      EXPECT_EQ(split(q.out, "|@|"), want);
      RunResult files = run(tmp.path(), "rpm", {"-qlp", rpm});
      std::string list = files.out;
      EXPECT_NE(list.find(c.app.Install.Dest + "/" + c.app.Install.Binary + "\n"), std::string::npos) << list;
      if (c.app.Package.GUI) {
        EXPECT_NE(list.find("/usr/share/icons/hicolor/128x128/apps/" + c.app.Package.Name + ".png\n"),
                  std::string::npos) << list;
      }
    }
  }
}

// A description whose lines rpm would read as sections, conditionals, an
// include, a comment and shell or Lua expansions if they were not made text.
constexpr const char* kHostileDescription =
    "Hi\n%post\ntouch pwned\n%prep\ntouch pwned\n%%post\n%include /etc/passwd\n  %if 0\n# kept\n"
    "%(touch pwned)\n%{lua: os.execute('touch pwned')}\n%description\n%files\n/etc/passwd\n%Changelog";

TEST(PackagingToolsTest, RpmbuildKeepsAHostileDescriptionAsText) {
  REQUIRE_TOOLS("rpmbuild", "rpm");
  config::AppConfig app = testing::PackagingCases()[1].app;  // "tool", no desktop files
  app.Package.Description = kHostileDescription;
  const std::string mark = "\u200b";
  const std::string want = "Hi\n" + mark + "%post\ntouch pwned\n" + mark + "%prep\ntouch pwned\n" + mark +
                           "%%post\n" + mark + "%include /etc/passwd\n  " + mark + "%if 0\n" + mark + "# kept\n" +
                           mark + "%(touch pwned)\n" + mark + "%{lua: os.execute('touch pwned')}\n" + mark +
                           "%description\n" + mark + "%files\n/etc/passwd\n" + mark + "%Changelog";
  for (const std::string target : {"fedora", "opensuse"}) {
    SCOPED_TRACE(target);
    TempDir tmp;
    std::string packaging = generate(app, tmp);
    std::string build = tmp / "build";
    stageInputs(build, app);
    RunResult r = run(tmp.path(), "rpmbuild",
                      {"-bb", "--nodeps", "--define", "_topdir " + tmp / "top", "--define", "_builddir " + build,
                       packaging + "/" + target + "/tool.spec"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string rpm = run(tmp.path(), "find", {tmp / "top/RPMS", "-name", "*.rpm"}).out;
    rpm = rpm.substr(0, rpm.find('\n'));
    ASSERT_FALSE(rpm.empty()) << "no package built";
    RunResult scripts = run(tmp.path(), "rpm", {"-qp", "--scripts", rpm});
    EXPECT_EQ(scripts.status, 0) << scripts.err;
    EXPECT_EQ(scripts.out, "");
    RunResult description = run(tmp.path(), "rpm", {"-qp", "--queryformat", "%{DESCRIPTION}", rpm});
    EXPECT_EQ(description.out, want);
    RunResult info = run(tmp.path(), "rpm", {"-qip", rpm});
    EXPECT_NE(info.out.find("\n" + mark + "%include /etc/passwd\n"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("root:"), std::string::npos) << info.out;
    RunResult files = run(tmp.path(), "rpm", {"-qlp", rpm});
    EXPECT_NE(files.out.find(app.Install.Dest + "/" + app.Install.Binary + "\n"), std::string::npos) << files.out;
    EXPECT_EQ(files.out.find("/etc/passwd"), std::string::npos) << files.out;
    EXPECT_EQ(run(tmp.path(), "find", {tmp.path(), "-name", "pwned"}).out, "");
  }
}

TEST(PackagingToolsTest, DpkgKeepsAHostileDescriptionInItsField) {
  REQUIRE_TOOLS("dpkg-buildpackage", "dpkg-deb", "dh", "fakeroot");
  config::AppConfig app = testing::PackagingCases()[1].app;
  app.Package.Description = "\nPre-Depends: evil-pkg\n\nSource: x\n%post\n \t";
  TempDir tmp;
  std::string packaging = generate(app, tmp);
  std::string src = tmp / "build/tool";
  ASSERT_EQ(run(tmp.path(), "mkdir", {"-p", src}).status, 0);
  ASSERT_EQ(run(tmp.path(), "cp", {"-a", packaging + "/debian", src + "/debian"}).status, 0);
  stageInputs(src, app);
  RunResult built = run(src, "dpkg-buildpackage", {"-us", "-uc"});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  std::string arch = run(tmp.path(), "dpkg", {"--print-architecture"}).out;
  arch.erase(arch.find_last_not_of('\n') + 1);
  std::string deb = tmp / ("build/tool_0.9.0_" + arch + ".deb");
  RunResult fields = run(tmp.path(), "dpkg-deb", {"-f", deb, "Description", "Pre-Depends", "Source"});
  // dpkg drops the final empty line.
  EXPECT_EQ(fields.out, "Description: A command-line tool\n .\n Pre-Depends: evil-pkg\n .\n Source: x\n %post\n");
}

// Runs each command through bash with install replaced by a printer; gives
// the arguments each call received, NUL-separated.
std::string installArgs(const std::string& cwd, const std::string& script) {
  RunResult r = run(cwd, "bash", {"-c", "install() { printf '%s\\0' \"$@\"; printf '\\n'; }\n" + script});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string nul(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) s += i + '\0';
  return s;
}

TEST(PackagingToolsTest, ManifestParsesAndGivesBackEveryValue) {
  REQUIRE_TOOLS("bash");
  for (const auto& c : roundTripCases()) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string packaging = generate(c.app, tmp);
    auto j = nlohmann::json::parse(testing::ReadFile(packaging + "/flatpak/" + c.app.Package.Name + ".json"));
    const auto& a = c.app;
    EXPECT_EQ(j["app-id"], "org.example." + a.Package.Name);
    EXPECT_EQ(j["command"], a.Install.Binary);
    ASSERT_EQ(j["modules"].size(), 1u);
    const auto& m = j["modules"][0];
    EXPECT_EQ(m["name"], a.Package.Name);
    EXPECT_EQ(m["sources"][0]["path"], a.Install.Binary);
    std::string script;
    for (const auto& cmd : m["build-commands"]) script += cmd.get<std::string>() + "\n";
    std::string want = nul({"-Dm755", a.Install.Binary, "/app/bin/" + a.Install.Binary}) + "\n";
    if (a.Package.GUI) {
      want += nul({"-Dm644", a.Package.Name + ".desktop", "/app/share/applications/" + a.Package.Name + ".desktop"}) + "\n";
      want += nul({"-Dm644", a.Install.Icon, "/app/share/icons/hicolor/128x128/apps/" + a.Package.Name + ".png"}) + "\n";
    }
    EXPECT_EQ(installArgs(tmp.path(), script), want);
  }
}

TEST(PackagingToolsTest, PKGBUILDGivesBackEveryValue) {
  REQUIRE_TOOLS("bash");
  for (const auto& c : roundTripCases()) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string pkgbuild = generate(c.app, tmp) + "/arch/PKGBUILD";
    const auto& a = c.app;
    RunResult vars = run(tmp.path(), "bash",
                         {"-c", "source \"$1\"; printf '%s\\0' \"$pkgname\" \"$pkgver\" \"$pkgrel\" \"$pkgdesc\" "
                                "\"$url\" \"${license[@]}\" \"${#depends[@]}\" \"${arch[@]}\"",
                          "bash", pkgbuild});
    ASSERT_EQ(vars.status, 0) << vars.err;
    std::vector<std::string> want = {a.Package.Name, a.Package.Version, "1", a.Package.Summary, a.Package.Homepage,
                                     c.name == "cli" ? "GPL3" : c.name == "gui" ? "MIT" : "custom", "0"};
    for (const auto& arch : a.Architectures) want.push_back(arch == "amd64" ? "x86_64" : arch == "arm64" ? "aarch64" : arch);
    EXPECT_EQ(split(vars.out), want);
    std::string expect = nul({"-Dm755", a.Install.Binary, "/PKG" + a.Install.Dest + "/" + a.Install.Binary}) + "\n";
    if (a.Package.GUI) {
      expect += nul({"-Dm644", a.Package.Name + ".desktop", "/PKG/usr/share/applications/" + a.Package.Name + ".desktop"}) + "\n";
      expect += nul({"-Dm644", a.Install.Icon, "/PKG/usr/share/icons/hicolor/128x128/apps/" + a.Package.Name + ".png"}) + "\n";
    }
    EXPECT_EQ(installArgs(tmp.path(), "source '" + pkgbuild + "'; pkgdir=/PKG; package"), expect);
  }
}

}  // namespace
}  // namespace tessaloom::packaging
