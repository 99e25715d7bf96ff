// Loading the system and the app configuration files (see load.h).
#include "config/load.h"

#include <cerrno>

#include "config/json_form.h"
#include "config/unknown_keys.h"
#include "config/yaml_reader.h"
#include "util/errors.h"
#include "util/read_limited.h"

namespace tessaloom::config {

std::pair<SystemConfig, util::Error> LoadSystemConfig(const std::string& path, SystemConfig base) {
  SystemConfig c = std::move(base);
  if (path.empty()) return {c, std::nullopt};
  util::Result<std::string> text = util::ReadRegularFile(path, kMaxConfigBytes);
  if (!text.ok()) {
    // A missing file is the normal case of a user without one.
    if (text.failure().errnum() == ENOENT) return {c, std::nullopt};
    return {c, text.error()};
  }
  util::Error err = DecodeSystemJSON(text.value(), c);
  return {c, err};
}

// The extension of the last path element from its last ".", or "".
static std::string extension(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (path[i - 1] == '/') break;
    if (path[i - 1] == '.') return path.substr(i - 1);
  }
  return "";
}

AppLoad LoadAppConfig(const std::string& path) {
  util::Result<std::string> text = util::ReadRegularFile(path, kMaxConfigBytes);
  if (!text.ok()) throw util::Fatal(text.error());
  const bool json = extension(path) == ".json";
  UnknownKeys unknown(json ? Form::JSON : Form::YAML);
  util::Result<AppConfig> c = json ? DecodeAppJSON(text.value(), &unknown) : DecodeAppYAML(text.value(), &unknown);
  if (!c.ok()) throw util::Fatal(c.error());
  return {std::move(c.value()), unknown.lines()};
}

}  // namespace tessaloom::config
