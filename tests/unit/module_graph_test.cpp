// The modules under src/ depend on each other in one direction only:
// cli → packaging, source → config → license → net, archive → util. Every
// quoted include of every source file is read and each one that crosses
// modules must point to a lower layer; a module that is not in the table
// fails too, so a new one has to be placed deliberately.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "support/run_binary.h"

namespace tessaloom::testing {
namespace {

namespace fs = std::filesystem;

// Higher layers may include lower ones; modules of one layer never include
// each other. settings.h (the tool's settings, nothing but the standard
// library) sits with util.
const std::map<std::string, int> kLayer = {
    {"util", 0}, {"settings.h", 0}, {"net", 1},    {"archive", 1}, {"license", 2},
    {"config", 3}, {"source", 4},   {"packaging", 4}, {"cli", 5},    {"main.cpp", 6},
    {"sanitizer_defaults.cpp", 6},  // linked into the sanitizer builds' programs only
};

// The module of a path relative to src/: its first element.
std::string moduleOf(const std::string& rel) { return rel.substr(0, rel.find('/')); }

TEST(ModuleGraphTest, IncludesRunDownTheLayersOnly) {
  const fs::path src = fs::path(SourceDir()) / "src";
  const std::regex include(R"(^\s*#\s*include\s+"([^"]+)\")");
  std::set<std::string> modules, violations;
  size_t edges = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string from = moduleOf(fs::relative(entry.path(), src));
    modules.insert(from);
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      if (!std::regex_search(line, m, include)) continue;
      const std::string to = moduleOf(m[1]);
      if (to == from || !fs::exists(src / std::string(m[1]))) continue;  // own module, or a generated file
      ++edges;
      modules.insert(to);
      auto f = kLayer.find(from), t = kLayer.find(to);
      if (f == kLayer.end() || t == kLayer.end() || t->second >= f->second) {
        violations.insert(fs::relative(entry.path(), src).string() + " -> " + std::string(m[1]));
      }
    }
  }
  for (const auto& module : modules) EXPECT_TRUE(kLayer.count(module)) << "module without a layer: " << module;
  EXPECT_GT(edges, 50u) << "the include scan found almost nothing";
  for (const auto& v : violations) ADD_FAILURE() << "include against the layers: " << v;
}

}  // namespace
}  // namespace tessaloom::testing
