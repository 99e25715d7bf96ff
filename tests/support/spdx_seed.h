// The SPDX lists the project ships, and a configuration home whose cache is
// seeded with them (by the same script the benchmarks and the example use).
#pragma once
#include <stdexcept>
#include <string>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tessaloom::testing {

inline std::string FixtureLicenses() { return ReadFile(SourceDir() + "/tests/fixtures/spdx/licenses.json"); }
inline std::string FixtureExceptions() { return ReadFile(SourceDir() + "/tests/fixtures/spdx/exceptions.json"); }

// Copies the fixture lists into <configHome>/tessaloom/spdx.
inline void SeedCache(const std::string& configHome) {
  RunResult r = RunProgram(SourceDir() + "/scripts/seed-spdx-cache", {configHome});
  if (r.status != 0) throw std::runtime_error("seed-spdx-cache " + configHome + ": " + r.err);
}

}  // namespace tessaloom::testing
