// NewPackaging, the date form and the Context as template data, whose
// configuration part follows fields.h.
#include "packaging/context.h"

#include <ctime>

#include "config/fields.h"
#include "settings.h"
#include "packaging/vocab.h"
#include "util/path.h"

namespace tessaloom::packaging {

std::string StagedBinaryName(std::string_view package, std::string_view arch) {
  return std::string(package) + "-" + std::string(arch);
}

Context NewPackaging(config::AppConfig app, std::string_view family, Time now, const Inputs& inputs) {
  Context ctx;
  ctx.ArchitecturesNormalized.reserve(app.Architectures.size());
  for (const auto& arch : app.Architectures) {
    std::string own = NormalizeArch(family, arch);
    ctx.ArchitecturesNormalized.push_back(own);
    ctx.BinaryPaths[arch] = util::Join({"dist", arch, app.Install.Binary});
    // Two names of one architecture ("amd64" and "x86_64") stage one file.
    bool seen = false;
    for (const StagedBinary& b : ctx.Binaries) seen = seen || b.Arch == own;
    if (!seen) ctx.Binaries.push_back({own, StagedBinaryName(app.Package.Name, own), "", arch});
  }
  ctx.Date = FormatDate(now);
  ctx.ChangelogDate = FormatChangelogDate(now);
  ctx.LicenseNormalized = normalizeLicense(family, app.Package.License);
  ctx.DesktopDir = desktopDir(family);
  if (inputs.iconImage.kind == IconImage::Kind::kNone) {
    ctx.IconDir = iconDir(family);
  } else {
    ctx.IconDir = iconDir(family, IconSizeDir(inputs.iconImage));
  }
  if (app.Package.GUI) ctx.IconFile = app.Package.Name + "." + std::string(IconExtension(inputs.iconImage));
  ctx.LicenseText = inputs.licenseText;
  ctx.CommandDir = family == "flatpak" ? "" : app.Install.Dest;
  ctx.AppID = app.Flatpak.AppID.empty() ? std::string(settings::kFlatpakAppIDPrefix) + "." + app.Package.Name
                                        : app.Flatpak.AppID;
  ctx.RuntimeVersion = app.Flatpak.RuntimeVersion.empty() ? std::string(settings::kFlatpakRuntimeVersion)
                                                          : app.Flatpak.RuntimeVersion;
  static_cast<config::AppConfig&>(ctx) = std::move(app);
  return ctx;
}

std::string FormatChangelogDate(Time t) {
  // "Thu, 01 Jan 2026 04:30:00 +0000" -> "Thu Jan 01 2026"
  const std::string full = FormatDate(t);
  return full.substr(0, 3) + " " + full.substr(8, 3) + " " + full.substr(5, 2) + " " + full.substr(12, 4);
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

template <class R>
Record recordValue(const R& r);

// Puts each field of a configuration record under its JSON key; fields the
// writers may leave out are here all the same, since templates name them.
struct dataBuilder {
  packaging::Record out;
  void Text(const config::Key& k, const std::string& s) { out.emplace(k.json, s); }
  void Bool(const config::Key& k, bool b) { out.emplace(k.json, b); }
  void List(const config::Key& k, const packaging::List& l) { out.emplace(k.json, l); }
  template <class R>
  void Record(const config::Key& k, const R& r) {
    out.emplace(k.json, recordValue(r));
  }
  template <class R>
  void Table(const config::Key& k, const std::map<std::string, R>& m) {
    out.emplace(k.json, mapRecord(m, [](const R& entry) { return Value(recordValue(entry)); }));
  }
  template <class R>
  void Items(const config::Key& k, const std::vector<R>& l) {
    Records entries;
    entries.reserve(l.size());
    for (const R& entry : l) entries.push_back(recordValue(entry));
    out.emplace(k.json, std::move(entries));
  }
};

template <class R>
Record recordValue(const R& r) {
  dataBuilder b;
  config::Fields(b, r);
  return std::move(b.out);
}

}  // namespace

Value ContextValue(const Context& ctx) {
  Record r = recordValue<config::AppConfig>(ctx);
  r.emplace("Arch", ctx.Arch);
  r.emplace("ArchNormalized", ctx.ArchNormalized);
  r.emplace("ArchitecturesNormalized", ctx.ArchitecturesNormalized);
  r.emplace("Date", ctx.Date);
  r.emplace("LicenseNormalized", ctx.LicenseNormalized);
  r.emplace("DesktopDir", ctx.DesktopDir);
  r.emplace("IconDir", ctx.IconDir);
  r.emplace("BinaryPath", ctx.BinaryPath);
  r.emplace("BinaryPaths", mapRecord(ctx.BinaryPaths, [](const std::string& s) { return Value(s); }));
  Records binaries;
  for (const StagedBinary& b : ctx.Binaries) {
    binaries.push_back(Record{{"Arch", b.Arch}, {"File", b.File}, {"SHA256", b.SHA256}, {"First", binaries.empty()}});
  }
  r.emplace("Binaries", std::move(binaries));
  r.emplace("IconFile", ctx.IconFile);
  r.emplace("IconSHA256", ctx.IconSHA256);
  r.emplace("DesktopSHA256", ctx.DesktopSHA256);
  r.emplace("LicenseSHA256", ctx.LicenseSHA256);
  r.emplace("LicenseText", ctx.LicenseText);
  r.emplace("CommandDir", ctx.CommandDir);
  r.emplace("AppID", ctx.AppID);
  r.emplace("RuntimeVersion", ctx.RuntimeVersion);
  r.emplace("ChangelogDate", ctx.ChangelogDate);
  return r;
}

}  // namespace tessaloom::packaging
