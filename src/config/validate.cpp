// Whether an app configuration is complete and consistent (see validate.h).
// The rules run in a fixed order and the first violated one ends the run, so
// the same configuration always gets the same message.
#include "config/validate.h"

#include "license/spdx_expression.h"
#include "util/errors.h"

namespace tessaloom::config {

namespace {

// Architecture names and the package name become directory names (and
// "<output>/dist/<arch>" is emptied before each build), so each must be one
// path element: "..", "." or a name with "/" could reach outside the tree.
bool isPathElement(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

[[noreturn]] void fail(const std::string& message) { throw util::Fatal(message); }

}  // namespace

void Validate(AppConfig app, const LicenseListLoader& loadLicenses) {
  if (app.Package.Name.empty() || app.Package.Version.empty()) {
    fail("package.name and package.version required");
  }
  if (app.Architectures.empty()) fail("architectures required");
  if (app.Package.License.empty()) fail("package.license required");

  for (const std::string& arch : app.Architectures) {
    if (!isPathElement(arch)) fail("invalid architecture name: " + arch);
  }
  for (const auto& [arch, binary] : app.Source.Binaries) {
    if (!isPathElement(arch)) fail("invalid architecture name: " + arch);
  }
  if (!isPathElement(app.Package.Name)) fail("invalid package.name: " + app.Package.Name);

  util::Result<license::SPDXList> list = loadLicenses();
  if (!list) fail(list.error());

  const bool binary = app.Source.Type == "binary";
  if (binary && app.Source.Binaries.empty()) fail("binary source requires source.binaries");
  if (binary && app.Build.Required) fail("binary source cannot be used with build.required=true");
  if (util::Error err = license::ValidateSPDXExpression(app.Package.License, *list)) fail(*err);
  if (!binary && !app.Build.Required) fail("source type requires build.required=true");
  if (!app.Build.Required) return;

  if (app.Build.PerArch.empty()) fail("build.per_arch required when build.required=true");
  for (const std::string& arch : app.Architectures) {
    auto entry = app.Build.PerArch.find(arch);
    if (entry == app.Build.PerArch.end()) fail("missing build.per_arch." + arch);
    if (entry->second.Cmd.empty()) fail("build.per_arch." + arch + ".cmd required");
    if (entry->second.Dist.empty()) fail("build.per_arch." + arch + ".dist required");
  }
}

}  // namespace tessaloom::config
