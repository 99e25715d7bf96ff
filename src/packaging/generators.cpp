// The generators (see generators.h): walks of the table in targets.h.
#include "packaging/generators.h"

#include <map>

#include "packaging/context.h"
#include "packaging/encode.h"
#include "packaging/inputs.h"
#include "packaging/render.h"
#include "packaging/stage.h"
#include "packaging/targets.h"
#include "packaging/vocab.h"
#include "util/beneath.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"
#include "util/replace_file.h"
#include "util/sha256.h"

namespace tessaloom::packaging {

namespace {

struct Family {
  Context ctx;
  Value data;
};

std::string sha256Of(std::string_view text) {
  util::SHA256Hash h;
  h.Update(text.data(), text.size());
  return h.HexDigest();
}

// A PKGBUILD names an array after each architecture (source_<arch>), so
// one that cannot end a shell variable name ("hurd-i386") stops the run
// before any file is written, not at the PKGBUILD.
template <class Keep>
void checkArchNames(Keep keep, const config::AppConfig& app) {
  for (const PackagingFile& f : PackagingFiles()) {
    if (!keep(f) || f.family != "arch") continue;
    for (const std::string& arch : app.Architectures) {
      if (!isShellName(NormalizeArch("arch", arch))) {
        throw util::Fatal("architecture " + arch + " cannot name a PKGBUILD array (letters, digits and \"_\" only)");
      }
    }
    return;
  }
}

// Renders every row that keep accepts, in table order, each family's files
// staged before its first row. Every file is found before anything is
// written. Gives the paths written, in order.
template <class Keep>
std::vector<std::string> writeRows(Keep keep, Time now, const config::AppConfig& app, util::Progress& progress) {
  checkArchNames(keep, app);
  const Inputs in = FindInputs(app);
  std::map<std::string_view, Family> families;
  std::vector<std::string> wrote;
  for (const PackagingFile& f : PackagingFiles()) {
    if (!keep(f) || !Writes(f, app)) continue;
    // The directories below the output directory are the tool's own: made
    // without following a link planted there, which is refused.
    util::Result<util::UniqueFd> dir = util::MakeDirBeneath(app.OutputDir, util::Dir(PathInOutput(f, app)), 0755);
    if (!dir) throw util::Fatal(dir.error());
    auto it = families.find(f.family);
    if (it == families.end()) {
      progress.Step("writing the " + std::string(f.family) + " packaging files");
      Context ctx = NewPackaging(app, f.family, now, in);
      const int64_t mtime = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
      std::vector<std::string> staged =
          StageInputs(ctx, f.family, in, util::Join({app.OutputDir, "packaging", f.family}), mtime);
      wrote.insert(wrote.end(), staged.begin(), staged.end());
      Value data = ContextValue(ctx);
      it = families.emplace(f.family, Family{std::move(ctx), std::move(data)}).first;
    }
    Family& fam = it->second;
    const std::string text = RenderText(f.tmpl, fam.data);
    const std::string path = OutputPath(f, app);
    if (util::Error e = util::ReplaceFile(path, text, WriteModeOf(f.mode))) throw util::Fatal(*e);
    wrote.push_back(path);
    if (f.tmpl == "app.desktop.tmpl" || f.tmpl == "metainfo.xml.tmpl") {
      (f.tmpl == "app.desktop.tmpl" ? fam.ctx.DesktopSHA256 : fam.ctx.MetainfoSHA256) = sha256Of(text);
      fam.data = ContextValue(fam.ctx);
    }
  }
  return wrote;
}

}  // namespace

std::vector<std::string> Generate(std::string_view target, Time now, const config::AppConfig& app,
                                  util::Progress& progress) {
  return writeRows([target](const PackagingFile& f) { return f.target == target; }, now, app, progress);
}

std::vector<std::string> GenerateFamily(std::string_view family, Time now, const config::AppConfig& app,
                                        util::Progress& progress) {
  return writeRows([family](const PackagingFile& f) { return f.family == family; }, now, app, progress);
}

void Native(Time now, const config::AppConfig& app) { Generate("native", now, app); }

void Flatpak(Time now, const config::AppConfig& app) { Generate("flatpak", now, app); }

void Debian(Time now, const config::AppConfig& app) { GenerateFamily("debian", now, app); }

}  // namespace tessaloom::packaging
