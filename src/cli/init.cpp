// init: writes a starter app configuration, or with --system the system
// configuration. It never replaces a file: the file is written under a
// temporary name and linked in place only if the name is still free, so one
// that appears after the existence test is refused all the same, and a
// failed write leaves nothing behind.
#include <cerrno>
#include <cstdlib>

#include "cli/commands.h"
#include "cli/config_path.h"
#include "cli/flags.h"
#include "config/json_form.h"
#include "config/load.h"
#include "config/merge.h"
#include "config/yaml_writer.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/replace_file.h"

namespace tessaloom::cli {
namespace {

// Creates path with text, only if nothing is there. Returns false when
// something is; any other failure is fatal.
bool createExclusive(const std::string& path, const std::string& text) {
  util::Error err = util::WriteNewFile(path, text, 0644);
  if (err && err.errnum() == EEXIST) return false;
  if (err) throw util::Fatal(*err);
  return true;
}

// The starter's name: the one a system configuration gives, whatever the
// form; else app.json or app.yaml by the form, so the file is read back as
// what it holds.
void writeAppConfig(bool json, const config::SystemConfig& system, std::ostream& out) {
  std::string name = system.AppConfig.Filename;
  if (name.empty()) name = json ? "app.json" : "app.yaml";
  const std::string refusal = "app config already exists: " + name + "\n";
  if (util::FileExists(name)) throw util::Exit(1, "", refusal);
  config::AppConfig app = config::DefaultAppConfig();
  config::ApplySystemDefaults(app, system);
  std::string text;
  if (json) {
    text = config::EncodeAppJSON(app);
  } else {
    util::Result<std::string> yaml = config::EncodeAppYAML(app);
    if (!yaml.ok()) throw util::Fatal(yaml.error());
    text = yaml.value();
  }
  if (!createExclusive(name, text)) throw util::Exit(1, "", refusal);
  out << "created " << name << "\n";
}

void writeSystemConfig(const config::SystemConfig& system, std::ostream& out) {
  std::string path = resolveSystemConfigPath();
  if (path.empty()) {
    // Plain concatenation: a HOME ending in "/" shows as such.
    const char* home = std::getenv("HOME");
    path = std::string(home ? home : "") + "/.config/tessaloom/config.json";
  }
  const std::string refusal = "system config already exists: " + path + "\n";
  if (util::FileExists(path)) throw util::Exit(1, "", refusal);
  if (util::Error err = util::MkdirAll(util::Dir(path), 0755)) throw util::Fatal(*err);
  if (!createExclusive(path, config::EncodeSystemJSON(system))) throw util::Exit(1, "", refusal);
  out << "created " << path << "\n";
}

}  // namespace

void runInit(const Args& args, std::ostream& out) {
  FlagSet flags("init");
  bool& json = flags.Bool("json", "generate JSON app config");
  bool& system = flags.Bool("system", "generate system config");
  flags.Parse(args);
  // An unreadable or broken system configuration is not reported.
  if (system) {
    writeSystemConfig(config::LoadSystemConfig(resolveSystemConfigPath()).first, out);
    return;
  }
  // The app configuration's name stays empty unless a system configuration
  // names one.
  config::SystemConfig unnamed;
  unnamed.AppConfig.Filename.clear();
  writeAppConfig(json, config::LoadSystemConfig(resolveSystemConfigPath(), unnamed).first, out);
}

}  // namespace tessaloom::cli
