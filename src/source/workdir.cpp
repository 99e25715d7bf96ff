// The tool's directory paths (see workdir.h).
#include "source/workdir.h"

#include "util/errors.h"
#include "util/path.h"

namespace tessaloom::source {

std::string BuildWorkDir() { return util::Join({".tessaloom", "build"}); }

std::string distDir(const std::string& outputDir, const std::string& arch) {
  if (arch.empty() || arch == "." || arch == ".." || arch.find('/') != std::string::npos) {
    throw util::Fatal("invalid architecture name: " + arch);
  }
  return util::Join({outputDir, "dist", arch});
}

}  // namespace tessaloom::source
