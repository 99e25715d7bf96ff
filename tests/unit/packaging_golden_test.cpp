// Every file of both targets for each test configuration, compared byte for
// byte with tests/golden/packaging/<case>/. UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "packaging/generators.h"
#include "support/packaging_cases.h"
#include "support/packaging_inputs.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "util/fs.h"

namespace tessaloom::packaging {
namespace {

namespace fs = std::filesystem;
using testing::PackagingCases;
using testing::PackagingTime;
using testing::TempDir;

// Relative paths of the regular files below dir, sorted.
std::set<std::string> filesBelow(const std::string& dir) {
  // A missing directory yields an empty set rather than an iterator error, so an absent golden
  // case shows up as a file-set mismatch.
  std::set<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Paths relative to dir let the produced and golden sets be compared directly. Directories and
    // other non-regular entries are left out.
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).string());
  }
  return out;
}

TEST(PackagingGoldenTest, EveryFileOfEveryTarget) {
  // Only the exact value "1" turns on rewriting.
  const bool update = std::getenv("UPDATE_GOLDEN") && std::string(std::getenv("UPDATE_GOLDEN")) == "1";
  for (auto c : PackagingCases()) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    // c is a copy, so pointing its output at this temp dir leaves the shared case list untouched.
    c.app.OutputDir = tmp / "out";
    // The build results must exist before Native and Flatpak read them.
    testing::WriteBuildResults(c.app);
    Native(PackagingTime(), c.app);
    Flatpak(PackagingTime(), c.app);
    const std::string produced = tmp / "out/packaging";
    const std::string golden = testing::SourceDir() + "/tests/golden/packaging/" + c.name;
    std::set<std::string> files = filesBelow(produced);
    if (update) {
      // Clearing first drops golden files the generators no longer produce.
      util::RemoveAll(golden);
      for (const auto& f : files) testing::WriteFile(golden + "/" + f, testing::ReadFile(produced + "/" + f));
      continue;
    }
    EXPECT_EQ(files, filesBelow(golden)) << "file set differs from " << golden;
    for (const auto& f : files) {
      // A file missing from golden is already reported by the set comparison, so reading it is
      // skipped.
      if (!fs::exists(golden + "/" + f)) continue;
      EXPECT_EQ(testing::ReadFile(produced + "/" + f), testing::ReadFile(golden + "/" + f)) << f;
    }
  }
}

}  // namespace
}  // namespace tessaloom::packaging
