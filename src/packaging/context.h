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
#include "packaging/value.h"

namespace tessaloom::packaging {

using Time = std::chrono::system_clock::time_point;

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
};

// Builds the Context of one family (see vocab.h). Pure: reads nothing,
// never fails.
Context NewPackaging(config::AppConfig app, std::string_view family, Time now);

// The time in UTC as "Thu, 01 Jan 2026 04:30:00 +0000" (the Debian
// changelog's date form), independent of the process's locale and zone.
std::string FormatDate(Time t);

// The Context as template data: every field under its own name, those of the
// app configuration directly at the top.
Value ContextValue(const Context& ctx);

}  // namespace tessaloom::packaging
