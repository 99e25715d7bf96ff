// tessaloom-gen-docs TEMPLATE OUTDIR: writes the JSON Schemas of the
// configuration files into OUTDIR/schema/ and the tessaloom-config(5) page's
// scdoc source into OUTDIR/tessaloom-config.5.scd, all made from the field
// list. Run by the build; the checked-in schema/ is compared with its output.
#include <iostream>

#include "config/manual.h"
#include "config/schema.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/replace_file.h"

namespace {

using namespace tessaloom;

void write(const std::string& path, const std::string& text) {
  if (util::Error err = util::ReplaceFile(path, text)) throw util::Fatal(*err);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tessaloom-gen-docs TEMPLATE OUTDIR\n";
    return 2;
  }
  try {
    const std::string out = argv[2];
    util::Result<std::string> manualTemplate = util::ReadFile(argv[1]);
    if (!manualTemplate.ok()) throw util::Fatal(manualTemplate.error());
    if (util::Error err = util::MkdirAll(out + "/schema", 0755)) throw util::Fatal(*err);
    for (const auto& [name, text] : config::SchemaFiles()) write(out + "/schema/" + name, text);
    write(out + "/tessaloom-config.5.scd", config::ConfigManual(manualTemplate.value()));
  } catch (const std::exception& e) {
    std::cerr << "tessaloom-gen-docs: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
