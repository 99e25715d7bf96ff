// Filling an app configuration's gaps from the system configuration, and the
// starter values that init writes.
#include "config/merge.h"
#include "settings.h"

namespace tessaloom::config {

void ApplySystemDefaults(AppConfig& app, const SystemConfig& system) {
  if (app.OutputDir.empty()) app.OutputDir = system.OutputDir;
  // A copy: the app's list never shares storage with the system's.
  if (app.Architectures.empty() && !system.DefaultArchitectures.empty()) {
    app.Architectures = std::vector<std::string>(system.DefaultArchitectures);
  }
  if (app.Maintainer.Name.empty()) app.Maintainer.Name = system.Maintainer.Name;
  if (app.Maintainer.Email.empty()) app.Maintainer.Email = system.Maintainer.Email;
}

AppConfig DefaultAppConfig() {
  AppConfig c;
  c.Package.Name = "my-app";
  c.Package.Version = "0.1.0";
  c.Package.Summary = "My application";
  c.Package.Description = "Describe your application";
  c.Package.License = "GPL-3.0-only";
  c.Package.GUI = true;
  c.Maintainer.Name = "Your Name";
  c.Maintainer.Email = settings::kStarterEmail;
  c.Source.Type = "local";
  c.Install.Binary = "my-app";
  c.Install.Dest = "/usr/bin";
  c.Desktop.Enabled = true;
  c.Desktop.Categories = {"Utility"};
  return c;
}

}  // namespace tessaloom::config
