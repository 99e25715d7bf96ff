// App configurations the packaging tests render: an ordinary GUI app, a
// command-line tool, and one whose values carry every character the file
// formats treat specially. Shared by the golden-file and real-tool tests.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "config/records.h"

namespace tessaloom::testing {

struct PackagingCase {
  std::string name;  // directory under tests/golden/packaging
  config::AppConfig app;
};

// "gui", "cli" and "awkward".
std::vector<PackagingCase> PackagingCases();

// 2026-01-01 04:30:00 UTC, the time every golden file was made with.
std::chrono::system_clock::time_point PackagingTime();

}  // namespace tessaloom::testing
