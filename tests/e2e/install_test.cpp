// `cmake --install` of the build directory into a staging root (DESTDIR):
// exactly the tool, its manual pages, its completions and, when the source
// tree has them, its schemas; nothing of the library, the tests or
// GoogleTest. The installed tool runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tessaloom::testing {
namespace {

namespace fs = std::filesystem;

// Every path below root that is not a directory, relative to it.
std::set<std::string> filesBelow(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!fs::is_directory(entry.symlink_status())) {
      files.insert(fs::relative(entry.path(), root).string());
    }
  }
  return files;
}

TEST(InstallTest, InstallsExactlyTheToolItsPagesCompletionsAndSchemas) {
  TempDir t;
  const std::string dest = t / "stage";
  RunResult r =
      RunProgram("cmake", {"--install", BuildDir(), "--prefix", "/usr"}, {.cwd = t.path(), .env = {{"DESTDIR", dest}}});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  std::set<std::string> want = {
      "usr/bin/tessaloom",
      "usr/share/man/man1/tessaloom.1",
      "usr/share/bash-completion/completions/tessaloom",
      "usr/share/zsh/vendor-completions/_tessaloom",
      "usr/share/fish/vendor_completions.d/tessaloom.fish",
  };
  // Each built page goes to the directory of its section.
  for (const auto& page : fs::directory_iterator(BuildDir() + "/man")) {
    const std::string name = page.path().filename().string();
    want.insert("usr/share/man/man" + name.substr(name.rfind('.') + 1) + "/" + name);
  }
  if (fs::is_directory(SourceDir() + "/schema")) {
    for (const std::string& f : filesBelow(SourceDir() + "/schema")) want.insert("usr/share/tessaloom/schema/" + f);
  }
  EXPECT_EQ(filesBelow(dest), want);

  EXPECT_EQ(ModeOf(dest + "/usr/bin/tessaloom"), 0755);
  EXPECT_EQ(ModeOf(dest + "/usr/share/man/man1/tessaloom.1"), 0644);
  EXPECT_EQ(ReadFile(dest + "/usr/share/man/man1/tessaloom.1"), ReadFile(BuildDir() + "/man/tessaloom.1"));
  EXPECT_EQ(ReadFile(dest + "/usr/share/bash-completion/completions/tessaloom"),
            ReadFile(SourceDir() + "/completions/tessaloom.bash"));

  // The installed tool, offline: an unknown command gets the usage.
  RunResult run = RunProgram(dest + "/usr/bin/tessaloom", {"frobnicate"}, {.cwd = t.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "unknown command: frobnicate\n");
  EXPECT_EQ(run.out.rfind("Usage:\n  tessaloom init", 0), 0u) << run.out;
}

}  // namespace
}  // namespace tessaloom::testing
