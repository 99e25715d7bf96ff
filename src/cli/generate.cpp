// generate: loads and validates the app configuration, prepares the source,
// builds once per architecture when asked to, and writes the packaging files
// of one target. Only the order of the steps lives here.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/app_config.h"
#include "cli/commands.h"
#include "cli/config_path.h"
#include "cli/flags.h"
#include "cli/progress.h"
#include "config/load.h"
#include "config/merge.h"
#include "config/validate.h"
#include "license/spdx_cache.h"
#include "packaging/generators.h"
#include "packaging/targets.h"
#include "source/build.h"
#include "source/prepare.h"
#include "util/errors.h"

namespace tessaloom::cli {

namespace {

// Year 9999's last second: later dates cannot be written in the packaging files.
constexpr long long kLastEpochSecond = 253402300799LL;

// The date of every packaging file of the run: SOURCE_DATE_EPOCH (decimal
// seconds) when the user's environment sets it, for reproducible output;
// otherwise the clock. Read before source preparation sets it to 0 for the
// children.
packaging::Time packagingTime() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (!epoch || !*epoch) return std::chrono::system_clock::now();
  long long seconds = 0;
  for (const char* p = epoch; *p; ++p) {
    if (*p < '0' || *p > '9' || seconds > (kLastEpochSecond - (*p - '0')) / 10) {
      throw util::Fatal(std::string("invalid SOURCE_DATE_EPOCH: ") + epoch);
    }
    seconds = seconds * 10 + (*p - '0');
  }
  return packaging::Time(std::chrono::seconds(seconds));
}

}  // namespace

void runGenerate(const Args& args, std::ostream&, std::ostream& err) {
  FlagSet flags("generate");
  std::string& configPath = flags.Text("config", "app config file");
  std::string& target = flags.Text("target", "build target");
  bool& dryRun = flags.Bool("dry-run", "render only");
  flags.Parse(args);

  if (target.empty()) throw util::Exit(1, "", "--target is required\n");
  // A system configuration that cannot be read leaves its defaults in place.
  config::SystemConfig system = config::LoadSystemConfig(resolveSystemConfigPath()).first;
  std::string path = configPath.empty() ? system.AppConfig.Filename : configPath;
  if (path.empty()) throw util::Exit(1, "", "no app config specified\n");

  config::AppConfig app = loadAppConfig(path, err);
  config::ApplySystemDefaults(app, system);
  config::Validate(app, license::LoadSPDXList);

  const packaging::Time now = packagingTime();
  // A misspelt target ends the run before the source is touched: no work
  // directory emptied, no clone, download or build for nothing.
  if (!packaging::IsTarget(target)) throw util::Exit(1, "", "unknown target: " + target + "\n");
  // Steps are shown only from here: every refusal above reads as before.
  const std::unique_ptr<util::Progress> progress = progressForStderr(err);
  // A dry run neither touches the source nor builds: it only renders.
  if (!dryRun) {
    source::Prepare(app, *progress);
    if (app.Build.Required) {
      for (const std::string& arch : app.Architectures) source::BuildForArch(arch, app, *progress);
    }
  }

  for (const std::string& written : packaging::Generate(target, now, app, *progress)) progress->Wrote(written);
}

}  // namespace tessaloom::cli
