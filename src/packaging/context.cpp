// NewPackaging, the date form and the Context as template data.
#include "packaging/context.h"

#include <ctime>

#include "packaging/vocab.h"
#include "util/path.h"

namespace tessaloom::packaging {

Context NewPackaging(config::AppConfig app, std::string_view target, Time now) {
  Context ctx;
  ctx.ArchitecturesNormalized.reserve(app.Architectures.size());
  for (const auto& arch : app.Architectures) {
    ctx.ArchitecturesNormalized.push_back(NormalizeArch(target, arch));
    ctx.BinaryPaths[arch] = util::Join({"dist", arch, app.Install.Binary});
  }
  ctx.Date = FormatDate(now);
  ctx.LicenseNormalized = normalizeLicense(target, app.Package.License);
  ctx.DesktopDir = desktopDir(target);
  ctx.IconDir = iconDir(target);
  static_cast<config::AppConfig&>(ctx) = std::move(app);
  return ctx;
}

std::string FormatDate(Time t) {
  // Own name tables: strftime would follow the process's locale.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buf;
}

namespace {

template <class T, class F>
Record mapRecord(const std::map<std::string, T>& m, F convert) {
  Record r;
  for (const auto& [k, v] : m) r.emplace(k, convert(v));
  return r;
}

Value appValue(const config::AppConfig& a) {
  Record package{{"Name", a.Package.Name},         {"Version", a.Package.Version},
                 {"Summary", a.Package.Summary},   {"Description", a.Package.Description},
                 {"License", a.Package.License},   {"Homepage", a.Package.Homepage},
                 {"GUI", a.Package.GUI}};
  Record maintainer{{"Name", a.Maintainer.Name}, {"Email", a.Maintainer.Email}};
  Record source{{"Type", a.Source.Type},
                {"URL", a.Source.URL},
                {"Ref", a.Source.Ref},
                {"SHA256", a.Source.SHA256},
                {"Binaries", mapRecord(a.Source.Binaries, [](const config::ArchBinarySource& b) {
                   return Value(Record{{"URL", b.URL}, {"SHA256", b.SHA256}});
                 })}};
  Record build{{"Required", a.Build.Required},
               {"PerArch", mapRecord(a.Build.PerArch, [](const config::BuildArch& b) {
                  return Value(Record{{"Cmd", b.Cmd}, {"Dist", b.Dist}});
                })}};
  Record install{{"Binary", a.Install.Binary}, {"Dest", a.Install.Dest}, {"Icon", a.Install.Icon}};
  Record desktop{{"Enabled", a.Desktop.Enabled},
                 {"Categories", a.Desktop.Categories},
                 {"Terminal", a.Desktop.Terminal}};
  Record flatpak{{"FinishArgs", a.Flatpak.FinishArgs}};
  return Record{{"OutputDir", a.OutputDir},       {"Package", std::move(package)},
                {"Maintainer", std::move(maintainer)}, {"Architectures", a.Architectures},
                {"Source", std::move(source)},    {"Build", std::move(build)},
                {"Install", std::move(install)},  {"Desktop", std::move(desktop)},
                {"Flatpak", std::move(flatpak)}};
}

}  // namespace

Value ContextValue(const Context& ctx) {
  Record r = *appValue(ctx).record();
  r.emplace("Arch", ctx.Arch);
  r.emplace("ArchNormalized", ctx.ArchNormalized);
  r.emplace("ArchitecturesNormalized", ctx.ArchitecturesNormalized);
  r.emplace("Date", ctx.Date);
  r.emplace("LicenseNormalized", ctx.LicenseNormalized);
  r.emplace("DesktopDir", ctx.DesktopDir);
  r.emplace("IconDir", ctx.IconDir);
  r.emplace("BinaryPath", ctx.BinaryPath);
  r.emplace("BinaryPaths", mapRecord(ctx.BinaryPaths, [](const std::string& s) { return Value(s); }));
  return r;
}

}  // namespace tessaloom::packaging
