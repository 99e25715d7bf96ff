// Writing an AppConfig in the YAML layout that init produces: four spaces
// per level, every key in declared order, texts quoted only where a reader
// would otherwise take them for something else.
#pragma once
#include <string>

#include "config/records.h"
#include "util/result.h"

namespace tessaloom::config {

// The YAML text of c, ending with a line break. Fails when the text would
// not read back as c.
util::Result<std::string> EncodeAppYAML(const AppConfig& c);

// One text as a YAML value placed after "key: " or "- " whose line starts
// at column indent; a literal block spans several lines.
std::string YAMLText(const std::string& s, int indent);

}  // namespace tessaloom::config
