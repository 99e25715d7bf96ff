// NewPackaging, the date form and the Context as template data, whose
// configuration part follows fields.h.
#include "packaging/context.h"

#include <algorithm>
#include <ctime>

#include "config/fields.h"
#include "settings.h"
#include "packaging/vocab.h"
#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::packaging {

std::string StagedBinaryName(std::string_view package, std::string_view arch) {
  return std::string(package) + "-" + std::string(arch);
}

namespace {

std::string orDefault(const std::string& value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : value;
}

// Derives each path form a template needs from one configured destination: "/usr/bin/tool" gives
// Parent "/usr/bin", AppDest "/app/bin/tool" and Into "/usr/bin/". "/etc/tool.conf" gives AppDest
// "/app/etc/tool.conf" and Config true.
ExtraFile extraFile(const std::string& dest) {
  ExtraFile f;
  f.Dest = util::Clean(dest);
  f.Parent = util::Dir(f.Dest);
  // Flatpak installs below /app what a distribution installs below /usr.
  const bool usr = f.Dest.rfind("/usr/", 0) == 0;
  // substr(4) keeps the slash after "/usr", so only that prefix is swapped. A destination of
  // "/usr" alone lacks the trailing slash and goes below /app whole, as "/app/usr".
  f.AppDest = usr ? "/app" + f.Dest.substr(4) : "/app" + f.Dest;
  f.AppParent = util::Dir(f.AppDest);
  // A root parent already ends in a slash, so it stays "/" rather than becoming "//".
  f.Into = f.Parent == "/" ? "/" : f.Parent + "/";
  f.AppInto = f.AppParent + "/";
  f.ManPage = f.Dest.rfind("/usr/share/man/", 0) == 0;
  f.Config = f.Dest.rfind("/etc/", 0) == 0;
  return f;
}

}  // namespace

std::string AppIDOf(const config::AppConfig& app) {
  return app.Flatpak.AppID.empty() ? std::string(settings::kFlatpakAppIDPrefix) + "." + app.Package.Name
                                   : app.Flatpak.AppID;
}

// Reads one line at a time with blanks trimmed at both ends. A line left empty closes the current
// paragraph; any other is appended after a single space. For "One\n  two\n\nThree" the result is
// {"One two", "Three"}.
std::vector<std::string> Paragraphs(const std::string& description, const std::string& summary) {
  std::vector<std::string> out;
  std::string current;
  size_t at = 0;
  // The <= lets the text after the last newline be read as one more line, even when it is empty.
  // at then passes the end and the loop stops.
  while (at <= description.size()) {
    size_t end = description.find('\n', at);
    if (end == std::string::npos) end = description.size();
    std::string line = description.substr(at, end - at);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    line = start == std::string::npos ? "" : line.substr(start);
    if (line.empty()) {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current += (current.empty() ? "" : " ") + line;
    }
    at = end + 1;
  }
  if (!current.empty()) out.push_back(std::move(current));
  // A description that is empty or holds only blanks yields no paragraph, so the summary becomes
  // the only one. With both empty the result is empty.
  if (out.empty() && !summary.empty()) out.push_back(summary);
  return out;
}

// app is taken by value so it can be moved into the Context at the end. Every derived field is
// computed from it before that.
Context NewPackaging(config::AppConfig app, std::string_view family, Time now, const Inputs& inputs) {
  Context ctx;
  ctx.ArchitecturesNormalized.reserve(app.Architectures.size());
  for (const auto& arch : app.Architectures) {
    std::string own = NormalizeArch(family, arch);
    ctx.ArchitecturesNormalized.push_back(own);
    // Each architecture as configured gets its own path, even when two of them normalise to the
    // same name.
    ctx.BinaryPaths[arch] = util::Join({"dist", arch, app.Install.Binary});
    // Two names of one architecture ("amd64" and "x86_64") stage one file.
    bool seen = false;
    // Compares against the entries added so far, so the first configured spelling of a normalised
    // architecture becomes its From.
    for (const StagedBinary& b : ctx.Binaries) seen = seen || b.Arch == own;
    if (!seen) {
      // The fields follow StagedBinary's order, and both digests start empty. ExtraTar is named
      // only when install.files has entries; otherwise it stays empty too.
      ctx.Binaries.push_back({own, StagedBinaryName(app.Package.Name, own), "", arch,
                              app.Install.Files.empty() ? "" : app.Package.Name + "-extra-" + own + ".tar", ""});
    }
  }
  ctx.Date = FormatDate(now);
  ctx.ChangelogDate = FormatChangelogDate(now);
  ctx.LicenseNormalized = normalizeLicense(family, app.Package.License);
  ctx.DesktopDir = desktopDir(family);
  // Without an icon image the family's plain icon directory is used; otherwise the image's size
  // directory is passed to iconDir.
  if (inputs.iconImage.kind == IconImage::Kind::kNone) {
    ctx.IconDir = iconDir(family);
  } else {
    ctx.IconDir = iconDir(family, IconSizeDir(inputs.iconImage));
  }
  // The extension follows the icon image's kind. A package that is not GUI keeps IconFile empty.
  if (app.Package.GUI) ctx.IconFile = app.Package.Name + "." + std::string(IconExtension(inputs.iconImage));
  ctx.LicenseText = inputs.licenseText;
  ctx.CommandDir = family == "flatpak" ? "" : app.Install.Dest;
  ctx.AppID = AppIDOf(app);
  ctx.RuntimeVersion = orDefault(app.Flatpak.RuntimeVersion, settings::kFlatpakRuntimeVersion);
  ctx.Runtime = orDefault(app.Flatpak.Runtime, settings::kFlatpakRuntime);
  ctx.SDK = orDefault(app.Flatpak.SDK, settings::kFlatpakSDK);
  ctx.ReleaseDate = FormatDay(now);
  const config::PackageDepends& deps = app.Package.Depends;
  // fedora and opensuse share the RPM list. Any other family, flatpak among them, keeps Depends
  // empty.
  if (family == "debian") ctx.Depends = deps.Debian;
  if (family == "fedora" || family == "opensuse") ctx.Depends = deps.RPM;
  if (family == "arch") ctx.Depends = deps.Arch;
  for (const config::InstallFile& f : app.Install.Files) {
    ctx.ExtraFiles.push_back(extraFile(f.Dest));
    // Dest begins with "/etc/" here, so substr(1) only drops the leading slash: "/etc/tool.conf"
    // becomes "etc/tool.conf".
    if (ctx.ExtraFiles.back().Config) ctx.ConfigFiles.push_back(ctx.ExtraFiles.back().Dest.substr(1));
  }
  ctx.Prep = !app.Install.LicenseFile.empty() || !app.Install.Files.empty();
  if (app.Package.GUI) {
    ctx.MetainfoFile = ctx.AppID + ".metainfo.xml";
    // The desktop file is named after the app ID inside Flatpak and after the package name
    // elsewhere.
    ctx.DesktopID = (family == "flatpak" ? ctx.AppID : app.Package.Name) + ".desktop";
  }
  ctx.DescriptionParagraphs = Paragraphs(app.Package.Description, app.Package.Summary);
  // Slicing assignment fills the AppConfig base with the configuration. It must come last, since
  // it moves from app, which every step above reads.
  static_cast<config::AppConfig&>(ctx) = std::move(app);
  return ctx;
}

