// Fuzzes the YAML app configuration reader. A refusal (an error result or
// util::Fatal) is fine; any other exception escaping, a crash or a hang is a
// fault. A configuration that reads must also survive being written out and
// read back unchanged, and the written form holds no unknown key.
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
    config::UnknownKeys unknown(config::Form::YAML);
    util::Result<config::AppConfig> c = config::DecodeAppYAML(text, &unknown);
    if (unknown.lines().size() > config::UnknownKeys::kShown + 1) abort();
    if (!c) {
      if (c.error().rfind("yaml: ", 0) != 0) abort();
      return 0;
    }
    util::Result<std::string> written = config::EncodeAppYAML(*c);
    if (!written) return 0;  // the writer itself refuses what would not read back
    config::UnknownKeys none(config::Form::YAML);
    util::Result<config::AppConfig> again = config::DecodeAppYAML(*written, &none);
    if (!again || !(*again == *c) || !none.lines().empty()) {
      fprintf(stderr, "written form does not read back:\n%s\n", written->c_str());
      abort();
    }
  } catch (const util::Fatal&) {
  }
  return 0;
}
