// The "native" target: the Fedora and openSUSE specs, the Debian directory
// and the PKGBUILD, in that order.
#include "packaging/context.h"
#include "packaging/render.h"
#include "packaging/targets.h"
#include "util/path.h"

namespace tessaloom::packaging {

void renderOnce(Time now, config::AppConfig app, std::string_view target, std::string_view tmpl,
                std::string_view file) {
  std::string out = app.OutputDir;
  Context ctx = NewPackaging(std::move(app), target, now);
  Render(tmpl, util::Join({out, "packaging", target, file}), ctx);
}

// Both spec targets name their file <package>.spec, taken from app before app is moved.
void Fedora(Time now, config::AppConfig app) {
  std::string file = app.Package.Name + ".spec";
  renderOnce(now, std::move(app), "fedora", "fedora-rpm.spec.tmpl", file);
}

void OpenSUSE(Time now, config::AppConfig app) {
  std::string file = app.Package.Name + ".spec";
  renderOnce(now, std::move(app), "opensuse", "opensuse-rpm.spec.tmpl", file);
}

void Arch(Time now, config::AppConfig app) {
  renderOnce(now, std::move(app), "arch", "arch-PKGBUILD.tmpl", "PKGBUILD");
}

// Fedora and OpenSUSE get copies of app because each one moves its app into a context. Only Arch,
// called last, takes app by move, so nothing reads app afterwards.
void Native(Time now, config::AppConfig app) {
  Fedora(now, app);
  OpenSUSE(now, app);
  Debian(now, app);
  Arch(now, std::move(app));
}

}  // namespace tessaloom::packaging
