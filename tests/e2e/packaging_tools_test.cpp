// The generated packaging directories built by each family's own tool,
// exactly as README.md's "Building the packages" tells users to, on a copy of
// the output directory with nothing placed by hand: dpkg-buildpackage and
// lintian, rpmbuild and rpmlint for both specs, makepkg as an ordinary user,
// flatpak-builder over a throw-away runtime, desktop-file-validate; then
// what each built package holds. Values the tools cannot carry (blanks in
// file names) are read back by a JSON parser and bash instead. Each tool test
// is skipped only when its tool is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "packaging/encode.h"
#include "packaging/generators.h"
#include "support/packaging_cases.h"
#include "support/packaging_inputs.h"
#include "support/packaging_tools.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tessaloom::packaging {
namespace {

using testing::DebianHostArch;
using testing::FlatpakTestEnv;
using testing::PackagingCase;
using testing::ReadmeCommand;
using testing::RunAsUser;
using testing::RunBlock;
using testing::RunIn;
using testing::RunProgram;
using testing::RunResult;
using testing::SandboxWorks;
using testing::TempDir;
using testing::Trimmed;

// Whether the case builds on this machine: its architectures name the host's.
bool buildsHere(const config::AppConfig& app) {
  // Debian names a few architectures differently from the other families, so the host's name is
  // also tried in its other form: "amd64" gives "x86_64" and "arm64" gives "aarch64". Any other
  // name is used as it is. For example, on an arm64 host a case listing either "arm64" or
  // "aarch64" builds here.
  const std::string host = DebianHostArch();
  const std::string other = host == "amd64" ? "x86_64" : host == "arm64" ? "aarch64" : host;
  for (const auto& a : app.Architectures) {
    if (a == host || a == other) return true;
  }
  return false;
}

// Generates both targets for app under tmp/out from build results holding a
// real executable, and copies the output to tmp/copy/output: the tools only
// ever see the copy. Gives tmp/copy.
std::string generateAndCopy(config::AppConfig app, const TempDir& tmp) {
  // Each case writes into its own temporary directory, so no two cases or runs share generated
  // files.
  app.OutputDir = tmp / "out";
  testing::BuildResultFiles files;
  // The packaged executable is a copy of /bin/true, so the binary the tools package and the
  // Flatpak test checks for mode 0755 is a real program.
  files.executable = testing::ReadFile("/bin/true");
  files.license = "Copyright the authors.\n\nPermission is granted to use this.\n";
  testing::WriteBuildResults(app, files);
  Native(testing::PackagingTime(), app);
  Flatpak(testing::PackagingTime(), app);
  EXPECT_EQ(RunIn(tmp.path(), "mkdir", {"-p", tmp / "copy"}).status, 0);
  // cp -a keeps file modes, so executable scripts and the binary keep their bits in the copy the
  // tools build from.
  EXPECT_EQ(RunIn(tmp.path(), "cp", {"-a", tmp / "out", tmp / "copy/output"}).status, 0);
  return tmp / "copy";
}

std::string appIDOf(const config::AppConfig& a) {
  return a.Flatpak.AppID.empty() ? "org.example." + a.Package.Name : a.Flatpak.AppID;
}

// The paths the package must hold (relative, without a leading "/"), as
// every family but Flatpak installs them. A manual page may be compressed:
// its path ends in "*".
std::vector<std::string> installedPaths(const config::AppConfig& a, const std::string& iconDir) {
  // Dest must begin with "/": substr(1) drops it, so Dest "/usr/bin" and Binary "tool" give
  // "usr/bin/tool".
  std::vector<std::string> want = {a.Install.Dest.substr(1) + "/" + a.Install.Binary};
  if (a.Package.GUI) {
    // The size test keeps substr in range. A name of exactly ".svg" is not counted as SVG.
    const bool svg = a.Install.Icon.size() > 4 && a.Install.Icon.substr(a.Install.Icon.size() - 4) == ".svg";
    want.push_back("usr/share/applications/" + a.Package.Name + ".desktop");
    // An SVG icon goes under "scalable" with a .svg name. Any other icon goes under iconDir as a
    // .png.
    want.push_back("usr/share/icons/hicolor/" + std::string(svg ? "scalable" : iconDir) + "/apps/" +
                   a.Package.Name + (svg ? ".svg" : ".png"));
    want.push_back("usr/share/metainfo/" + appIDOf(a) + ".metainfo.xml");
  }
  // testing::WriteBuildResults makes a source without a "." a directory.
  for (const config::InstallFile& f : a.Install.Files) {
    const bool dir = f.Source.find('.') == std::string::npos;
    const bool man = f.Dest.rfind("/usr/share/man/", 0) == 0;
    // A directory source is checked through the one file written inside it. A manual page gets a
    // trailing "*", so "/usr/share/man/man1/tool.1" becomes "usr/share/man/man1/tool.1*" and also
    // matches a compressed "tool.1.gz".
    want.push_back(f.Dest.substr(1) + (dir ? "/sub/strings.txt" : man ? "*" : ""));
  }
  return want;
}

void expectHolds(const std::string& listing, const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    // A path ending in "*" is matched as a line prefix. Any other path must match a whole line, so
    // "usr/bin/tool" does not pass on a listing holding only "usr/bin/tool2".
    const bool prefix = !p.empty() && p.back() == '*';
    const std::string want = prefix ? "\n" + p.substr(0, p.size() - 1) : "\n" + p + "\n";
    // The listing gets a leading newline so that its first line can match the "\n"-prefixed
    // pattern too.
    EXPECT_NE(("\n" + listing).find(want), std::string::npos) << p << " not in\n" << listing;
  }
}

