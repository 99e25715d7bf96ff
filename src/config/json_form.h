// The JSON forms: the app configuration (keys are the record's field names,
// matched without regard to letter case) and the system configuration
// (output_dir, app_config, maintainer, default_architectures, strict).
#pragma once
#include <string>

#include "config/records.h"
#include "config/unknown_keys.h"
#include "util/result.h"

namespace tessaloom::config {

// Decodes a JSON app configuration into a fresh record. Malformed text,
// a value of the wrong kind or a key given twice fails; null is absent. Keys
// that name no field are reported to unknown, when given.
util::Result<AppConfig> DecodeAppJSON(const std::string& text, UnknownKeys* unknown = nullptr);

// Decodes a system configuration over the values already in c. Malformed
// text changes nothing; a value of the wrong kind leaves its field as it was
// while the other keys are still stored, and the first one is the error.
util::Error DecodeSystemJSON(const std::string& text, SystemConfig& c);

// Two-space indented JSON in declared field order, without a final line
// break; absent lists and maps as null.
std::string EncodeAppJSON(const AppConfig& c);
// The same layout; default_architectures left out when empty, strict when
// false.
std::string EncodeSystemJSON(const SystemConfig& c);

// A JSON string literal with <, >, &, U+2028 and U+2029 escaped too.
std::string JSONString(const std::string& s);

}  // namespace tessaloom::config
