// validate: loads one app configuration, fills its gaps from the system
// configuration and checks it completely, licence included.
#include "cli/app_config.h"
#include "cli/commands.h"
#include "cli/config_path.h"
#include "cli/flags.h"
#include "config/load.h"
#include "config/merge.h"
#include "config/validate.h"
#include "license/spdx_cache.h"
#include "util/errors.h"

namespace tessaloom::cli {

void runValidate(const Args& args, std::ostream& out, std::ostream& err) {
  FlagSet flags("validate");
  std::string& configPath = flags.Text("config", "app config file");
  flags.Parse(args);
  // Unlike generate, validate never falls back to the system configuration's
  // file name: it always checks the file it was given.
  if (configPath.empty()) throw util::Exit(1, "", "--config is required\n");

  // A missing or broken system configuration leaves the defaults in place.
  config::SystemConfig system = config::LoadSystemConfig(resolveSystemConfigPath()).first;
  config::AppConfig app = loadAppConfig(configPath, err);
  config::ApplySystemDefaults(app, system);
  config::Validate(app, license::LoadSPDXList);
  out << "configuration valid\n";
}

}  // namespace tessaloom::cli
