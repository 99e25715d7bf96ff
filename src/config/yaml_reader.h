// Reading the YAML form of an app configuration into an AppConfig: keys
// matched exactly, unknown keys ignored, null leaves a field empty, texts
// taken exactly as written, wrong kinds and repeated keys refused with the
// line they are on.
#pragma once
#include <string>

#include "config/records.h"
#include "util/result.h"

namespace tessaloom::config {

// Decodes a YAML document into a fresh AppConfig. The error text starts with
// "yaml: " and names the offending line(s).
util::Result<AppConfig> DecodeAppYAML(const std::string& text);


}  // namespace tessaloom::config
