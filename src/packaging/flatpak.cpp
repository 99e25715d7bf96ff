// The "flatpak" target: one JSON manifest.
#include "packaging/context.h"
#include "packaging/render.h"
#include "packaging/targets.h"
#include "util/path.h"

namespace tessaloom::packaging {

// Builds <output>/packaging/flatpak/<package>.json from one template.
void Flatpak(Time now, config::AppConfig app) {
  // The path is read from app before the next line moves app into the context.
  std::string path = util::Join({app.OutputDir, "packaging", "flatpak", app.Package.Name + ".json"});
  Context ctx = NewPackaging(std::move(app), "flatpak", now);
  Render("flatpak.json.tmpl", path, ctx);
}

}  // namespace tessaloom::packaging
