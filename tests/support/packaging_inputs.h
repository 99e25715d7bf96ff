// The files a packaging test's configuration names, made as a build would
// leave them: each architecture's executable in <OutputDir>/dist/<arch>/,
// the icon and the licence file beside the first one, and every
// install.files source in each.
#pragma once
#include <string>

#include "config/records.h"

namespace tessaloom::testing {

// A PNG image of w by h pixels (one colour).
std::string Png(unsigned w, unsigned h);
// A small SVG document.
std::string Svg();
// A small manual page for the command name, in roff.
std::string ManPage(const std::string& name);

struct BuildResultFiles {
  std::string executable = "#!/bin/sh\necho hello\n";
  unsigned iconSize = 48;  // the PNG's width and height; an icon named *.svg gets Svg()
  std::string license = "Permission is granted.\n";
};

// Writes the files under app.OutputDir (made when missing).
void WriteBuildResults(const config::AppConfig& app, const BuildResultFiles& files = {});

}  // namespace tessaloom::testing
