// Validate: the order of its rules and their exact texts, with the published
// SPDX lists in a seeded cache; and that the lists are loaded only after the
// presence and path-name checks.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "config/validate.h"
#include "license/spdx_cache.h"
#include "support/scoped_env.h"
#include "support/spdx_seed.h"
#include "support/http_server.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::config {
namespace {

// A valid configuration: git source, build required, one architecture.
AppConfig base() {
  // Every table case starts from this configuration, which passes every rule, and changes one or
  // two fields. A non-empty outcome can therefore be traced to the fields that case sets. Fields
  // left at their defaults, such as Install.Dest, Install.Icon, Install.Files, Package.Depends and
  // the Flatpak values, are accepted empty; the "valid" case, which changes nothing, expects "".
  AppConfig a;
  // "hello" passes both name rules: it is a single path element, and it has two or more lower-case
  // letters starting with a letter. The "one-character name" case shows that "h" alone would fail.
  a.Package.Name = "hello";
  // The version rule requires a leading digit, so "1.0" passes; "v1.0" in the table is refused for
  // its leading letter.
  a.Package.Version = "1.0";
  a.Package.License = "MIT";
  a.Architectures = {"amd64"};
  // A non-binary type needs no source.binaries, but it does need build.required. Type "local" with
  // the build off gives "source type requires build.required=true", and so does "Binary", because
  // the type is compared with its letter case.
  a.Source.Type = "git";
  // Binary sources refuse a required build, so binarySource below turns this off again.
  a.Build.Required = true;
  // The braces fill Cmd then Dist, in that order. The "empty cmd before empty dist" case uses
  // BuildArch{} and expects the cmd message, while clearing only Dist gives the dist message. Both
  // must be non-empty, though a Cmd of one empty word still passes.
  a.Build.PerArch["amd64"] = BuildArch{{"make"}, "out"};
  // The executable is a relative path inside the tree. The files cases show it is installed at
  // Install.Dest joined with this path, so with no Dest it lands at "/hello", and with Dest
  // "/usr/bin" it lands at "/usr/bin/hello".
  a.Install.Binary = "hello";
  // Returned by value, so each case mutates its own copy and no change leaks into the next case.
  return a;
}

// "" when Validate returns, else the fatal error's text.
std::string outcome(const AppConfig& app) {
  // Validate stops at the first broken rule by throwing util::Fatal. A case that breaks two rules
  // therefore sees only the earlier one's text, which is how the tables pin down rule order.
  try {
    Validate(app, license::LoadSPDXList);
    // An empty string means every rule passed; it is the want of every accepting case.
    return "";
  } catch (const util::Fatal& e) {
    // Only util::Fatal is turned into text. Any other exception propagates out of the loop and
    // fails the whole test rather than a single case.
    return e.what();
  }
}

// One row of the tables. The name labels a failing EXPECT; change is applied to a fresh base();
// want is the exact outcome, either "" or the full first error text.
struct RuleCase {
  std::string name;
  // A callable taking the configuration by reference, so a lambda can set any number of fields,
  // including whole maps and lists.
  std::function<void(AppConfig&)> change;
  std::string want;
};

// Turns base() into a binary-source configuration that still passes: type "binary", one binaries
// entry for amd64 (the only listed architecture), and the build switched off. The base PerArch
// entry stays; the "binary, no build entries" case shows it may also be removed.
void binarySource(AppConfig& a) {
  a.Source.Type = "binary";
  // Both fields are filled here, but the table's own entries use {} and still pass (for example
  // "binary for every listed architecture"). So the checks shown concern the map's keys, not the
  // entries' contents.
  a.Source.Binaries["amd64"] = ArchBinarySource{"https://example.com/hello", "abc"};
  // Required, because "binary requesting a build" shows a binary source with build.required=true
  // is refused.
  a.Build.Required = false;
}

// Builds the exact text of the name-spelling rule, whose hint ends the message. The earlier
// path-element rule says only "invalid package.name: ../hello" with no hint, so the two rules can
// be told apart. For example, "h" fails (one character), "0ad" passes (a leading digit is allowed)
// and "+hello" fails (it starts with a mark).
std::string badName(const std::string& v) {
  // A raw string keeps the quoted marks in the hint without escapes.
  return "invalid package.name: " + v + R"( (two or more of a-z, 0-9, "+", "-", ".", starting with a letter or digit))";
}

// Expected text of the version-spelling rule. "2.0-rc1" fails on "-", "1:2.0" on ":" and "1.0_1"
// on "_", while "1.0~rc1" and "0+git20240101.abcDEF" pass, because "~", "+", "." and letters of
// either case are allowed after the leading digit.
std::string badVersion(const std::string& v) {
  // The hint is part of the compared text, so any change to its wording in Validate fails every
  // case that uses this helper.
  return "invalid package.version: " + v +
         R"( (must start with a digit and hold only letters, digits, ".", "+" and "~"))";
}

// Expected text of the app ID rule. The length bound is counted in bytes: "org.example." is 12
// bytes, so 243 more 'a' make 255 and pass, and 244 make 256 and fail. Empty parts, a trailing dot
// and a part starting with a digit each fail.
std::string badAppID(const std::string& v) {
  // The same hint is reused by badRef for flatpak.runtime and flatpak.sdk, which follow the same
  // three-part rule.
  return "invalid flatpak.app_id: " + v +
         R"( (three or more dot-separated parts of letters, digits, "_" and "-", none starting with a digit))";
}

// Checks each rule's exact message and, through cases that break two rules at once, which rule
// Validate reports first. For example, "licence before name spelling" sets the name "Hello" and
// the licence "nope" and expects the licence error.
TEST(Validate, RuleOrderTable) {
  // A scratch directory that serves as XDG_CONFIG_HOME for this test.
  testing::TempDir home;
  testing::SeedCache(home.path());
  testing::ScopedEnv env;
  // Points the loader's configuration directory at the seeded one; without this, the lists would
  // be looked up under the real user's configuration.
  env.Set("XDG_CONFIG_HOME", home.path());

  const std::vector<RuleCase> cases = {
      {"valid", [](AppConfig&) {}, ""},
      {"only a name", [](AppConfig& a) { a.Package.Version = ""; a.Architectures.clear(); a.Package.License = ""; },
       "package.name and package.version required"},
      {"no name", [](AppConfig& a) { a.Package.Name = ""; }, "package.name and package.version required"},
      {"no architectures", [](AppConfig& a) { a.Architectures.clear(); }, "architectures required"},
      {"no licence", [](AppConfig& a) { a.Package.License = ""; }, "package.license required"},
      {"licence of spaces", [](AppConfig& a) { a.Package.License = "   "; }, "empty license expression"},
      {"lower-case operator", [](AppConfig& a) { a.Package.License = "MIT and Apache-2.0"; },
       "unexpected token: and"},
      {"licence with exception", [](AppConfig& a) { a.Package.License = "GPL-2.0-only WITH Classpath-exception-2.0"; },
       ""},
      {"binary without binaries, build required",
       [](AppConfig& a) { a.Source.Type = "binary"; }, "binary source requires source.binaries"},
      {"binary without binaries, bad licence",
       [](AppConfig& a) { a.Source.Type = "binary"; a.Build.Required = false; a.Package.License = "nope"; },
       "binary source requires source.binaries"},
      {"binary requesting a build", [](AppConfig& a) { binarySource(a); a.Build.Required = true; },
       "binary source cannot be used with build.required=true"},
      {"binary, no build entries", [](AppConfig& a) { binarySource(a); a.Build.PerArch.clear(); }, ""},
      {"binary, bad licence", [](AppConfig& a) { binarySource(a); a.Package.License = "mit"; },
       "unknown SPDX license: mit"},
      {"local without build", [](AppConfig& a) { a.Source.Type = "local"; a.Build.Required = false; },
       "source type requires build.required=true"},
      {"Binary is no binary type", [](AppConfig& a) { binarySource(a); a.Source.Type = "Binary"; },
       "source type requires build.required=true"},
      {"no per_arch", [](AppConfig& a) { a.Build.PerArch.clear(); },
       "build.per_arch required when build.required=true"},
      {"second architecture missing", [](AppConfig& a) { a.Architectures = {"amd64", "arm64"}; },
       "missing build.per_arch.arm64"},
      {"empty cmd before empty dist", [](AppConfig& a) { a.Build.PerArch["amd64"] = BuildArch{}; },
       "build.per_arch.amd64.cmd required"},
      {"empty dist", [](AppConfig& a) { a.Build.PerArch["amd64"].Dist = ""; }, "build.per_arch.amd64.dist required"},
      {"second architecture without dist",
       [](AppConfig& a) { a.Architectures = {"amd64", "arm64"}; a.Build.PerArch["arm64"] = BuildArch{{"make"}, ""}; },
       "build.per_arch.arm64.dist required"},
      {"one empty command word passes", [](AppConfig& a) { a.Build.PerArch["amd64"].Cmd = {""}; }, ""},
      {"bad licence before missing entry",
       [](AppConfig& a) { a.Package.License = "Foo"; a.Architectures = {"amd64", "arm64"}; },
       "unknown SPDX license: Foo"},
      {"unknown source type with complete build", [](AppConfig& a) { a.Source.Type = "svn"; }, ""},
      {"duplicate architectures", [](AppConfig& a) { a.Architectures = {"amd64", "amd64"}; }, ""},
      {"unlisted entries ignored", [](AppConfig& a) { a.Build.PerArch["x"] = BuildArch{}; }, ""},
      // Names that become directories must be one path element.
      {"architecture ..", [](AppConfig& a) { a.Architectures = {"amd64", ".."}; }, "invalid architecture name: .."},
      {"architecture .", [](AppConfig& a) { a.Architectures = {"."}; }, "invalid architecture name: ."},
      {"architecture empty", [](AppConfig& a) { a.Architectures = {""}; }, "invalid architecture name: "},
      {"architecture with slash", [](AppConfig& a) { a.Architectures = {"../.."}; },
       "invalid architecture name: ../.."},
      {"binaries key", [](AppConfig& a) { binarySource(a); a.Source.Binaries["x/y"] = {}; },
       "invalid architecture name: x/y"},
      {"package name", [](AppConfig& a) { a.Package.Name = "../hello"; }, "invalid package.name: ../hello"},
      {"package name ..", [](AppConfig& a) { a.Package.Name = ".."; }, "invalid package.name: .."},
      {"presence before names", [](AppConfig& a) { a.Architectures = {".."}; a.Package.License = ""; },
       "package.license required"},
      {"names before licence", [](AppConfig& a) { a.Package.Name = "a/b"; a.Package.License = "nope"; },
       "invalid package.name: a/b"},
      {"dots inside names are fine", [](AppConfig& a) { a.Package.Name = "h..ello.."; }, ""},
      // Names and versions as the packaging tools spell them, checked after
      // everything above.
      {"one-character name", [](AppConfig& a) { a.Package.Name = "h"; }, badName("h")},
      {"two-character name", [](AppConfig& a) { a.Package.Name = "h2"; }, ""},
      {"name starting with a digit", [](AppConfig& a) { a.Package.Name = "0ad"; }, ""},
      {"name with + - .", [](AppConfig& a) { a.Package.Name = "g++-12.x"; }, ""},
      {"name starting with +", [](AppConfig& a) { a.Package.Name = "+hello"; }, badName("+hello")},
      {"name starting with .", [](AppConfig& a) { a.Package.Name = "..hello.."; }, badName("..hello..")},
      {"upper-case name", [](AppConfig& a) { a.Package.Name = "Hello"; }, badName("Hello")},
      {"name with _", [](AppConfig& a) { a.Package.Name = "hello_world"; }, badName("hello_world")},
      {"name beyond ASCII", [](AppConfig& a) { a.Package.Name = "caf\xc3\xa9"; }, badName("caf\xc3\xa9")},
      {"version with a Debian revision", [](AppConfig& a) { a.Package.Version = "2.0-rc1"; }, badVersion("2.0-rc1")},
      {"version with an epoch", [](AppConfig& a) { a.Package.Version = "1:2.0"; }, badVersion("1:2.0")},
      {"version with _", [](AppConfig& a) { a.Package.Version = "1.0_1"; }, badVersion("1.0_1")},
      {"version starting with a letter", [](AppConfig& a) { a.Package.Version = "v1.0"; }, badVersion("v1.0")},
      {"version with a slash", [](AppConfig& a) { a.Package.Version = "1.0/2"; }, badVersion("1.0/2")},
      {"version with a blank", [](AppConfig& a) { a.Package.Version = "1.0 beta"; }, badVersion("1.0 beta")},
      {"version with ~", [](AppConfig& a) { a.Package.Version = "1.0~rc1"; }, ""},
      {"version with + and letters", [](AppConfig& a) { a.Package.Version = "0+git20240101.abcDEF"; }, ""},
      {"gui without icon", [](AppConfig& a) { a.Package.GUI = true; }, "install.icon required when package.gui=true"},
      {"gui with icon", [](AppConfig& a) { a.Package.GUI = true; a.Install.Icon = "hello.png"; }, ""},
      {"binary for an unlisted architecture", [](AppConfig& a) { binarySource(a); a.Source.Binaries["riscv64"] = {}; },
       "source.binaries.riscv64 is not among architectures"},
      {"unlisted binaries in map order",
       [](AppConfig& a) { binarySource(a); a.Source.Binaries["riscv64"] = {}; a.Source.Binaries["arm64"] = {}; },
       "source.binaries.arm64 is not among architectures"},
      {"binaries beside a build are checked too", [](AppConfig& a) { a.Source.Binaries["arm64"] = {}; },
       "source.binaries.arm64 is not among architectures"},
      {"binary for every listed architecture",
       [](AppConfig& a) { binarySource(a); a.Architectures = {"amd64", "riscv64"}; a.Source.Binaries["riscv64"] = {}; },
       ""},
      {"no binary", [](AppConfig& a) { a.Install.Binary = ""; }, "install.binary required"},
      {"no binary without a build", [](AppConfig& a) { binarySource(a); a.Install.Binary = ""; },
       "install.binary required"},
      {"licence file", [](AppConfig& a) { a.Install.LicenseFile = "docs/COPYING.txt"; }, ""},
      {"licence file outside the tree", [](AppConfig& a) { a.Install.LicenseFile = "../LICENSE"; },
       "invalid install.license_file: ../LICENSE"},
      {"app ID of two parts", [](AppConfig& a) { a.Flatpak.AppID = "org.example"; }, badAppID("org.example")},
      {"app ID with _ and -", [](AppConfig& a) { a.Flatpak.AppID = "org.example.Hello_app"; }, ""},
      {"app ID of four parts", [](AppConfig& a) { a.Flatpak.AppID = "io.github.some-one.Hello"; }, ""},
      {"app ID part starting with a digit", [](AppConfig& a) { a.Flatpak.AppID = "org.2example.app"; },
       badAppID("org.2example.app")},
      {"app ID with an empty part", [](AppConfig& a) { a.Flatpak.AppID = "org..example.app"; },
       badAppID("org..example.app")},
      {"app ID ending in a dot", [](AppConfig& a) { a.Flatpak.AppID = "org.example.app."; },
       badAppID("org.example.app.")},
      {"app ID with a blank", [](AppConfig& a) { a.Flatpak.AppID = "org.example.my app"; },
       badAppID("org.example.my app")},
      {"app ID beyond ASCII", [](AppConfig& a) { a.Flatpak.AppID = "org.example.caf\xc3\xa9"; },
       badAppID("org.example.caf\xc3\xa9")},
      {"app ID of 255 bytes", [](AppConfig& a) { a.Flatpak.AppID = "org.example." + std::string(243, 'a'); }, ""},
      {"app ID of 256 bytes", [](AppConfig& a) { a.Flatpak.AppID = "org.example." + std::string(244, 'a'); },
       badAppID("org.example." + std::string(244, 'a'))},
      {"runtime version", [](AppConfig& a) { a.Flatpak.RuntimeVersion = "24.08"; }, ""},
      {"runtime branch of words", [](AppConfig& a) { a.Flatpak.RuntimeVersion = "_stable-1.x"; }, ""},
      {"runtime version read as an option", [](AppConfig& a) { a.Flatpak.RuntimeVersion = "-24.08"; },
       "invalid flatpak.runtime_version: -24.08"},
      {"runtime version with a slash", [](AppConfig& a) { a.Flatpak.RuntimeVersion = "24.08/x"; },
       "invalid flatpak.runtime_version: 24.08/x"},
      {"runtime version with a blank", [](AppConfig& a) { a.Flatpak.RuntimeVersion = "24 08"; },
       "invalid flatpak.runtime_version: 24 08"},
      // Architecture names name PKGBUILD arrays and ExclusiveArch entries.
      {"debian's hyphenated architecture", [](AppConfig& a) { a.Architectures = {"hurd-i386"}; a.Build.PerArch = {{"hurd-i386", {{"make"}, "out"}}}; }, ""},
      {"architecture with a quote", [](AppConfig& a) { a.Architectures = {"amd64", "x'y"}; a.Build.PerArch["x'y"] = {{"make"}, "out"}; },
       "invalid architecture name: x'y (letters, digits, \"_\" and \"-\" only)"},
      {"architecture with a point", [](AppConfig& a) { a.Architectures = {"armv7.1"}; a.Build.PerArch["armv7.1"] = {{"make"}, "out"}; },
       "invalid architecture name: armv7.1 (letters, digits, \"_\" and \"-\" only)"},
      {"architecture read as an option", [](AppConfig& a) { a.Architectures = {"-m64"}; a.Build.PerArch["-m64"] = {{"make"}, "out"}; },
       "invalid architecture name: -m64 (letters, digits, \"_\" and \"-\" only)"},
      // The earlier rules keep their messages; the new ones follow in order.
      {"licence before name spelling", [](AppConfig& a) { a.Package.Name = "Hello"; a.Package.License = "nope"; },
       "unknown SPDX license: nope"},
      {"build before gui", [](AppConfig& a) { a.Package.GUI = true; a.Build.PerArch.clear(); },
       "build.per_arch required when build.required=true"},
      {"source before binary",
       [](AppConfig& a) { a.Install.Binary = ""; a.Source.Type = "local"; a.Build.Required = false; },
       "source type requires build.required=true"},
      {"name before version", [](AppConfig& a) { a.Package.Name = "Hello"; a.Package.Version = "v1"; },
       badName("Hello")},
      {"version before gui", [](AppConfig& a) { a.Package.Version = "v1"; a.Package.GUI = true; }, badVersion("v1")},
      {"gui before binaries",
       [](AppConfig& a) { binarySource(a); a.Package.GUI = true; a.Source.Binaries["arm64"] = {}; },
       "install.icon required when package.gui=true"},
      {"binaries before binary", [](AppConfig& a) { a.Source.Binaries["arm64"] = {}; a.Install.Binary = ""; },
       "source.binaries.arm64 is not among architectures"},
      {"binary before licence file", [](AppConfig& a) { a.Install.Binary = ""; a.Install.LicenseFile = "/x"; },
       "install.binary required"},
      {"licence file before app ID", [](AppConfig& a) { a.Install.LicenseFile = "/x"; a.Flatpak.AppID = "x"; },
       "invalid install.license_file: /x"},
      {"app ID before runtime version", [](AppConfig& a) { a.Flatpak.AppID = "x"; a.Flatpak.RuntimeVersion = "-"; },
       badAppID("x")},
  };
  // Every case runs even after a failure, because EXPECT_EQ does not stop the loop. The case name
  // is streamed so the failing row is identified.
  for (const RuleCase& c : cases) {
    // A fresh copy per case, so one case's change never reaches the next.
    AppConfig app = base();
    c.change(app);
    // The whole message is compared, hint included, and "" is compared for accepting cases.
    EXPECT_EQ(outcome(app), c.want) << c.name;
  }
}

// Values that would break out of their place in a packaging file: each is
// refused with a message naming its field, before the licence lists are read.
TEST(Validate, HostileValuesTable) {
  // Seeded as in the first table, even though each refused case here fails before the lists are
  // read. The accepting cases, such as "description opening sections", still reach the license
  // check and need MIT in the list.
  testing::TempDir home;
  testing::SeedCache(home.path());
  testing::ScopedEnv env;
  // Same redirection of the license cache as in the first table.
  env.Set("XDG_CONFIG_HOME", home.path());

  using namespace std::string_literals;
  // Control characters are reported by code point as U+XXXX, covering C0, DEL (U+007F) and C1
  // (U+0080 to U+009F, for example U+0085). U+FFFE and U+FFFF are refused as noncharacters, while
  // U+FFFD and U+FDD0 pass. Bytes that are not UTF-8 give "invalid UTF-8". Only the description
  // may hold line feeds and tabs; a carriage return or NUL is refused there too.
  const std::vector<RuleCase> cases = {
      // Line breaks and other control characters in one-line fields.
      {"summary opening an RPM section",
       [](AppConfig& a) { a.Package.Summary = "Hello\nLicense: MIT\n%post\ntouch pwned"; },
       "invalid package.summary: control character U+000A"},
      {"architecture adding a control field",
       [](AppConfig& a) { a.Architectures = {"amd64\nPre-Depends: evil-pkg"}; },
       "invalid architecture name: control character U+000A"},
      {"version forging a changelog entry",
       [](AppConfig& a) { a.Package.Version = "1.0) unstable; urgency=low\n\n -- X <x@x>  date\n\nhello (0.1"; },
       "invalid package.version: control character U+000A"},
      {"binary adding an install line", [](AppConfig& a) { a.Install.Binary = "hello\n../../.ssh/id_rsa usr/bin"; },
       "invalid install.binary: control character U+000A"},
      {"icon adding an install line", [](AppConfig& a) { a.Install.Icon = "a.png\n../../x usr/share"; },
       "invalid install.icon: control character U+000A"},
      {"dest with a carriage return", [](AppConfig& a) { a.Install.Dest = "/usr/bin\r"; },
       "invalid install.dest: control character U+000D"},
      // What no XML file can hold, the AppStream metadata included.
      {"summary with U+FFFF", [](AppConfig& a) { a.Package.Summary = "Say \xEF\xBF\xBF"; },
       "invalid package.summary: noncharacter U+FFFF"},
      {"description with U+FFFE", [](AppConfig& a) { a.Package.Description = "One\n\xEF\xBF\xBE"; },
       "invalid package.description: noncharacter U+FFFE"},
      {"summary with U+FFFD and U+FDD0", [](AppConfig& a) { a.Package.Summary = "\xEF\xBF\xBD \xEF\xB7\x90"; }, ""},
      {"architecture ..NUL", [](AppConfig& a) { a.Architectures = {"..\0"s}; },
       "invalid architecture name: control character U+0000"},
      {"binaries key with a line feed", [](AppConfig& a) { binarySource(a); a.Source.Binaries["amd64\n"] = {}; },
       "invalid architecture name: control character U+000A"},
      {"name with a tab", [](AppConfig& a) { a.Package.Name = "hel\tlo"; }, "invalid package.name: control character U+0009"},
      {"homepage with a line feed", [](AppConfig& a) { a.Package.Homepage = "https://x\n%prep"; },
       "invalid package.homepage: control character U+000A"},
      {"maintainer name with an escape", [](AppConfig& a) { a.Maintainer.Name = "\x1b[2JEve"; },
       "invalid maintainer.name: control character U+001B"},
      {"maintainer e-mail with DEL", [](AppConfig& a) { a.Maintainer.Email = "e@x\x7f"; },
       "invalid maintainer.email: control character U+007F"},
      {"summary with C1 next line", [](AppConfig& a) { a.Package.Summary = "a\xc2\x85" "b"; },
       "invalid package.summary: control character U+0085"},
      {"summary with C1 U+009F", [](AppConfig& a) { a.Package.Summary = "a\xc2\x9f"; },
       "invalid package.summary: control character U+009F"},
      {"summary not UTF-8", [](AppConfig& a) { a.Package.Summary = "caf\xe9"; }, "invalid package.summary: invalid UTF-8"},
      {"licence with a line feed", [](AppConfig& a) { a.Package.License = "MIT\nOR Apache-2.0"; },
       "invalid package.license: control character U+000A"},
      {"dist with a line feed", [](AppConfig& a) { a.Build.PerArch["amd64"].Dist = "out\n"; },
       "invalid build.per_arch.amd64.dist: control character U+000A"},
      // The description may span lines and hold tabs, nothing else.
      {"description opening sections", [](AppConfig& a) { a.Package.Description = "Hi\n%prep\ntouch pwned\n\t%post"; },
       ""},
      {"description with a carriage return", [](AppConfig& a) { a.Package.Description = "a\r\nb"; },
       "invalid package.description: control character U+000D"},
      {"description with NUL", [](AppConfig& a) { a.Package.Description = "a\0b"s; },
       "invalid package.description: control character U+0000"},
      {"text beyond ASCII", [](AppConfig& a) { a.Package.Summary = "Gr\xc3\xbc\xc3\x9f \xe2\x80\x93 \xc2\xa0\xe6\x97\xa5"; }, ""},
      // Install paths.
      {"dest extending $pkgdir", [](AppConfig& a) { a.Install.Dest = "_x/opt/bin"; }, "invalid install.dest: _x/opt/bin"},
      {"relative dest", [](AppConfig& a) { a.Install.Dest = "usr/bin"; }, "invalid install.dest: usr/bin"},
      {"dest climbing", [](AppConfig& a) { a.Install.Dest = "/usr/../../bin"; }, "invalid install.dest: /usr/../../bin"},
      {"dest ending in ..", [](AppConfig& a) { a.Install.Dest = "/opt/.."; }, "invalid install.dest: /opt/.."},
      {"dest with dots in names", [](AppConfig& a) { a.Install.Dest = "/opt/..app/bin./."; }, ""},
      {"binary over ~/.bashrc", [](AppConfig& a) { binarySource(a); a.Install.Binary = "../../../h/.bashrc"; },
       "invalid install.binary: ../../../h/.bashrc"},
      {"absolute binary", [](AppConfig& a) { a.Install.Binary = "/bin/sh"; }, "invalid install.binary: /bin/sh"},
      {"binary climbing after a step down", [](AppConfig& a) { a.Install.Binary = "bin/../../x"; },
       "invalid install.binary: bin/../../x"},
      {"binary read as an option", [](AppConfig& a) { a.Install.Binary = "--target-directory=x"; },
       "invalid install.binary: --target-directory=x"},
      {"binary in a subdirectory", [](AppConfig& a) { a.Install.Binary = "bin/../hello-1.0"; }, ""},
      {"binary split by the install list", [](AppConfig& a) { a.Install.Binary = "hello ../../x"; },
       "invalid install.binary: hello ../../x"},
      {"binary naming a host variable", [](AppConfig& a) { a.Install.Binary = "${env:HOME}/.ssh/id_rsa"; },
       "invalid install.binary: ${env:HOME}/.ssh/id_rsa"},
      {"dest with a blank", [](AppConfig& a) { a.Install.Dest = "/opt/my apps"; }, "invalid install.dest: /opt/my apps"},
      {"binary globbing to ..", [](AppConfig& a) { a.Install.Binary = ".*/.*/etc/shadow"; },
       "invalid install.binary: .*/.*/etc/shadow"},
      {"icon brace-expanding to ..", [](AppConfig& a) { a.Install.Icon = "{..,x}/../x.png"; },
       "invalid install.icon: {..,x}/../x.png"},
      {"binary unquoting to ..", [](AppConfig& a) { a.Install.Binary = "\\.\\./x"; }, "invalid install.binary: \\.\\./x"},
      {"binary read as a comment", [](AppConfig& a) { a.Install.Binary = "#x"; }, "invalid install.binary: #x"},
      {"name split by the file lists", [](AppConfig& a) { a.Package.Name = "a b"; }, "invalid package.name: a b"},
      {"name with a glob", [](AppConfig& a) { a.Package.Name = "*"; }, "invalid package.name: *"},
      {"name read as an option", [](AppConfig& a) { a.Package.Name = "-t"; }, "invalid package.name: -t"},
      // Safe as a path, yet no package name the packaging tools take.
      {"name with plain marks", [](AppConfig& a) { a.Package.Name = "lib.x_y-2+z~1@a%b=c:d,e\xc3\xa9"; },
       badName("lib.x_y-2+z~1@a%b=c:d,e\xc3\xa9")},
      {"dest with a glob", [](AppConfig& a) { a.Install.Dest = "/usr/*"; }, "invalid install.dest: /usr/*"},
      {"plain marks and text beyond ASCII", [](AppConfig& a) {
         // This binary path passes while a package name with the same marks fails badName. Paths
         // are refused for globs, blanks, quotes, escapes, a leading "-" or "#", and for climbing
         // out, not for every non-alphanumeric mark.
         a.Install.Binary = "bin/hello_1.0~rc1+x@y%z=a:b,c";
         // An absolute destination with a two-byte UTF-8 sequence and no "..", blank or glob is
         // accepted.
         a.Install.Dest = "/opt/caf\xc3\xa9";
         // The icon is relative to the tree, like install.binary, and may contain text beyond
         // ASCII.
         a.Install.Icon = "icons/\xe6\x97\xa5.png";
       }, ""},
      {"icon outside the tree", [](AppConfig& a) { a.Install.Icon = "../../etc/shadow"; },
       "invalid install.icon: ../../etc/shadow"},
      {"absolute icon", [](AppConfig& a) { a.Install.Icon = "/etc/shadow"; }, "invalid install.icon: /etc/shadow"},
      {"licence file adding an install line",
       [](AppConfig& a) { a.Install.LicenseFile = "COPYING\n../../x usr/share"; },
       "invalid install.license_file: control character U+000A"},
      {"licence file not UTF-8", [](AppConfig& a) { a.Install.LicenseFile = "COPYING\xff"; },
       "invalid install.license_file: invalid UTF-8"},
      {"absolute licence file", [](AppConfig& a) { a.Install.LicenseFile = "/etc/shadow"; },
       "invalid install.license_file: /etc/shadow"},
      {"licence file climbing after a step down", [](AppConfig& a) { a.Install.LicenseFile = "doc/../../x"; },
       "invalid install.license_file: doc/../../x"},
      {"licence file read as an option", [](AppConfig& a) { a.Install.LicenseFile = "-t/x"; },
       "invalid install.license_file: -t/x"},
      {"licence file globbing", [](AppConfig& a) { a.Install.LicenseFile = "LICEN[CS]E"; },
       "invalid install.license_file: LICEN[CS]E"},
      {"licence file naming a host variable", [](AppConfig& a) { a.Install.LicenseFile = "${env:HOME}/x"; },
       "invalid install.license_file: ${env:HOME}/x"},
      {"licence file beyond ASCII", [](AppConfig& a) { a.Install.LicenseFile = "doc/LIZENZ-\xc3\xbc~1.txt"; }, ""},
      {"app ID with a line feed", [](AppConfig& a) { a.Flatpak.AppID = "org.example.app\n"; },
       "invalid flatpak.app_id: control character U+000A"},
      {"app ID with an escape", [](AppConfig& a) { a.Flatpak.AppID = "org.\x1b[2J.app"; },
       "invalid flatpak.app_id: control character U+001B"},
      {"runtime version with a line feed", [](AppConfig& a) { a.Flatpak.RuntimeVersion = "23.08\n"; },
       "invalid flatpak.runtime_version: control character U+000A"},
      {"runtime version not UTF-8", [](AppConfig& a) { a.Flatpak.RuntimeVersion = "23.08\xc3"; },
       "invalid flatpak.runtime_version: invalid UTF-8"},
      // Order: the name checks as before, then the other values in field order.
      {"architecture before name", [](AppConfig& a) { a.Architectures = {"x\n"}; a.Package.Name = "a/b"; },
       "invalid architecture name: control character U+000A"},
      {"name text before its path", [](AppConfig& a) { a.Package.Name = "a/b\n"; }, "invalid package.name: control character U+000A"},
      {"name before version", [](AppConfig& a) { a.Package.Name = "a/b"; a.Package.Version = "1\n"; },
       "invalid package.name: a/b"},
      {"summary before binary", [](AppConfig& a) { a.Install.Binary = "/x"; a.Package.Summary = "\n"; },
       "invalid package.summary: control character U+000A"},
      {"texts before paths", [](AppConfig& a) { a.Install.Binary = "/x"; a.Install.Icon = "\n"; },
       "invalid install.icon: control character U+000A"},
      {"paths before licence", [](AppConfig& a) { a.Install.Dest = "bin"; a.Package.License = "nope"; },
       "invalid install.dest: bin"},
      {"presence before texts", [](AppConfig& a) { a.Package.Summary = "\n"; a.Architectures.clear(); },
       "architectures required"},
  };
  // Same loop as the first table. Because each case starts from base(), only the fields a case
  // sets carry hostile text, and the expected message names that field alone.
  for (const RuleCase& c : cases) {
    AppConfig app = base();
    c.change(app);
    // Failing cases expect the field-named text; accepting ones expect "", which requires every
    // later rule, the license lookup included, to pass.
    EXPECT_EQ(outcome(app), c.want) << c.name;
  }
}

// Expected text for a refused install.files source path; this message has no hint. The index is
// the entry's zero-based position in Install.Files, so a fault in the second entry reads
// "install.files[1]".
std::string badSource(size_t i, const std::string& v) {
  return "invalid install.files[" + std::to_string(i) + "].source: " + v;
}

// Destination hint text. Absolute is not enough: "/", "/./.", "/etc/" and paths with a blank, glob
// or quote are all refused with this message.
std::string badDest(size_t i, const std::string& v) {
  return "invalid install.files[" + std::to_string(i) + "].dest: " + v + R"( (an absolute path without ".."))";
}

// Mode hint text. "755", "0644" and an empty mode pass. "64" and "00644" fail on length, "4755"
// and "1777" on the set-ID and sticky bits, "0648" on the digit 8, and " 644" on the blank.
std::string badMode(size_t i, const std::string& v) {
  return "invalid install.files[" + std::to_string(i) + "].mode: " + v + " (octal permission bits such as 0644)";
}

// Builds a dependency error with the allowed-character hint of its family. The three hints differ,
// so each family's rule is checked against its own wording.
std::string badDepends(const std::string& family, size_t i, const std::string& v) {
  // Built once on first use. at() throws std::out_of_range for a family not listed here, so a
  // misspelt family in a case fails loudly instead of yielding an empty hint.
  static const std::map<std::string, std::string> allowed = {
      {"debian", "ASCII letters, digits, spaces and . + - ~ : ( ) < > = | [ ], one dependency per entry"},
      {"rpm", "ASCII letters, digits, spaces and . _ + - ~ : / ( ) < > ="},
      {"arch", "ASCII letters, digits and @ . _ + - < > = :"},
  };
  // For example, badDepends("rpm", 0, "%") gives "invalid package.depends.rpm[0]: % (ASCII
  // letters, digits, spaces and . _ + - ~ : / ( ) < > =)".
  return "invalid package.depends." + family + "[" + std::to_string(i) + "]: " + v + " (" + allowed.at(family) + ")";
}

// Shared by flatpak.runtime and flatpak.sdk. The field name is passed in because both use the app
// ID hint; "org.gnome.Platform//46" is refused, so a branch cannot be appended.
std::string badRef(const std::string& field, const std::string& v) {
  // The hint must match badAppID's character for character, since both are compared whole.
  return "invalid " + field + ": " + v +
         R"( (three or more dot-separated parts of letters, digits, "_" and "-", none starting with a digit))";
}

// Replaces the whole file list. Each InstallFile is filled as source, dest, mode: the "no source"
// case {"", "", "9"} reports the source, and {"a", "", "9"} reports the dest.
void files(AppConfig& a, std::vector<InstallFile> f) { a.Install.Files = std::move(f); }

// The files installed beside the executable, the dependencies and the Flatpak
// runtime and SDK: checked after every other rule, in that order.
TEST(Validate, FilesDependsAndRuntimeTable) {
  // Seeded so the accepting cases in this table, which reach the license check, find MIT.
  testing::TempDir home;
  testing::SeedCache(home.path());
  testing::ScopedEnv env;
  // Same redirection as the other tables.
  env.Set("XDG_CONFIG_HOME", home.path());

  using namespace std::string_literals;
  // Destinations are compared after normalising, so "/etc//./a" clashes with "/etc/a". The clash
  // is reported at the later index when that entry is reached, before any later entry is read, as
  // "duplicate before a later fault" shows. Containment is by whole path element: "/usr/share/x"
  // holds "/usr/share/x/y/z" but not "/usr/share/xy".
  const std::vector<RuleCase> cases = {
      // install.files
      {"file and directory", [](AppConfig& a) {
         // Shows what one valid list may hold: an empty mode, a three-digit mode, a source
         // beginning "./" with UTF-8 text and "~", and a destination containing "@" and "+". The
         // fourth entry's "0777" passes because it sets no set-ID or sticky bit.
         files(a, {{"share/hello.conf", "/etc/hello.conf", "0644"}, {"data", "/usr/share/hello", ""},
                   {"bin/helper", "/usr/libexec/hello/helper", "755"}, {"./caf\xc3\xa9~1", "/opt/x@y/a+b", "0777"}});
       }, ""},
      {"no source", [](AppConfig& a) { files(a, {{"a", "/a", ""}, {"", "", "9"}}); }, "install.files[1].source required"},
      {"no dest", [](AppConfig& a) { files(a, {{"a", "", "9"}}); }, "install.files[0].dest required"},
      {"source with a line feed", [](AppConfig& a) { files(a, {{"a\n../../x usr", "/a", ""}}); },
       "invalid install.files[0].source: control character U+000A"},
      {"dest with a line feed", [](AppConfig& a) { files(a, {{"a", "/a\n/b", ""}}); },
       "invalid install.files[0].dest: control character U+000A"},
      {"mode not UTF-8", [](AppConfig& a) { files(a, {{"a", "/a", "06\xff"}}); },
       "invalid install.files[0].mode: invalid UTF-8"},
      {"texts before paths", [](AppConfig& a) { files(a, {{"/a", "b", "0\n"}}); },
       "invalid install.files[0].mode: control character U+000A"},
      {"absolute source", [](AppConfig& a) { files(a, {{"/etc/shadow", "/a", ""}}); }, badSource(0, "/etc/shadow")},
      {"source climbing out", [](AppConfig& a) { files(a, {{"doc/../../x", "/a", ""}}); }, badSource(0, "doc/../../x")},
      {"source read as an option", [](AppConfig& a) { files(a, {{"-t/x", "/a", ""}}); }, badSource(0, "-t/x")},
      {"source globbing", [](AppConfig& a) { files(a, {{"*.conf", "/a", ""}}); }, badSource(0, "*.conf")},
      {"source with a blank", [](AppConfig& a) { files(a, {{"a b", "/a", ""}}); }, badSource(0, "a b")},
      {"source naming a host variable", [](AppConfig& a) { files(a, {{"${env:HOME}/x", "/a", ""}}); },
       badSource(0, "${env:HOME}/x")},
      {"source of the whole directory", [](AppConfig& a) { files(a, {{"x/..", "/a", ""}}); }, badSource(0, "x/..")},
      {"source before dest", [](AppConfig& a) { files(a, {{"../x", "a", ""}}); }, badSource(0, "../x")},
      {"relative dest", [](AppConfig& a) { files(a, {{"a", "etc/a", ""}}); }, badDest(0, "etc/a")},
      {"dest climbing", [](AppConfig& a) { files(a, {{"a", "/usr/../../etc/a", ""}}); }, badDest(0, "/usr/../../etc/a")},
      {"dest ending in ..", [](AppConfig& a) { files(a, {{"a", "/etc/..", ""}}); }, badDest(0, "/etc/..")},
      {"dest of the root", [](AppConfig& a) { files(a, {{"a", "/", ""}}); }, badDest(0, "/")},
      {"dest of the root, spelt long", [](AppConfig& a) { files(a, {{"a", "/./.", ""}}); }, badDest(0, "/./.")},
      {"dest ending in a slash", [](AppConfig& a) { files(a, {{"a", "/etc/", ""}}); }, badDest(0, "/etc/")},
      {"dest with a blank", [](AppConfig& a) { files(a, {{"a", "/etc/my app", ""}}); }, badDest(0, "/etc/my app")},
      {"dest with a glob", [](AppConfig& a) { files(a, {{"a", "/etc/*", ""}}); }, badDest(0, "/etc/*")},
      {"dest with a quote", [](AppConfig& a) { files(a, {{"a", "/etc/a'b", ""}}); }, badDest(0, "/etc/a'b")},
      {"dest before mode", [](AppConfig& a) { files(a, {{"a", "x", "x"}}); }, badDest(0, "x")},
      {"mode of two digits", [](AppConfig& a) { files(a, {{"a", "/a", "64"}}); }, badMode(0, "64")},
      {"mode of five digits", [](AppConfig& a) { files(a, {{"a", "/a", "00644"}}); }, badMode(0, "00644")},
      {"mode with a set-ID bit", [](AppConfig& a) { files(a, {{"a", "/a", "4755"}}); }, badMode(0, "4755")},
      {"mode with the sticky bit", [](AppConfig& a) { files(a, {{"a", "/a", "1777"}}); }, badMode(0, "1777")},
      {"mode not octal", [](AppConfig& a) { files(a, {{"a", "/a", "0648"}}); }, badMode(0, "0648")},
      {"mode in letters", [](AppConfig& a) { files(a, {{"a", "/a", "u+x"}}); }, badMode(0, "u+x")},
      {"mode with a prefix", [](AppConfig& a) { files(a, {{"a", "/a", "0o644"}}); }, badMode(0, "0o644")},
      {"mode with a blank", [](AppConfig& a) { files(a, {{"a", "/a", " 644"}}); }, badMode(0, " 644")},
      {"same dest twice", [](AppConfig& a) { files(a, {{"a", "/etc/a", ""}, {"b", "/etc/b", ""}, {"c", "/etc//./a", ""}}); },
       "install.files[2].dest /etc//./a is already installed by install.files[0]"},
      {"dest of the executable", [](AppConfig& a) { a.Install.Dest = "/usr/bin"; files(a, {{"a", "/usr/./bin/hello", ""}}); },
       "install.files[0].dest /usr/./bin/hello is where install.binary is installed"},
      {"dest of the executable in a subdirectory",
       [](AppConfig& a) { a.Install.Binary = "out/../bin/hello"; a.Install.Dest = "/opt/x"; files(a, {{"a", "/opt/x/bin/hello", ""}}); },
       "install.files[0].dest /opt/x/bin/hello is where install.binary is installed"},
      {"dest of the executable without install.dest", [](AppConfig& a) { files(a, {{"a", "/hello", ""}}); },
       "install.files[0].dest /hello is where install.binary is installed"},
      {"beside the executable", [](AppConfig& a) { a.Install.Dest = "/usr/bin"; files(a, {{"a", "/usr/bin/hello2", ""}}); }, ""},
      {"inside another entry", [](AppConfig& a) { files(a, {{"a", "/usr/share/x/y/z", ""}, {"b", "/usr/share/x", ""}}); },
       "install.files[0].dest /usr/share/x/y/z lies inside install.files[1].dest"},
      {"beside another entry", [](AppConfig& a) { files(a, {{"a", "/usr/share/x", ""}, {"b", "/usr/share/xy", ""}}); }, ""},
      {"around the executable", [](AppConfig& a) { a.Install.Dest = "/usr/bin"; files(a, {{"a", "/usr", ""}}); },
       "install.files[0].dest /usr holds the path install.binary is installed at"},
      {"entries in order", [](AppConfig& a) { files(a, {{"a", "/a", "9"}, {"", "/b", ""}}); }, badMode(0, "9")},
      {"duplicate before a later fault", [](AppConfig& a) { files(a, {{"a", "/a", ""}, {"b", "/a", ""}, {"", "", ""}}); },
       "install.files[1].dest /a is already installed by install.files[0]"},
      // package.depends
      {"dependencies of every family", [](AppConfig& a) {
         // Filled as debian, rpm, arch, the order "families in order" confirms by reporting debian
         // first. The families differ: Debian takes "|" and "[ ]", which rpm refuses; rpm takes
         // "/" and "_", which Debian refuses; and arch takes "@" but no blanks, so "gtk3 >= 3.24"
         // fails there.
         a.Package.Depends = {{"libgtk-3-0 (>= 3.24)", "libc6:any | libc6-dev [amd64]", "foo (<< 2.0~rc1+b1)"},
                              {"gtk3 >= 3.24", "(python3 or python3.11)", "/usr/bin/sh", "perl(Foo::Bar) >= 1.0_1"},
                              {"gtk3>=3.24", "python:3.11", "lib32-foo@x.y+z_w<1"}};
       }, ""},
      {"debian list of two", [](AppConfig& a) { a.Package.Depends.Debian = {"a, b"}; }, badDepends("debian", 0, "a, b")},
      {"debian empty", [](AppConfig& a) { a.Package.Depends.Debian = {"a", ""}; }, badDepends("debian", 1, "")},
      {"debian of blanks", [](AppConfig& a) { a.Package.Depends.Debian = {"  "}; }, badDepends("debian", 0, "  ")},
      {"debian with a line feed", [](AppConfig& a) { a.Package.Depends.Debian = {"a\nPre-Depends: evil"}; },
       "invalid package.depends.debian[0]: control character U+000A"},
      {"debian with a variable", [](AppConfig& a) { a.Package.Depends.Debian = {"${shlibs:Depends}"}; },
       badDepends("debian", 0, "${shlibs:Depends}")},
      {"debian with _", [](AppConfig& a) { a.Package.Depends.Debian = {"a_b"}; }, badDepends("debian", 0, "a_b")},
      {"debian beyond ASCII", [](AppConfig& a) { a.Package.Depends.Debian = {"caf\xc3\xa9"}; },
       badDepends("debian", 0, "caf\xc3\xa9")},
      {"rpm macro", [](AppConfig& a) { a.Package.Depends.RPM = {"%{name}-libs"}; }, badDepends("rpm", 0, "%{name}-libs")},
      {"rpm shell", [](AppConfig& a) { a.Package.Depends.RPM = {"%(touch /tmp/pwned)"}; },
       badDepends("rpm", 0, "%(touch /tmp/pwned)")},
      {"rpm list of two", [](AppConfig& a) { a.Package.Depends.RPM = {"a, b"}; }, badDepends("rpm", 0, "a, b")},
      {"rpm with a tab", [](AppConfig& a) { a.Package.Depends.RPM = {"a\tb"}; },
       "invalid package.depends.rpm[0]: control character U+0009"},
      {"rpm with |", [](AppConfig& a) { a.Package.Depends.RPM = {"a | b"}; }, badDepends("rpm", 0, "a | b")},
      {"rpm empty", [](AppConfig& a) { a.Package.Depends.RPM = {""}; }, badDepends("rpm", 0, "")},
      {"arch with a blank", [](AppConfig& a) { a.Package.Depends.Arch = {"gtk3 >= 3.24"}; },
       badDepends("arch", 0, "gtk3 >= 3.24")},
      {"arch leaving its quotes", [](AppConfig& a) { a.Package.Depends.Arch = {"a')\nrm -rf ~\n#"}; },
       "invalid package.depends.arch[0]: control character U+000A"},
      {"arch quote", [](AppConfig& a) { a.Package.Depends.Arch = {"a'b"}; }, badDepends("arch", 0, "a'b")},
      {"arch command substitution", [](AppConfig& a) { a.Package.Depends.Arch = {"$(id)"}; }, badDepends("arch", 0, "$(id)")},
      {"arch empty", [](AppConfig& a) { a.Package.Depends.Arch = {""}; }, badDepends("arch", 0, "")},
      {"families in order", [](AppConfig& a) { a.Package.Depends = {{"_"}, {"%"}, {"'"}}; }, badDepends("debian", 0, "_")},
      {"rpm before arch", [](AppConfig& a) { a.Package.Depends = {{"ok"}, {"%"}, {"'"}}; }, badDepends("rpm", 0, "%")},
      // flatpak.runtime and flatpak.sdk
      {"runtime and SDK", [](AppConfig& a) { a.Flatpak.Runtime = "org.gnome.Platform"; a.Flatpak.SDK = "org.gnome.Sdk"; }, ""},
      {"runtime of two parts", [](AppConfig& a) { a.Flatpak.Runtime = "org.gnome"; },
       badRef("flatpak.runtime", "org.gnome")},
      {"runtime with a branch", [](AppConfig& a) { a.Flatpak.Runtime = "org.gnome.Platform//46"; },
       badRef("flatpak.runtime", "org.gnome.Platform//46")},
      {"runtime with a line feed", [](AppConfig& a) { a.Flatpak.Runtime = "org.a.b\n"; },
       "invalid flatpak.runtime: control character U+000A"},
      {"SDK with a quote", [](AppConfig& a) { a.Flatpak.SDK = "org.a.\"b"; }, badRef("flatpak.sdk", "org.a.\"b")},
      {"SDK part starting with a digit", [](AppConfig& a) { a.Flatpak.SDK = "org.1a.b"; }, badRef("flatpak.sdk", "org.1a.b")},
      {"SDK not UTF-8", [](AppConfig& a) { a.Flatpak.SDK = "org.a.\xff"; }, "invalid flatpak.sdk: invalid UTF-8"},
      {"runtime before SDK", [](AppConfig& a) { a.Flatpak.Runtime = "x"; a.Flatpak.SDK = "y"; }, badRef("flatpak.runtime", "x")},
      // After every earlier rule, in this order.
      {"runtime version before files", [](AppConfig& a) { a.Flatpak.RuntimeVersion = "-"; files(a, {{"", "", ""}}); },
       "invalid flatpak.runtime_version: -"},
      {"architecture spelling before files",
       [](AppConfig& a) { a.Architectures = {"x.y"}; a.Build.PerArch = {{"x.y", {{"make"}, "out"}}}; files(a, {{"", "", ""}}); },
       "invalid architecture name: x.y (letters, digits, \"_\" and \"-\" only)"},
      {"files before depends", [](AppConfig& a) { files(a, {{"a", "/", ""}}); a.Package.Depends.Debian = {","}; },
       badDest(0, "/")},
      {"depends before runtime", [](AppConfig& a) { a.Package.Depends.Arch = {" "}; a.Flatpak.Runtime = "x"; },
       badDepends("arch", 0, " ")},
  };
  // Same per-case loop; these rules are checked after all earlier ones, so each case sets only
  // faults meant to surface here.
  for (const RuleCase& c : cases) {
    AppConfig app = base();
    c.change(app);
    // Exact comparison, so the ordering cases at the end of the table also prove runtime_version
    // and architecture spelling are checked before install.files.
    EXPECT_EQ(outcome(app), c.want) << c.name;
  }
}

// No cache is seeded here. Both list URLs point at a local server whose license list answers 404,
// so any fetch would fail; this test shows which faults are reported without a fetch.
TEST(Validate, ListsAreLoadedOnlyAfterPresenceAndNameChecks) {
  testing::TempDir home;
  // A local HTTP server that serves given bodies and status codes per path and counts requests.
  testing::HttpServer server;
  testing::ScopedEnv env;
  env.Set("XDG_CONFIG_HOME", home.path());
  env.Set("TESSALOOM_SPDX_LICENSES_URL", server.URL("/licenses.json"));
  env.Set("TESSALOOM_SPDX_EXCEPTIONS_URL", server.URL("/exceptions.json"));
  server.Serve("/licenses.json", "", 404);

  AppConfig noLicence = base();
  noLicence.Package.License = "";
  // A presence fault is reported before the lists are needed.
  EXPECT_EQ(outcome(noLicence), "package.license required");
  AppConfig badArch = base();
  badArch.Architectures = {".."};
  // A path-name fault is reported before the lists are needed.
  EXPECT_EQ(outcome(badArch), "invalid architecture name: ..");
  AppConfig badText = base();
  badText.Install.Icon = "x\n";
  // A control character in a text field is reported before the lists are needed.
  EXPECT_EQ(outcome(badText), "invalid install.icon: control character U+000A");
  // Zero requests proves the three faults above stopped Validate before it tried to load the list,
  // rather than the fetch error being hidden by an earlier fault.
  EXPECT_EQ(server.Hits("/licenses.json"), 0);
  // No tessaloom directory was created under the configuration home, so nothing was written to the
  // cache either.
  EXPECT_FALSE(util::FileExists(home / "tessaloom"));

  // A list that cannot be fetched is reported before any source problem.
  AppConfig binary = base();
  binary.Source.Type = "binary";
  // A binary source without binaries reports the fetch failure, not "binary source requires
  // source.binaries". RuleOrderTable shows a bad licence reported after that binaries check, so
  // the lists are loaded before the source checks, while an unknown license is reported after
  // them.
  EXPECT_EQ(outcome(binary), "failed to fetch " + server.URL("/licenses.json"));

  // An empty licence list makes every licence unknown.
  server.Serve("/licenses.json", R"({"licenses":[]})");
  // The exceptions list is served too, so loading succeeds and only the lookup can fail.
  server.Serve("/exceptions.json", R"({"exceptions":[]})");
  // With an empty list, even MIT is refused, so license acceptance rests wholly on the loaded list
  // and not on names known elsewhere.
  EXPECT_EQ(outcome(base()), "unknown SPDX license: MIT");
}

}  // namespace
}  // namespace tessaloom::config