// Every dependency the configuration declares for a family is among those
// the package lists.
void expectDepends(const std::string& listed, const std::vector<std::string>& declared) {
  // This is a plain substring test, so a declared "libc6" passes inside "libc6 (>= 2.34)" in the
  // package's Depends field.
  for (const auto& d : declared) EXPECT_NE(listed.find(d), std::string::npos) << d << " not in\n" << listed;
}

TEST(PackagingToolsTest, DebianDirectoryBuildsWithDpkgAndPassesLintian) {
  REQUIRE_TOOLS("dpkg-buildpackage", "dpkg-deb", "dh", "dh-exec", "fakeroot", "lintian");
  // The command comes from the README's Debian section, so the test runs exactly what users are
  // told to run.
  const std::string command = ReadmeCommand("Debian");
  for (const auto& c : testing::PackagingCases()) {
    if (!buildsHere(c.app)) continue;
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string copy = generateAndCopy(c.app, tmp);
    // The README's command block runs from the copy, and its status and output decide whether the
    // build passed.
    RunResult built = RunBlock(copy, command);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    // dpkg names the package name_version_arch.deb in the output directory, for example
    // "tool_0.9.0_amd64.deb".
    const std::string deb = copy + "/output/" + c.app.Package.Name + "_" + c.app.Package.Version + "_" +
                            DebianHostArch() + ".deb";
    RunResult contents = RunIn(copy, "dpkg-deb", {"-c", deb});
    ASSERT_EQ(contents.status, 0) << contents.err;
    std::string listing;
    // "drwxr-xr-x root/root 0 2026-01-01 04:30 ./usr/" -> "usr/"
    std::stringstream lines(contents.out);
    // Everything up to and including " ./" is cut from each dpkg-deb line, which leaves the same
    // relative form installedPaths gives.
    for (std::string line; std::getline(lines, line);) listing += line.substr(line.find(" ./") + 3) + "\n";
    // PNG icons are expected under "48x48" for every native family.
    std::vector<std::string> want = installedPaths(c.app, "48x48");
    want.push_back("usr/share/doc/" + c.app.Package.Name + "/copyright");
    expectHolds(listing, want);
    expectDepends(RunIn(copy, "dpkg-deb", {"-f", deb, "Depends"}).out, c.app.Package.Depends.Debian);
    RunResult fields = RunIn(copy, "dpkg-deb", {"-f", deb, "Version", "Homepage"});
    // Both fields are asked for in one call, and their lines are compared exactly and in this
    // order.
    EXPECT_EQ(fields.out, "Version: " + c.app.Package.Version + "\nHomepage: " + c.app.Package.Homepage + "\n");
    // The copyright file names the licence and carries the configured text.
    RunResult text = RunIn(copy, "bash", {"-c", "dpkg-deb --fsys-tarfile \"$1\" | tar -xOf - ./usr/share/doc/$2/copyright",
                                        "bash", deb, c.app.Package.Name});
    EXPECT_NE(text.out.find("\nLicense: " + c.app.Package.License + "\n"), std::string::npos) << text.out;
    if (!c.app.Install.LicenseFile.empty()) {
      EXPECT_NE(text.out.find("\n Copyright the authors.\n .\n Permission is granted to use this.\n"),
                std::string::npos) << text.out;
    }
  }
}

