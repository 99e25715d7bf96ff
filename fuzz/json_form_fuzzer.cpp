// Fuzzes the JSON readers of the app and the system configuration. Refusing
// is fine; crashes, hangs and exceptions escaping are faults. What reads must
// be written out and read back unchanged, without an unknown key.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/json_form.h"
#include "util/errors.h"

using namespace tessaloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    config::UnknownKeys unknown(config::Form::JSON);
    util::Result<config::AppConfig> app = config::DecodeAppJSON(text, &unknown);
    if (unknown.lines().size() > config::UnknownKeys::kShown + 1) abort();
    if (app) {
      const std::string written = config::EncodeAppJSON(*app);
      config::UnknownKeys none(config::Form::JSON);
      util::Result<config::AppConfig> again = config::DecodeAppJSON(written, &none);
      if (!again || !(*again == *app) || !none.lines().empty()) {
        fprintf(stderr, "app form does not read back:\n%s\n", written.c_str());
        abort();
      }
    } else if (app.error().rfind("json: ", 0) != 0) {
      abort();
    }

    config::SystemConfig sys;
    if (!config::DecodeSystemJSON(text, sys)) {
      const std::string written = config::EncodeSystemJSON(sys);
      config::SystemConfig back;
      if (util::Error e = config::DecodeSystemJSON(written, back); e || !(back == sys)) {
        fprintf(stderr, "system form does not read back:\n%s\n", written.c_str());
        abort();
      }
    }
  } catch (const util::Fatal&) {
  }
  return 0;
}
