// The files the packaging files name, found before any packaging file is
// written: each architecture's executable in its build result
// (<output>/dist/<arch>/<install.binary>), and the icon and the licence file
// in a build result (each architecture's, in the configured order) or else
// in the project (the current directory), and each install.files source
// per architecture, in its build result or else in the project. A file missing, unreadable, or an
// icon that is neither PNG nor SVG ends the run here.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "config/records.h"
#include "packaging/icon.h"
#include "util/fs.h"

namespace tessaloom::packaging {

// Where a file was found: under the name rel in the build result of arch
// (<output>/dist/<arch>, whose own directories are reached through no
// link), or in the project when arch is empty. path is how messages show it.
struct FoundFile {
  std::string arch;
  std::string rel;
  std::string path;
  bool directory = false;  // an install.files source may be a whole directory
  bool found() const { return !rel.empty(); }
};

struct Inputs {
  std::map<std::string, FoundFile> binaries;  // architecture as written -> its executable
  FoundFile icon;                             // rel empty without an icon
  IconImage iconImage;
  FoundFile license;                          // rel empty without a licence file
  std::string licenseText;                    // its text, lines ending in "\n" dropped at the end
  // Per install.files entry: architecture as written -> its source.
  std::vector<std::map<std::string, FoundFile>> files;
};

// Finds and checks every file app's packaging files name. Throws
// util::Fatal.
Inputs FindInputs(const config::AppConfig& app);

// Opens a found file (or directory) again, the same way it was found.
// Throws util::Fatal.
util::UniqueFd OpenFound(const FoundFile& f, const std::string& outputDir);

}  // namespace tessaloom::packaging
