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
  // install.files packed for the families that take an archive:
  // "<name>-extra-<arch>.tar", and its digest once it is written.
  std::string ExtraTar;
  std::string ExtraSHA256;
};

// One install.files entry as the family's packaging files name it. Its
// staged copy is extra/<arch>/<Dest without its leading "/"> beside them.
struct ExtraFile {
  std::string Dest;       // the absolute path it is installed as
  std::string Parent;     // Dest's directory
  std::string AppDest;    // inside Flatpak: /usr/... as /app/..., anything else below /app
  std::string AppParent;  // AppDest's directory
  // Parent and AppParent ending in "/": the copy is made into them, so a
  // directory already there (one the package installs other files into)
  // takes the entry in place rather than a copy of it one level down.
  std::string Into, AppInto;
  bool ManPage = false;   // below /usr/share/man, which rpm compresses
  bool Config = false;    // below /etc: a configuration file the user may edit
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
  std::string ReleaseDate;     // "2026-01-01", the AppStream release's form
  std::string Runtime;         // flatpak.runtime or org.freedesktop.Platform
  std::string SDK;             // flatpak.sdk or org.freedesktop.Sdk
  std::vector<std::string> Depends;  // package.depends of the family
  std::vector<ExtraFile> ExtraFiles;
  bool Prep = false;  // the specs need a %prep: a licence file or install.files to unpack
  std::vector<std::string> ConfigFiles;  // the ExtraFiles below /etc, without the leading "/"
  // The AppStream metadata: "<AppID>.metainfo.xml", the desktop entry it
  // launches as the family installs it, the description's paragraphs.
  std::string MetainfoFile, MetainfoSHA256;
  std::string DesktopID;
  std::vector<std::string> DescriptionParagraphs;
};

// The Flatpak application ID, also the AppStream component's ID:
// flatpak.app_id or org.example.<name>.
std::string AppIDOf(const config::AppConfig& app);

// The paragraphs of a description: its blank-line-separated parts, each
// part's lines joined with a space; the summary when there is no description.
std::vector<std::string> Paragraphs(const std::string& description, const std::string& summary);

// Builds the Context of one family (see vocab.h) over the files found for
// it (the icon's kind and size choose its directory; without inputs a
// 128x128 PNG is assumed). Pure: reads nothing, never fails.
Context NewPackaging(config::AppConfig app, std::string_view family, Time now, const Inputs& inputs = {});

// The name every staged file of an architecture's executable has.
std::string StagedBinaryName(std::string_view package, std::string_view arch);

// The time in UTC as "Thu, 01 Jan 2026 04:30:00 +0000" (the Debian
// changelog's date form), independent of the process's locale and zone.
std::string FormatDate(Time t);
// The same day as "2026-01-01" (ISO 8601, an AppStream release's date).
std::string FormatDay(Time t);
// The same day as "Thu Jan 01 2026", the form of an RPM changelog entry;
// a time before 1990, which rpm refuses there, as its first day, 1990-01-01.
std::string FormatChangelogDate(Time t);

// The Context as template data: every field under its own name, those of the
// app configuration directly at the top.
Value ContextValue(const Context& ctx);

}  // namespace tessaloom::packaging
