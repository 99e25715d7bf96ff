// The manual pages of the build (<build>/man/, every page there, so one added
// later is checked too): each passes mandoc's lint, and tessaloom(1) names
// every command and flag the tool itself lists, read from its own usage and
// flag listings so the two cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tessaloom::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> builtPages() {
  std::vector<std::string> pages;
  for (const auto& entry : fs::directory_iterator(BuildDir() + "/man")) {
    if (entry.is_regular_file()) pages.push_back(entry.path().string());
  }
  return pages;
}

// The page as mandoc renders it for a terminal, in lines too wide to be
// broken, without the overstrikes of bold ("b\bb") and underlined ("_\bb")
// text: a backspace takes back the character before it.
std::string rendered(const std::string& page) {
  RunResult r = RunProgram("mandoc", {"-T", "ascii", "-O", "width=300", page});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text;
  for (char c : r.out) {
    if (c != '\b') {
      text += c;
    } else if (!text.empty()) {
      text.pop_back();
    }
  }
  return text;
}

// The rendered page's sections by heading (the lines at the left margin).
std::map<std::string, std::string> sections(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line, heading;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != ' ') {
      heading = line;
    } else {
      out[heading] += line + "\n";
    }
  }
  return out;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

TEST(ManualTest, EveryBuiltPagePassesMandocLint) {
  const std::vector<std::string> pages = builtPages();
  ASSERT_FALSE(pages.empty()) << "no page in " << BuildDir() << "/man";
  EXPECT_TRUE(fs::exists(BuildDir() + "/man/tessaloom.1"));
  for (const std::string& page : pages) {
    RunResult r = RunProgram("mandoc", {"-T", "lint", "-W", "warning", page});
    EXPECT_EQ(r.status, 0) << page;
    EXPECT_EQ(r.out, "") << page;
    EXPECT_EQ(r.err, "") << page;
  }
}

TEST(ManualTest, ToolPageNamesEveryCommandAndFlagOfTheTool) {
  TempDir t;
  const std::string text = rendered(BuildDir() + "/man/tessaloom.1");
  const std::map<std::string, std::string> page = sections(text);
  const std::string synopsis = page.count("SYNOPSIS") ? page.at("SYNOPSIS") : "";
  const std::string commands = page.count("COMMANDS") ? page.at("COMMANDS") : "";
  ASSERT_NE(synopsis, "");
  ASSERT_NE(commands, "");

  // Every command of the usage in the synopsis, with the flags and choices
  // of its line; its other words (example file names) somewhere in the page.
  RunResult usage = RunTool({}, {.cwd = t.path()});
  ASSERT_EQ(usage.status, 1);
  std::vector<std::string> listed;
  std::istringstream lines(usage.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> w = words(line);
    if (w.size() < 2 || w[0] != "tessaloom") continue;
    listed.push_back(w[1]);
    EXPECT_NE(synopsis.find("tessaloom " + w[1]), std::string::npos) << w[1] << " missing from SYNOPSIS";
    for (size_t i = 2; i < w.size(); ++i) {
      std::string word = w[i];
      std::erase(word, '[');
      std::erase(word, ']');
      const bool shape = word[0] == '-' || word.find('|') != std::string::npos;
      EXPECT_NE((shape ? synopsis : text).find(word), std::string::npos) << word << " (of " << w[1] << ") missing";
    }
  }
  ASSERT_GE(listed.size(), 3u) << usage.out;

  // Every command the page shows is one the tool knows; each one's flags, as
  // its own listing gives them, are explained under COMMANDS; a command with
  // a usage line of its own has it in the page.
  std::vector<std::string> shown;
  std::istringstream synopsisLines(synopsis);
  for (std::string line; std::getline(synopsisLines, line);) {
    std::vector<std::string> w = words(line);
    if (w.size() >= 2 && w[0] == "tessaloom") shown.push_back(w[1]);
  }
  for (const std::string& command : listed) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), command), shown.end()) << command;
  }
  for (const std::string& command : shown) {
    RunResult help = RunTool({command, "-h"}, {.cwd = t.path()});
    EXPECT_EQ(help.err.find("unknown command"), std::string::npos) << command;
    std::istringstream out(help.out + help.err);
    for (std::string line; std::getline(out, line);) {
      if (line.rfind("  -", 0) == 0) {
        const std::string flag = "-" + words(line)[0];
        EXPECT_NE(commands.find(flag), std::string::npos) << flag << " of " << command << " not explained";
      } else if (line.rfind("Usage: ", 0) == 0) {
        EXPECT_NE(synopsis.find(line.substr(7)), std::string::npos) << line;
      }
    }
  }
  EXPECT_TRUE(fs::is_empty(t.path())) << "a command run for its help wrote a file";
}

}  // namespace
}  // namespace tessaloom::testing