TEST(PackagingToolsTest, SpecsBuildWithRpmbuildAndPassRpmlint) {
  REQUIRE_TOOLS("rpmbuild", "rpm", "rpmlint");
  const std::string fedoraCommand = ReadmeCommand("Fedora");
  for (const auto& c : testing::PackagingCases()) {
    if (!buildsHere(c.app)) continue;
    // Each spec is built in a fresh temporary directory, so the second build cannot reuse the
    // first one's rpmbuild tree.
    for (const std::string family : {"fedora", "opensuse"}) {
      SCOPED_TRACE(c.name + " " + family);
      TempDir tmp;
      const std::string copy = generateAndCopy(c.app, tmp);
      std::string command = fedoraCommand;
      // "packaging/fedora" is 16 characters. Replacing it turns the README's Fedora command into
      // the command for the openSUSE spec.
      command.replace(command.find("packaging/fedora"), 16, "packaging/" + family);
      RunResult built = RunBlock(copy, command);
      ASSERT_EQ(built.status, 0) << built.out << built.err;
      const std::string dir = copy + "/output/packaging/" + family;
      // Trimmed drops the trailing newline of find's output. The next two assertions require
      // exactly one package to have been built.
      std::string rpm = Trimmed(RunIn(dir, "find", {"rpmbuild/RPMS", "-name", "*.rpm"}).out);
      ASSERT_FALSE(rpm.empty()) << "no package built";
      ASSERT_EQ(rpm.find('\n'), std::string::npos) << rpm;
      // The fields are joined with "|" into one line, so a field that rpm changed or lost shows as
      // a mismatch of the whole string.
      RunResult q = RunIn(dir, "rpm", {"-qp", "--queryformat", "%{NAME}|%{VERSION}|%{SUMMARY}|%{LICENSE}|%{URL}|%{DESCRIPTION}", rpm});
      ASSERT_EQ(q.status, 0) << q.err;
      const auto& p = c.app.Package;
      // The description is expected wrapped at 79 columns by wrapLines, the wrapping the generator
      // is checked against.
      EXPECT_EQ(q.out, p.Name + "|" + p.Version + "|" + p.Summary + "|" + p.License + "|" + p.Homepage + "|" + wrapLines(p.Description, 79));
      expectDepends(RunIn(dir, "rpm", {"-qp", "--requires", rpm}).out, c.app.Package.Depends.RPM);
      RunResult changelog = RunIn(dir, "rpm", {"-qp", "--changelog", rpm});
      // The changelog entry is built from the maintainer's name and address and from the version
      // with release 1, so it only matches if the fixed packaging time was used.
      EXPECT_EQ(changelog.out, "* Thu Jan 01 2026 " + c.app.Maintainer.Name + " <" + c.app.Maintainer.Email + "> - " +
                                   p.Version + "-1\n- Automated build for version " + p.Version + "\n\n");
      std::string listing;
      std::stringstream lines(RunIn(dir, "rpm", {"-qlp", rpm}).out);
      // rpm lists absolute paths. Dropping the first character gives the relative form
      // installedPaths uses.
      for (std::string line; std::getline(lines, line);) listing += line.substr(1) + "\n";
      std::vector<std::string> want = installedPaths(c.app, "48x48");
      // "/LICENSE" is pushed as a placeholder and rewritten below to the versioned licence
      // directory rpm uses, for example "usr/share/licenses/tool-0.9.0/LICENSE".
      if (!c.app.Install.LicenseFile.empty()) want.push_back("/LICENSE");
      for (auto& w : want) {
        if (w == "/LICENSE") w = "usr/share/licenses/" + p.Name + "-" + p.Version + "/LICENSE";
      }
      expectHolds(listing, want);
      if (c.app.Install.LicenseFile.empty()) {
        // Without a configured licence file, no path in the package may contain "licenses".
        EXPECT_EQ(listing.find("licenses"), std::string::npos) << listing;
      }
    }
  }
}

