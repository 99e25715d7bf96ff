// The Debian source-package directory: five files from one Context. rules
// must be executable; install is executable exactly when it is a dh-exec
// script (an icon renamed on install), since dh_install runs an executable
// install file instead of reading it.
#include <sys/stat.h>

#include "packaging/context.h"
#include "packaging/encode.h"
#include "packaging/render.h"
#include "packaging/targets.h"
#include "util/path.h"

namespace tessaloom::packaging {

void Debian(Time now, config::AppConfig app) {
  std::string dir = util::Join({app.OutputDir, "packaging", "debian"});
  bool dhExec = app.Package.GUI && iconRenamed(app.Install.Icon, app.Package.Name);
  Value data = ContextValue(NewPackaging(std::move(app), "debian", now));
  Render("debian-control.tmpl", util::Join({dir, "control"}), data);
  Render("debian-changelog.tmpl", util::Join({dir, "changelog"}), data);
  std::string rules = util::Join({dir, "rules"});
  Render("debian-rules.tmpl", rules, data);
  std::string install = util::Join({dir, "install"});
  Render("debian-install.tmpl", install, data);
  Render("debian-source.format.tmpl", util::Join({dir, "source", "format"}), data);
  // Failures of these mode changes are ignored: the files stay as written.
  (void)::chmod(rules.c_str(), 0755);
  (void)::chmod(install.c_str(), dhExec ? 0755 : 0644);
}

}  // namespace tessaloom::packaging
