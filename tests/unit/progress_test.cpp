// How generate's steps are shown: when, and as what text.
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>

namespace tessaloom::cli {
namespace {

TEST(ProgressTest, ModeFromTheVariableAndTheTerminal) {
  struct Case {
    const char* env;
    bool terminal;
    ProgressMode want;
  };
  const Case cases[] = {
      {nullptr, false, ProgressMode::kOff}, {nullptr, true, ProgressMode::kTerminal},
      {"0", true, ProgressMode::kOff},      {"0", false, ProgressMode::kOff},
      {"1", false, ProgressMode::kLines},   {"1", true, ProgressMode::kLines},
      {"", true, ProgressMode::kTerminal},  {"", false, ProgressMode::kOff},
      {"yes", false, ProgressMode::kOff},   {"01", true, ProgressMode::kTerminal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progressMode(c.env, c.terminal), c.want) << (c.env ? c.env : "unset") << " " << c.terminal;
  }
}

// One download and the steps around it, as every mode shows them.
std::string showRun(ProgressMode mode) {
  std::ostringstream err;
  {
    std::unique_ptr<util::Progress> p = newProgress(mode, err);
    p->Step("fetching http://h/\x1b[2Jx\n");
    p->TransferStarted(2048);
    p->Transferred(1024, 2048);
    p->Transferred(2048, 2048);
    p->TransferEnded(2048);
    p->Step("verifying sha256 ab");
    p->Wrote("out/\xc2\x9b" "a");
  }
  return err.str();
}

TEST(ProgressTest, LinesArePrintableAndOnePerStep) {
  EXPECT_EQ(showRun(ProgressMode::kOff), "");

  const std::string lines = showRun(ProgressMode::kLines);
  EXPECT_TRUE(std::regex_match(lines, std::regex("fetching http://h/\\\\x1b\\[2Jx\\\\n\n"
                                                 "fetched 2\\.0 KiB in [0-9]+\\.[0-9] s \\([0-9.]+ [KMG]?i?B/s\\)\n"
                                                 "verifying sha256 ab\n"
                                                 "wrote out/\\\\u009ba\n")))
      << lines;

  // On a terminal the bar is drawn with the first bytes and the final line
  // takes its place.
  const std::string term = showRun(ProgressMode::kTerminal);
  EXPECT_TRUE(std::regex_match(term, std::regex("fetching http://h/\\\\x1b\\[2Jx\\\\n\n"
                                                "\r\\[#{12}\\.{12}\\]  50%  1\\.0 KiB / 2\\.0 KiB  [0-9.]+ [KMG]?i?B/s"
                                                "(\r\\[#{24}\\] 100%  2\\.0 KiB / 2\\.0 KiB  [0-9.]+ [KMG]?i?B/s *)?"
                                                "\rfetched 2\\.0 KiB in [0-9]+\\.[0-9] s \\([0-9.]+ [KMG]?i?B/s\\) *\n"
                                                "verifying sha256 ab\n"
                                                "wrote out/\\\\u009ba\n")))
      << term;
}

// A run that ends while the bar shows (a failed download) ends the bar's
// line, so the message after it starts a line of its own; a length the
// server did not give shows no bar, only the count.
TEST(ProgressTest, BarWithoutTotalAndCutShort) {
  std::ostringstream err;
  {
    std::unique_ptr<util::Progress> p = newProgress(ProgressMode::kTerminal, err);
    p->TransferStarted(-1);
    p->Transferred(3 << 20, -1);
  }
  EXPECT_TRUE(std::regex_match(err.str(), std::regex("\r3\\.0 MiB  [0-9.]+ [KMG]?i?B/s\n"))) << err.str();
}

// However fast the bytes come, the bar is drawn at most ten times a second
// (and once at least).
TEST(ProgressTest, RedrawsAreThrottled) {
  std::ostringstream err;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<util::Progress> p = newProgress(ProgressMode::kTerminal, err);
  p->TransferStarted(200000);
  for (unsigned long long n = 1; n <= 200000; ++n) p->Transferred(n, 200000);
  const double tenths = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 10;
  const std::string text = err.str();
  const auto draws = std::count(text.begin(), text.end(), '\r');
  EXPECT_GE(draws, 1);
  EXPECT_LE(draws, static_cast<long>(tenths) + 1) << tenths;
}

}  // namespace
}  // namespace tessaloom::cli
