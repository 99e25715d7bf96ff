// The dispatcher: picks the command by its word and turns every ending of a
// run into its message and exit status.
#include <exception>

#include "cli/commands.h"
#include "packaging/render.h"
#include "util/errors.h"

namespace tessaloom::cli {

static const char kUsage[] =
    "Usage:\n"
    "  tessaloom init [--json] [--system]\n"
    "  tessaloom validate --config app.yaml\n"
    "  tessaloom generate --target native|flatpak [--config app.yaml] [--dry-run]\n";

int run(const Args& args, std::ostream& out, std::ostream& err) {
  int status = 0;
  try {
    packaging::LoadTemplates();
    if (args.size() < 2) throw util::Exit(1, kUsage, "");
    const std::string& word = args[1];
    Args rest(args.begin() + 2, args.end());
    if (word == "init") {
      runInit(rest, out);
    } else if (word == "validate") {
      runValidate(rest, out);
    } else if (word == "generate") {
      runGenerate(rest, out, err);
    } else if (word == "spdx") {
      runSPDX(rest, out);
    } else {
      err << "unknown command: " << word << "\n";
      throw util::Exit(1, kUsage, "");
    }
  } catch (const util::Exit& e) {
    out << e.out();
    err << e.err();
    status = e.status();
  } catch (const util::Fatal& e) {
    err << "panic: " << e.what() << "\n";
    status = 2;
  } catch (const std::exception& e) {
    // Anything a library throws is a fatal error too, never a crash.
    err << "panic: " << e.what() << "\n";
    status = 2;
  }
  out.flush();
  err.flush();
  return status;
}

}  // namespace tessaloom::cli
