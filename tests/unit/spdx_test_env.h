// Shared by the in-process SPDX tests: the fixture lists, and a cache
// directory seeded with them.
#pragma once
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "support/run_binary.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "util/fs.h"

namespace tessaloom::testing {

inline std::string FixtureLicenses() { return ReadFile(SourceDir() + "/tests/fixtures/spdx/licenses.json"); }
inline std::string FixtureExceptions() { return ReadFile(SourceDir() + "/tests/fixtures/spdx/exceptions.json"); }

// Copies the fixture lists into <configHome>/tessaloom/spdx.
inline void SeedCache(const std::string& configHome) {
  const std::string dir = configHome + "/tessaloom/spdx";
  if (util::MkdirAll(dir, 0755)) throw std::runtime_error("mkdir " + dir);
  WriteFile(dir + "/licenses.json", FixtureLicenses());
  WriteFile(dir + "/exceptions.json", FixtureExceptions());
}

}  // namespace tessaloom::testing