TEST(PackagingToolsTest, PKGBUILDBuildsWithMakepkg) {
  REQUIRE_TOOLS("makepkg", "fakeroot", "bsdtar");
  // makepkg refuses to run as root, so when the test itself runs as root, setpriv is also
  // required.
  if (::geteuid() == 0) REQUIRE_TOOLS("setpriv");
  const std::string command = ReadmeCommand("Arch Linux");
  for (const auto& c : testing::PackagingCases()) {
    if (!buildsHere(c.app)) continue;
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string copy = generateAndCopy(c.app, tmp);
    RunResult built = RunAsUser(tmp.path(), copy, command);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const std::string dir = copy + "/output/packaging/arch";
    // The glob finds the package whatever compression suffix makepkg gave it.
    std::string pkg = Trimmed(RunIn(dir, "bash", {"-c", "ls *.pkg.tar.*"}).out);
    ASSERT_FALSE(pkg.empty());
    // bsdtar lists the archive's paths without a leading "/", the same form installedPaths gives.
    std::string listing = RunIn(dir, "bsdtar", {"-tf", pkg}).out;
    std::vector<std::string> want = installedPaths(c.app, "48x48");
    // Arch keeps the licence under the bare package name, with no version.
    if (!c.app.Install.LicenseFile.empty()) want.push_back("usr/share/licenses/" + c.app.Package.Name + "/LICENSE");
    expectHolds(listing, want);
    // The licence is the SPDX expression, whole.
    RunResult info = RunIn(dir, "bsdtar", {"-xOf", pkg, ".PKGINFO"});
    // For example, a licence of "MIT OR Apache-2.0" must appear as one line of .PKGINFO, not split
    // into separate licences.
    EXPECT_NE(info.out.find("\nlicense = " + c.app.Package.License + "\n"), std::string::npos) << info.out;
    for (const auto& d : c.app.Package.Depends.Arch) {
      // Each dependency must be a .PKGINFO line of its own.
      EXPECT_NE(info.out.find("\ndepend = " + d + "\n"), std::string::npos) << info.out;
    }
  }
}

TEST(PackagingToolsTest, ManifestBuildsWithFlatpakBuilder) {
  REQUIRE_TOOLS("flatpak", "flatpak-builder", "bwrap", "desktop-file-validate");
  // The Flatpak test is skipped when bubblewrap cannot make a sandbox on this machine.
  if (!SandboxWorks()) GTEST_SKIP() << "bubblewrap cannot make a sandbox on this machine";
  const std::string command = ReadmeCommand("Flatpak");
  for (const auto& c : testing::PackagingCases()) {
    if (!buildsHere(c.app)) continue;
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string copy = generateAndCopy(c.app, tmp);
    RunResult built = RunBlock(copy, command, FlatpakTestEnv());
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const std::string build = copy + "/output/packaging/flatpak/build-dir";
    const std::string appID = appIDOf(c.app);
    EXPECT_EQ(testing::ModeOf(build + "/files/bin/" + c.app.Install.Binary), 0755);
    const std::string metadata = testing::ReadFile(build + "/metadata");
    EXPECT_NE(metadata.find("\nname=" + appID + "\n"), std::string::npos) << metadata;
    for (const auto& arg : c.app.Flatpak.FinishArgs) {
      if (arg.rfind("--socket=", 0) == 0) {
        // "--socket=" is 9 characters, so "--socket=x11" is looked for as "x11;" in the metadata's
        // semicolon-separated socket list.
        EXPECT_NE(metadata.find(arg.substr(9) + ";"), std::string::npos) << metadata;
      }
      if (arg.rfind("--env=", 0) == 0) {
        // "--env=" is 6 characters, so "--env=FOO=bar" must appear as the whole line "FOO=bar" in
        // the metadata.
        EXPECT_NE(metadata.find("\n" + arg.substr(6) + "\n"), std::string::npos) << metadata;
      }
    }
    if (!c.app.Install.LicenseFile.empty()) {
      EXPECT_EQ(testing::ModeOf(build + "/files/share/licenses/" + appID + "/LICENSE"), 0644);
    }
    // Command-line cases export no desktop entry or icon, so their check ends here.
    if (!c.app.Package.GUI) continue;
    // Both exported under the app-id, the entry still valid.
    const std::string desktop = build + "/export/share/applications/" + appID + ".desktop";
    RunResult valid = RunIn(copy, "desktop-file-validate", {desktop});
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    // The exported entry's Icon key must name the app-id, not the package name.
    EXPECT_NE(testing::ReadFile(desktop).find("\nIcon=" + appID + "\n"), std::string::npos);
    const bool svg = c.app.Install.Icon.substr(c.app.Install.Icon.size() - 4) == ".svg";
    // The test asks only for a mode of zero or more, which it takes as a sign that the exported
    // icon file exists.
    EXPECT_GE(testing::ModeOf(build + "/export/share/icons/hicolor/" + (svg ? "scalable" : "48x48") + "/apps/" + appID +
                              (svg ? ".svg" : ".png")),
              0);
  }
}

