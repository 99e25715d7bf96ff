// Reading the system and the app configuration files.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "config/records.h"
#include "util/result.h"

namespace tessaloom::config {

// The most a configuration file may hold. Both files are read only when they
// are regular files (a FIFO, device or directory is refused at once, also
// behind a link), and a larger one is refused by name before it is parsed.
inline constexpr size_t kMaxConfigBytes = 4 * 1024 * 1024;

// The system configuration at path over base (the defaults unless given):
// what the file leaves out keeps base's value. Always a usable record, also
// together with an error (unreadable file, bad JSON, a wrong kind).
std::pair<SystemConfig, util::Error> LoadSystemConfig(const std::string& path, SystemConfig base = {});

// An app configuration as loaded, and what the caller should tell the user:
// one line per key that names no field ("warning: unknown key ..."), without
// line feeds. Loading prints nothing itself.
struct AppLoad {
  AppConfig config;
  std::vector<std::string> warnings;
};

// The app configuration at path: JSON when the name ends in exactly ".json",
// YAML otherwise. Any failure is fatal (util::Fatal).
AppLoad LoadAppConfig(const std::string& path);

}  // namespace tessaloom::config
