// The record every packaging template is executed over: the app
// configuration itself, so its fields read as the Context's own, plus the
// values derived for one packaging family (architectures and licence in its
// vocabulary, the run's date, install directories).
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/records.h"
#include "packaging/inputs.h"
#include "packaging/value.h"

namespace tessaloom::packaging {

using Time = std::chrono::system_clock::time_point;

// One architecture's executable as the family's directory holds it.
struct StagedBinary {
  std::string Arch;    // in the family's words
  std::string File;    // "<name>-<arch>", beside the packaging files
  std::string SHA256;  // set once the file is staged
  std::string From;    // the architecture as configured, whose build result holds it
};

struct Context : config::AppConfig {
  std::string Arch;            // never set
  std::string ArchNormalized;  // never set
  std::vector<std::string> ArchitecturesNormalized;
  std::string Date;
  std::string LicenseNormalized;
  std::string DesktopDir;
  std::string IconDir;
  std::string BinaryPath;  // never set
  // Architecture as written -> dist/<arch>/<Install.Binary>.
  std::map<std::string, std::string> BinaryPaths;

  // The files staged beside the packaging files, which name them.
  std::vector<StagedBinary> Binaries;  // one per architecture in the family's words
  std::string IconFile;                // "<name>.png" or "<name>.svg"; "" without an icon
  std::string IconSHA256, DesktopSHA256, LicenseSHA256;  // set as they are staged
  std::string LicenseText;             // the licence file's text, "" without one
  // The desktop entry's Exec is <CommandDir>/<Install.Binary>; empty inside
  // Flatpak, whose command is found on its PATH.
  std::string CommandDir;
  std::string AppID;           // flatpak.app_id or org.example.<name>
  std::string RuntimeVersion;  // flatpak.runtime_version or 23.08
  std::string ChangelogDate;   // "Thu Jan 01 2026", the RPM changelog's form
};

// Builds the Context of one family (see vocab.h) over the files found for
// it (the icon's kind and size choose its directory; without inputs a
// 128x128 PNG is assumed). Pure: reads nothing, never fails.
Context NewPackaging(config::AppConfig app, std::string_view family, Time now, const Inputs& inputs = {});

// The name every staged file of an architecture's executable has.
std::string StagedBinaryName(std::string_view package, std::string_view arch);

// The time in UTC as "Thu, 01 Jan 2026 04:30:00 +0000" (the Debian
// changelog's date form), independent of the process's locale and zone.
std::string FormatDate(Time t);
// The same day as "Thu Jan 01 2026", the form of an RPM changelog entry.
std::string FormatChangelogDate(Time t);

// The Context as template data: every field under its own name, those of the
// app configuration directly at the top.
Value ContextValue(const Context& ctx);

}  // namespace tessaloom::packaging
