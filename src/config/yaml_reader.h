// Reading the YAML form of an app configuration into an AppConfig: keys
// matched exactly, unknown keys reported and passed over, null leaves a field empty, texts
// taken exactly as written, wrong kinds and repeated keys refused with the
// line they are on.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "config/records.h"
#include "config/unknown_keys.h"
#include "util/result.h"

namespace tessaloom::config {

// Decodes a YAML document into a fresh AppConfig. The error text starts with
// "yaml: " and names the offending line(s). Keys that name no field are
// reported to unknown, when given.
util::Result<AppConfig> DecodeAppYAML(const std::string& text, UnknownKeys* unknown = nullptr);

// The words a boolean may be written as (YAML 1.1's), each with its value.
const std::vector<std::pair<std::string, bool>>& YAMLBoolWords();

}  // namespace tessaloom::config