TEST(PackagingToolsTest, EveryDesktopEntryAndMetainfoIsValid) {
  REQUIRE_TOOLS("desktop-file-validate", "appstreamcli");
  for (const auto& c : testing::PackagingCases()) {
    if (!c.app.Package.GUI) continue;
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string copy = generateAndCopy(c.app, tmp);
    // Every family directory holds its own copy of the desktop entry and the metainfo file, and
    // each copy is validated separately.
    for (const std::string family : {"debian", "fedora", "opensuse", "arch", "flatpak"}) {
      const std::string entry = copy + "/output/packaging/" + family + "/" + c.app.Package.Name + ".desktop";
      RunResult valid = RunIn(copy, "desktop-file-validate", {entry});
      EXPECT_EQ(valid.status, 0) << family << ": " << valid.out << valid.err;
      // Hints (two main categories) are advice; errors and warnings are not.
      EXPECT_EQ(valid.out.find("error:"), std::string::npos) << family << ": " << valid.out;
      EXPECT_EQ(valid.out.find("warning:"), std::string::npos) << family << ": " << valid.out;
      // The AppStream metadata: no error and no warning (infos such as a
      // missing content rating are the app's to add).
      const std::string metainfo = copy + "/output/packaging/" + family + "/" + appIDOf(c.app) + ".metainfo.xml";
      RunResult meta = RunIn(copy, "appstreamcli", {"validate", "--no-net", "--no-color", metainfo});
      EXPECT_EQ(meta.status, 0) << family << ": " << meta.out << meta.err;
      // The output gets a leading newline so that an "E: " or "W: " on the first line is found as
      // well.
      EXPECT_EQ(("\n" + meta.out).find("\nE: "), std::string::npos) << family << ": " << meta.out;
      EXPECT_EQ(("\n" + meta.out).find("\nW: "), std::string::npos) << family << ": " << meta.out;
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
  // The test works on a copy of the case's configuration, so changing the description does not
  // touch other tests.
  config::AppConfig app = testing::PackagingCases()[1].app;  // "tool", no desktop files
  if (!buildsHere(app)) GTEST_SKIP() << "the case names no architecture of this machine";
  app.Package.Description = kHostileDescription;
  // Lines that rpm would otherwise read as directives are expected to come back with this mark in
  // front.
  const std::string mark = "\u200b";
  // Every line whose first non-blank character is "%" or "#" gets the mark, and the mark goes
  // after its leading blanks, as in "  " + mark + "%if 0". Plain lines such as "touch pwned" and
  // "/etc/passwd" come back unchanged.
  const std::string want = "Hi\n" + mark + "%post\ntouch pwned\n" + mark + "%prep\ntouch pwned\n" + mark +
                           "%%post\n" + mark + "%include /etc/passwd\n  " + mark + "%if 0\n" + mark + "# kept\n" +
                           mark + "%(touch pwned)\n" + mark + "%{lua: os.execute('touch pwned')}\n" + mark +
                           "%description\n" + mark + "%files\n/etc/passwd\n" + mark + "%Changelog";
  for (const std::string target : {"fedora", "opensuse"}) {
    SCOPED_TRACE(target);
    TempDir tmp;
    const std::string dir = generateAndCopy(app, tmp) + "/output/packaging/" + target;
    // _sourcedir and _topdir point into the family directory, so rpmbuild reads and writes nothing
    // outside the temporary tree.
    RunResult r = RunIn(dir, "rpmbuild", {"-bb", "--nodeps", "--define", "_sourcedir " + dir, "--define",
                                        "_topdir " + dir + "/rpmbuild", "tool.spec"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string rpm = Trimmed(RunIn(dir, "find", {dir + "/rpmbuild/RPMS", "-name", "*.rpm"}).out);
    ASSERT_FALSE(rpm.empty()) << "no package built";
    RunResult scripts = RunIn(dir, "rpm", {"-qp", "--scripts", rpm});
    EXPECT_EQ(scripts.status, 0) << scripts.err;
    // Empty script output means no "%post" or "%prep" line became a section of the spec.
    EXPECT_EQ(scripts.out, "");
    RunResult description = RunIn(dir, "rpm", {"-qp", "--queryformat", "%{DESCRIPTION}", rpm});
    EXPECT_EQ(description.out, want);
    RunResult info = RunIn(dir, "rpm", {"-qip", rpm});
    EXPECT_NE(info.out.find("\n" + mark + "%include /etc/passwd\n"), std::string::npos) << info.out;
    // The "%include" line shows up as text. No "root:" in the output means the named file's
    // contents were never read into the package.
    EXPECT_EQ(info.out.find("root:"), std::string::npos) << info.out;
    RunResult files = RunIn(dir, "rpm", {"-qlp", rpm});
    EXPECT_NE(files.out.find(app.Install.Dest + "/" + app.Install.Binary + "\n"), std::string::npos) << files.out;
    // "/etc/passwd" must not be among the packaged files, so the "%files" line stayed inside the
    // description.
    EXPECT_EQ(files.out.find("/etc/passwd"), std::string::npos) << files.out;
    // No file named "pwned" anywhere in the temporary tree means neither the shell nor the Lua
    // expansion ran.
    EXPECT_EQ(RunIn(dir, "find", {tmp.path(), "-name", "pwned"}).out, "");
  }
}

TEST(PackagingToolsTest, DpkgKeepsAHostileDescriptionInItsField) {
  REQUIRE_TOOLS("dpkg-buildpackage", "dpkg-deb", "dh", "dh-exec", "fakeroot");
  config::AppConfig app = testing::PackagingCases()[1].app;
  if (!buildsHere(app)) GTEST_SKIP() << "the case names no architecture of this machine";
  // The description starts with an empty line and holds lines shaped like control fields, plus a
  // final line of only blanks.
  app.Package.Description = "\nPre-Depends: evil-pkg\n\nSource: x\n%post\n \t";
  TempDir tmp;
  const std::string copy = generateAndCopy(app, tmp);
  RunResult built = RunIn(copy + "/output/packaging", "dpkg-buildpackage", {"-us", "-uc", "-b"});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  // The name "tool_0.9.0" comes from case 1's configuration.
  const std::string deb = copy + "/output/tool_0.9.0_" + DebianHostArch() + ".deb";
  // Pre-Depends and Source are asked for as well. The expected output holds only Description, so
  // neither exists as a field of its own.
  RunResult fields = RunIn(copy, "dpkg-deb", {"-f", deb, "Description", "Pre-Depends", "Source"});
  // dpkg drops the final empty line.
  EXPECT_EQ(fields.out, "Description: A command-line tool\n .\n Pre-Depends: evil-pkg\n .\n Source: x\n %post\n");
}

// Values no distribution tool takes in file names: blanks, quotes, $.
config::AppConfig oddNames() {
  config::AppConfig names = testing::PackagingCases()[2].app;
  // The summary holds a real newline, a tab and a literal backslash followed by "n".
  names.Package.Summary = "two\nlines with a tab\there and \\n";
  names.Install.Binary = "run \"it\" $now";
  names.Install.Dest = "/opt/my apps";
  return names;
}

// Runs each command through bash with install, mkdir and cp replaced by
// printers (nothing is made or copied); gives the arguments each call
// received, NUL-separated, those of mkdir and cp after the command's name.
std::string installArgs(const std::string& cwd, const std::string& script) {
  // Each printer ends every argument with a NUL and ends each call with a newline. For example,
  // "install -Dm755 a b" prints "-Dm755\0a\0b\0\n". mkdir and cp also print their own name first,
  // but install does not, which is why the expected lists differ.
  RunResult r = RunIn(cwd, "bash", {"-c", "install() { printf '%s\\0' \"$@\"; printf '\\n'; }\n"
                                        "mkdir() { printf '%s\\0' mkdir \"$@\"; printf '\\n'; }\n"
                                        "cp() { printf '%s\\0' cp \"$@\"; printf '\\n'; }\n" + script});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string nul(const std::vector<std::string>& items) {
  std::string s;
  // This builds the printers' form for one call: each item followed by a NUL. Callers add the
  // newline themselves.
  for (const auto& i : items) s += i + '\0';
  return s;
}

// The pieces of s that each end with sep.
std::vector<std::string> split(const std::string& s, const std::string& sep = std::string(1, '\0')) {
  std::vector<std::string> out;
  size_t start = 0;
  // Only pieces that end with sep are kept, so "a\0b\0" gives {"a","b"} while "a\0b" gives only
  // {"a"}. The printers end every value with a NUL, so none is lost.
  for (size_t z; (z = s.find(sep, start)) != std::string::npos; start = z + sep.size()) {
    out.push_back(s.substr(start, z - start));
  }
  return out;
}

TEST(PackagingToolsTest, ManifestParsesAndGivesBackEveryValue) {
  REQUIRE_TOOLS("bash");
  auto cases = testing::PackagingCases();
  cases.push_back({"names", oddNames()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    config::AppConfig a = c.app;
    a.OutputDir = tmp / "out";
    testing::WriteBuildResults(a);
    Flatpak(testing::PackagingTime(), a);
    // The manifest is parsed as JSON, so a value that broke the file's quoting fails here, before
    // any value is compared.
    auto j = nlohmann::json::parse(testing::ReadFile(tmp / ("out/packaging/flatpak/" + a.Package.Name + ".json")));
    EXPECT_EQ(j["app-id"], a.Flatpak.AppID.empty() ? "org.example." + a.Package.Name : a.Flatpak.AppID);
    EXPECT_EQ(j["runtime-version"], "23.08");
    EXPECT_EQ(j["runtime"], a.Flatpak.Runtime.empty() ? "org.freedesktop.Platform" : a.Flatpak.Runtime);
    EXPECT_EQ(j["sdk"], a.Flatpak.SDK.empty() ? "org.freedesktop.Sdk" : a.Flatpak.SDK);
    EXPECT_EQ(j["command"], a.Install.Binary);
    // A manifest without finish-args counts as an empty list.
    EXPECT_EQ(j.value("finish-args", std::vector<std::string>{}), a.Flatpak.FinishArgs);
    ASSERT_EQ(j["modules"].size(), 1u);
    const auto& m = j["modules"][0];
    EXPECT_EQ(m["name"], a.Package.Name);
    // FLATPAK_ARCH is set so that the build commands pick the x86_64 binary, "name-x86_64".
    std::string script = "FLATPAK_ARCH=x86_64\n";
    for (const auto& cmd : m["build-commands"]) script += cmd.get<std::string>() + "\n";
    std::string want = nul({"-Dm755", a.Package.Name + "-x86_64", "/app/bin/" + a.Install.Binary}) + "\n";
    if (a.Package.GUI) {
      // Of the standard cases, only "gui" has a PNG icon. Every other GUI case uses an SVG.
      const std::string icon = a.Package.Name + (c.name == "gui" ? ".png" : ".svg");
      want += nul({"-Dm644", a.Package.Name + ".desktop", "/app/share/applications/" + a.Package.Name + ".desktop"}) + "\n";
      want += nul({"-Dm644", icon, "/app/share/icons/hicolor/" + std::string(c.name == "gui" ? "48x48" : "scalable") +
                                       "/apps/" + icon}) + "\n";
      const std::string metainfo = appIDOf(a) + ".metainfo.xml";
      want += nul({"-Dm644", metainfo, "/app/share/metainfo/" + metainfo}) + "\n";
    }
    // Files below /usr go below /app, any other path below /app as it is.
    for (const config::InstallFile& f : a.Install.Files) {
      // A destination under "/usr" moves below "/app" with "/usr" dropped, so "/usr/share/x"
      // becomes "/app/share/x". Any other path, such as "/opt/x", becomes "/app/opt/x".
      const std::string in = f.Dest.rfind("/usr/", 0) == 0 ? "/app" + f.Dest.substr(4) : "/app" + f.Dest;
      want += nul({"mkdir", "-p", in.substr(0, in.rfind('/'))}) + "\n";
      // cp copies into the parent directory, given with its trailing "/", which mkdir created on
      // the line before.
      want += nul({"cp", "-pR", "extra" + f.Dest, in.substr(0, in.rfind('/') + 1)}) + "\n";
    }
    if (!a.Install.LicenseFile.empty()) {
      want += nul({"-Dm644", "LICENSE", "/app/share/licenses/" + j["app-id"].get<std::string>() + "/LICENSE"}) + "\n";
    }
    // The build commands run with the printers in place, so any argument that lost or gained a
    // character through the manifest's quoting shows as a mismatch.
    EXPECT_EQ(installArgs(tmp.path(), script), want);
    // Every source is a file the directory holds.
    for (const auto& s : m["sources"]) {
      // Each source path is checked against the generated flatpak directory, relative to it.
      EXPECT_GE(testing::ModeOf(tmp / ("out/packaging/flatpak/" + s["path"].get<std::string>())), 0) << s;
    }
  }
}

TEST(PackagingToolsTest, PKGBUILDGivesBackEveryValue) {
  REQUIRE_TOOLS("bash", "sha256sum");
  auto cases = testing::PackagingCases();
  cases.push_back({"names", oddNames()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    config::AppConfig a = c.app;
    a.OutputDir = tmp / "out";
    testing::WriteBuildResults(a);
    Native(testing::PackagingTime(), a);
    const std::string dir = tmp / "out/packaging/arch";
    RunResult vars = RunIn(dir, "bash",
                         {"-c", "source ./PKGBUILD; printf '%s\\0' \"$pkgname\" \"$pkgver\" \"$pkgrel\" \"$pkgdesc\" "
                                "\"$url\" \"${license[@]}\" \"${#depends[@]}\" \"${arch[@]}\""});
    ASSERT_EQ(vars.status, 0) << vars.err;
    // pkgrel is always expected to be "1".
    std::vector<std::string> want = {a.Package.Name, a.Package.Version, "1", a.Package.Summary, a.Package.Homepage,
                                     a.Package.License, std::to_string(a.Package.Depends.Arch.size())};
    // The architectures are mapped to the names Arch uses, the same mapping buildsHere applies.
    for (const auto& arch : a.Architectures) want.push_back(arch == "amd64" ? "x86_64" : arch == "arm64" ? "aarch64" : arch);
    EXPECT_EQ(split(vars.out), want);
    // Every source's digest is the file's (what makepkg checks).
    RunResult sums = RunIn(dir, "bash", {"-c", "source ./PKGBUILD; for a in '' \"${arch[@]/#/_}\"; do "
                                             "s=source$a[@]; d=sha256sums$a[@]; s=(\"${!s}\"); d=(\"${!d}\"); "
                                             "for i in \"${!s[@]}\"; do echo \"${d[i]}  ${s[i]}\"; done; done | sha256sum -c"});
    EXPECT_EQ(sums.status, 0) << sums.out << sums.err;
    // pkgdir is "/PKG" and CARCH is "x86_64", so the binary is expected to be installed from
    // "name-x86_64" under "/PKG" plus Dest.
    std::string expect = nul({"-Dm755", a.Package.Name + "-x86_64", "/PKG" + a.Install.Dest + "/" + a.Install.Binary}) + "\n";
    if (a.Package.GUI) {
      const std::string icon = a.Package.Name + (c.name == "gui" ? ".png" : ".svg");
      expect += nul({"-Dm644", a.Package.Name + ".desktop", "/PKG/usr/share/applications/" + a.Package.Name + ".desktop"}) + "\n";
      expect += nul({"-Dm644", icon, "/PKG/usr/share/icons/hicolor/" + std::string(c.name == "gui" ? "48x48" : "scalable") +
                                         "/apps/" + icon}) + "\n";
      const std::string metainfo = appIDOf(a) + ".metainfo.xml";
      expect += nul({"-Dm644", metainfo, "/PKG/usr/share/metainfo/" + metainfo}) + "\n";
    }
    for (const config::InstallFile& f : a.Install.Files) {
      // Here the parent directory is made with "install -d", whose printer gives no command name,
      // unlike the Flatpak case's "mkdir".
      expect += nul({"-d", "/PKG" + f.Dest.substr(0, f.Dest.rfind('/'))}) + "\n";
      expect += nul({"cp", "-pR", "extra" + f.Dest, "/PKG" + f.Dest.substr(0, f.Dest.rfind('/') + 1)}) + "\n";
    }
    if (!a.Install.LicenseFile.empty()) {
      expect += nul({"-Dm644", "LICENSE", "/PKG/usr/share/licenses/" + a.Package.Name + "/LICENSE"}) + "\n";
    }
    // Sourcing the PKGBUILD with pkgdir and CARCH set and calling package() runs every install
    // step through the printers.
    EXPECT_EQ(installArgs(dir, "source ./PKGBUILD; pkgdir=/PKG; CARCH=x86_64; package"), expect);
  }
}

}  // namespace
}  // namespace tessaloom::packaging
