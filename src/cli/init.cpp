// init: writes a starter app configuration, or with --system the system
// configuration. It never replaces a file: the file is created exclusively,
// so one that appears after the existence test is refused all the same.
#include <fcntl.h>
#include <unistd.h>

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

namespace tessaloom::cli {
namespace {

// Creates path with text, only if nothing is there. Returns false when
// something is; any other failure is fatal. A file that cannot be written
// whole is removed again: it is ours, and half of it would look like a
// configuration.
bool createExclusive(const std::string& path, const std::string& text) {
  util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    if (errno == EEXIST) return false;
    throw util::Fatal(util::SysError("open", path, errno));
  }
  if (util::Error err = util::WriteAll(fd.get(), text, path)) {
    fd.reset();
    ::unlink(path.c_str());
    throw util::Fatal(*err);
  }
  return true;
}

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
  config::SystemConfig sys = config::LoadSystemConfig(resolveSystemConfigPath()).first;
  if (system) {
    writeSystemConfig(sys, out);
  } else {
    writeAppConfig(json, sys, out);
  }
}

}  // namespace tessaloom::cli