// system_clock counts UTC, so flooring to whole days and splitting the result gives the UTC
// calendar date, e.g. "2026-01-01".
std::string FormatDay(Time t) {
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string FormatChangelogDate(Time t) {
  // rpm refuses a changelog entry dated before 1990 ("bad date in
  // %changelog") and drops the whole changelog; a run dated earlier
  // (SOURCE_DATE_EPOCH=0 is common in reproducible builds) gets the first
  // day rpm takes.
  using namespace std::chrono;
  // A time at or after 1990-01-01 00:00 UTC passes through unchanged.
  t = std::max(t, Time(sys_days(year(1990) / January / 1)));
  // "Thu, 01 Jan 2026 04:30:00 +0000" -> "Thu Jan 01 2026"
  const std::string full = FormatDate(t);
  // The fixed offsets hold because FormatDate pads every field: the day name sits at 0-2, the day
  // at 5-6, the month at 8-10 and the year at 12-15.
  return full.substr(0, 3) + " " + full.substr(8, 3) + " " + full.substr(5, 2) + " " + full.substr(12, 4);
}

std::string FormatDate(Time t) {
  // Own name tables: strftime would follow the process's locale.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Flooring to whole seconds drops the fraction before to_time_t. gmtime_r then breaks the time
  // down in UTC, whatever TZ says.
  std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  // tm_wday is 0 for Sunday and tm_mon is 0 for January, matching the table order; tm_year counts
  // from 1900.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buf;
}

namespace {

// Converts each value of a string-keyed map and keeps the keys, so a configured table reaches
// templates as a record.
template <class T, class F>
Record mapRecord(const std::map<std::string, T>& m, F convert) {
  Record r;
  for (const auto& [k, v] : m) r.emplace(k, convert(v));
  return r;
}

// Declared ahead because dataBuilder's Record, Table and Items call it, while its definition uses
// dataBuilder. Nested records recurse through both.
template <class R>
Record recordValue(const R& r);

// Puts each field of a configuration record under its JSON key; fields the
// writers may leave out are here all the same, since templates name them.
struct dataBuilder {
  // The fields collected so far, moved out by recordValue once Fields has visited them all.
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
  // config::Fields calls one builder method per field of r, with that field's key. A nested record
  // or list comes back here through Record, Table or Items.
  config::Fields(b, r);
  return std::move(b.out);
}

}  // namespace

// Starts from the configuration's own record, so its keys sit at the top level. The derived fields
// are then added under their member names.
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
    // First is computed before this entry is pushed, so it is true for the first entry only. This
    // lets a template tell that entry from the rest.
    binaries.push_back(Record{{"Arch", b.Arch},
                              {"File", b.File},
                              {"SHA256", b.SHA256},
                              {"ExtraTar", b.ExtraTar},
                              {"ExtraSHA256", b.ExtraSHA256},
                              {"First", binaries.empty()}});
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
  r.emplace("ReleaseDate", ctx.ReleaseDate);
  r.emplace("Runtime", ctx.Runtime);
  r.emplace("SDK", ctx.SDK);
  r.emplace("Depends", ctx.Depends);
  Records extra;
  for (const ExtraFile& f : ctx.ExtraFiles) {
    extra.push_back(Record{{"Dest", f.Dest},
                           {"Parent", f.Parent},
                           {"AppDest", f.AppDest},
                           {"AppParent", f.AppParent},
                           {"Into", f.Into},
                           {"AppInto", f.AppInto},
                           {"ManPage", f.ManPage},
                           {"Config", f.Config},
                           {"First", extra.empty()}});
  }
  r.emplace("ExtraFiles", std::move(extra));
  r.emplace("ConfigFiles", ctx.ConfigFiles);
  r.emplace("Prep", ctx.Prep);
  r.emplace("MetainfoFile", ctx.MetainfoFile);
  r.emplace("MetainfoSHA256", ctx.MetainfoSHA256);
  r.emplace("DesktopID", ctx.DesktopID);
  r.emplace("DescriptionParagraphs", ctx.DescriptionParagraphs);
  return r;
}

}  // namespace tessaloom::packaging
