// Shared by the in-process SPDX tests: environment variables set for one
// test and restored afterwards, the fixture lists, and a cache directory
// seeded with them.
#pragma once
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "util/fs.h"

namespace tessaloom::testing {

// Sets (or, with nullopt, unsets) variables; the destructor restores them.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, old] : saved_) {
      if (old) ::setenv(name.c_str(), old->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, std::optional<std::string> value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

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
