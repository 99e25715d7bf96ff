// The packaging test configurations (see packaging_cases.h).
#include "support/packaging_cases.h"

namespace tessaloom::testing {

// Each call builds fresh configurations by value, so a test may change its copy freely; the brace
// lists fill the records' members in declaration order.
std::vector<PackagingCase> PackagingCases() {
  config::AppConfig gui;
  gui.OutputDir = "out";
  gui.Package = {"hello", "1.2.3", "Say hello", "A small program that says hello.", "MIT",
                 "https://example.com/hello", true};
  gui.Maintainer = {"Jane Doe", "jane@example.com"};
  gui.Architectures = {"x86_64", "aarch64"};
  gui.Install = {"hello", "/usr/bin", "hello.png", "COPYING"};
  gui.Desktop = {true, {"Utility", "Development"}, false};
  gui.Flatpak.FinishArgs = {"--socket=wayland", "--socket=fallback-x11"};
  // The three groups name the same two packages, the version constraint written with parentheses
  // and spaces, with spaces only and with none.
  gui.Package.Depends = {{"xdg-utils", "hicolor-icon-theme (>= 0.17)"}, {"xdg-utils", "hicolor-icon-theme >= 0.17"}, {"xdg-utils", "hicolor-icon-theme>=0.17"}};
  // The sources take different paths in WriteBuildResults: "ui" has no dot and becomes a
  // directory, "hello.1" a manual page, the greeting a text file; only the greeting gives an
  // explicit mode.
  gui.Install.Files = {{"share/greeting.txt", "/usr/share/hello/greeting.txt", "0644"},
                       {"ui", "/usr/share/hello/ui", ""},
                       {"hello.1", "/usr/share/man/man1/hello.1", ""}};

  config::AppConfig cli;
  cli.OutputDir = "out";
  cli.Package = {"tool", "0.9.0", "A command-line tool", "Does one thing well.", "GPL-3.0-or-later",
                 "https://example.org/tool", false};
  cli.Maintainer = {"Sam Roe", "sam@example.org"};
  cli.Architectures = {"amd64", "arm64"};
  // Only three values are given and the icon is empty, so WriteBuildResults writes no icon for
  // this case.
  cli.Install = {"tool", "/usr/libexec/tool", ""};
  // Only this case sets its own runtime and SDK here; FlatpakTestEnv prepares a local pair for
  // each case whose Runtime is not empty.
  cli.Flatpak.Runtime = "org.example.Platform";
  cli.Flatpak.SDK = "org.example.Sdk";

  config::AppConfig awkward;
  awkward.OutputDir = "out";
  // The values carry quotes, dollar and percent signs, backquotes, backslashes, an ampersand and
  // an rpm macro; the description has blank-line paragraphs and a final line of eighty characters
  // or more, so escaping and wrapping are exercised in each format.
  awkward.Package = {"odd-thing", "2.0.1",
                     "Say \"hi\" for $5 & 100% off, it's `fun` \\o/",
                     "First line with $HOME and 50%.\n\nSecond paragraph: \"quoted\", it's `here`.\n"
                     "Third line \\ %{buildroot}.\n\nA last paragraph long enough to be wrapped, as rpmlint refuses a description "
                     "line of eighty characters or more: it is broken at a blank.",
                     "MIT OR Apache-2.0", "https://example.com/a%20b?q=$x&y='z'", true};
  awkward.Maintainer = {"Pat \"Ace\" O'Neil", "pat@example.com"};
  awkward.Architectures = {"amd64"};
  awkward.Install = {"odd-app", "/usr/bin", "assets/logo.svg", "legal/LICENSE.txt"};
  awkward.Desktop = {true, {"Utility"}, true};
  awkward.Flatpak = {{"--env=GREETING=it's \"odd\" $x"}, "com.example.OddApp", ""};
  // Alternatives written with a bar, with "or" inside parentheses, and a constraint with no spaces
  // at all.
  awkward.Package.Depends = {{"python3 (>= 3.9) | perl"}, {"(python3 or python3-minimal)"}, {"python>=3.9"}};
  // The first name has a dot and ends in ".sh", so WriteBuildResults makes it an executable
  // script; its target drops that ending.
  awkward.Install.Files = {{"notes/a%b,c@d=e+f~g.sh", "/usr/libexec/odd-thing/a%b,c@d=e+f~g", ""},
                           {"notes/plain.txt", "/etc/odd-thing/plain.txt", ""}};

  return {{"gui", gui}, {"cli", cli}, {"awkward", awkward}};
}

// Built on sys_days, which counts in UTC, so the value does not depend on the local time zone.
std::chrono::system_clock::time_point PackagingTime() {
  using namespace std::chrono;
  return sys_days(year(2026) / January / 1) + hours(4) + minutes(30);
}

}  // namespace tessaloom::testing
