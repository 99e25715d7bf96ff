// The generators (see generators.h): walks of the table in targets.h.
#include "packaging/generators.h"

#include <map>

#include "packaging/context.h"
#include "packaging/render.h"
#include "packaging/targets.h"
#include "util/beneath.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::packaging {

namespace {

// Renders every row that keep accepts, in table order.
template <class Keep>
void writeRows(Keep keep, Time now, const config::AppConfig& app) {
  // One Context per family, shared by its files.
  std::map<std::string_view, Value> data;
  for (const PackagingFile& f : PackagingFiles()) {
    if (!keep(f)) continue;
    auto it = data.find(f.family);
    if (it == data.end()) it = data.emplace(f.family, ContextValue(NewPackaging(app, f.family, now))).first;
    // The directories below the output directory are the tool's own: made
    // without following a link planted there, which is refused.
    util::Result<util::UniqueFd> dir = util::MakeDirBeneath(app.OutputDir, util::Dir(PathInOutput(f, app)), 0755);
    if (!dir) throw util::Fatal(dir.error());
    Render(f.tmpl, OutputPath(f, app), it->second, WriteModeOf(f.mode, app));
  }
}

}  // namespace

void Generate(std::string_view target, Time now, const config::AppConfig& app) {
  writeRows([target](const PackagingFile& f) { return f.target == target; }, now, app);
}

void GenerateFamily(std::string_view family, Time now, const config::AppConfig& app) {
  writeRows([family](const PackagingFile& f) { return f.family == family; }, now, app);
}

void Native(Time now, const config::AppConfig& app) { Generate("native", now, app); }

void Flatpak(Time now, const config::AppConfig& app) { Generate("flatpak", now, app); }

void Debian(Time now, const config::AppConfig& app) { GenerateFamily("debian", now, app); }

}  // namespace tessaloom::packaging
