// The shell completions in completions/, each asked by its real shell what a
// Tab offers: bash with only the script sourced (no bash-completion package),
// fish through `complete -C`, zsh through a real line editor on a
// pseudo-terminal (tests/tools/zsh-complete).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tessaloom::testing {
namespace {

using Offers = std::set<std::string>;

// Each driver completes every line it is given and prints, per line, the
// candidates one a line, then "<end>".

// Fills COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT as bash does for a
// line with the cursor at its end, then calls the function that
// `complete -F` registered for tessaloom.
const char kBashDriver[] = R"sh(
source "$1" || exit 1
shift
read -ra spec <<<"$(complete -p tessaloom)"
fn=
for ((i = 0; i < ${#spec[@]}; i++)); do [[ ${spec[i]} == -F ]] && fn=${spec[i + 1]}; done
[[ -n $fn ]] || { echo "no complete -F for tessaloom" >&2; exit 1; }
for COMP_LINE; do
  COMP_POINT=${#COMP_LINE}
  read -ra COMP_WORDS <<<"$COMP_LINE"
  [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$fn" tessaloom "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" '<end>'
done
)sh";

const char kFishDriver[] = R"fish(
source $argv[1]; or exit 1
for line in $argv[2..]
    complete -C $line
    echo '<end>'
end
)fish";

struct Shell {
  const char* name;
  std::string program;
  std::vector<std::string> args;  // the lines are added after these
};

std::vector<Shell> shells() {
  const std::string dir = SourceDir() + "/completions";
  return {
      {"bash", "bash", {"--norc", "--noprofile", "-c", kBashDriver, "bash", dir + "/tessaloom.bash"}},
      {"fish", "fish", {"--no-config", "-c", kFishDriver, dir + "/tessaloom.fish"}},
      // The pseudo-terminal session is bounded: a shell waiting for input
      // that never comes fails the test instead of hanging the suite.
      {"zsh", "timeout", {"120", "zsh", "-f", SourceDir() + "/tests/tools/zsh-complete", dir}},
  };
}

// The candidates of each line: the text before a tab (fish adds a
// description), a directory's closing "/" left out, empty lines skipped.
std::vector<Offers> offersPerLine(const std::string& out) {
  std::vector<Offers> all(1);
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line == "<end>") {
      all.emplace_back();
      continue;
    }
    line = line.substr(0, line.find('\t'));
    if (!line.empty() && line.back() == '/') line.pop_back();
    if (!line.empty()) all.back().insert(line);
  }
  all.pop_back();  // after the last "<end>"
  return all;
}

struct CompletionCase {
  std::string line;  // what is typed before the Tab
  Offers want;
};

TEST(CompletionTest, EveryShellOffersTheCommandsFlagsTargetsAndFiles) {
  TempDir t;
  // The directory completed in: configuration files, a directory that may
  // hold more, and files that are none.
  const std::string work = t / "work";
  for (const char* name : {"app.yaml", "other.yml", "app.json", "notes.txt", "app.yaml.bak", "configs/x.yaml"}) {
    WriteFile(work + "/" + name, "");
  }
  WriteFile(t / "home/.keep", "");
  const CompletionCase cases[] = {
      {"tessaloom ", {"init", "validate", "generate", "spdx"}},
      {"tessaloom gen", {"generate"}},
      {"tessaloom init --", {"--json", "--system"}},
      {"tessaloom validate --", {"--config"}},
      {"tessaloom generate --", {"--target", "--config", "--dry-run"}},
      {"tessaloom generate --target ", {"native", "flatpak"}},
      {"tessaloom generate --dry-run --target f", {"flatpak"}},
      {"tessaloom generate --config ", {"app.yaml", "other.yml", "app.json", "configs"}},
      {"tessaloom validate --config app", {"app.yaml", "app.json"}},
      {"tessaloom spdx ", {"update"}},
      {"tessaloom spdx update ", {}},
  };
  for (const Shell& shell : shells()) {
    std::vector<std::string> args = shell.args;
    for (const CompletionCase& c : cases) args.push_back(c.line);
    // The shells' own files go to home/ and xdg/ beside the directory
    // completed in, not into it.
    RunResult r =
        RunProgram(shell.program, args, {.cwd = work, .env = {{"HOME", t / "home"}, {"XDG_CONFIG_HOME", t / "xdg"}}});
    EXPECT_EQ(r.status, 0) << shell.name << ": " << r.err;
    const std::vector<Offers> got = offersPerLine(r.out);
    ASSERT_EQ(got.size(), std::size(cases)) << shell.name << "\n" << r.out << r.err;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], cases[i].want) << shell.name << " \"" << cases[i].line << "\"";
    }
  }
}

TEST(CompletionTest, ZshReadsItsFunctionWithoutError) {
  RunResult r = RunProgram("zsh", {"-n", SourceDir() + "/completions/_tessaloom"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tessaloom::testing
