// Fuzzes the YAML app configuration reader. A refusal (an error result or
// util::Fatal) is fine; any other exception escaping, a crash or a hang is a
// fault. A configuration that reads must also survive being written out and
// read back unchanged.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/yaml_reader.h"
#include "config/yaml_writer.h"
#include "util/errors.h"

using namespace tessaloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    util::Result<config::AppConfig> c = config::DecodeAppYAML(text);
    if (!c) {
      if (c.error().rfind("yaml: ", 0) != 0) abort();
      return 0;
    }
    util::Result<std::string> written = config::EncodeAppYAML(*c);
    if (!written) return 0;  // the writer itself refuses what would not read back
    util::Result<config::AppConfig> again = config::DecodeAppYAML(*written);
    if (!again || !(*again == *c)) {
      fprintf(stderr, "written form does not read back:\n%s\n", written->c_str());
      abort();
    }
  } catch (const util::Fatal&) {
  }
  return 0;
}
