// NewPackaging, the date form and the Context as template data, whose
// configuration part follows fields.h.
#include "packaging/context.h"

#include <ctime>

#include "config/fields.h"
#include "packaging/vocab.h"
#include "util/path.h"

namespace tessaloom::packaging {

Context NewPackaging(config::AppConfig app, std::string_view family, Time now) {
  Context ctx;
  ctx.ArchitecturesNormalized.reserve(app.Architectures.size());
  for (const auto& arch : app.Architectures) {
    ctx.ArchitecturesNormalized.push_back(NormalizeArch(family, arch));
    ctx.BinaryPaths[arch] = util::Join({"dist", arch, app.Install.Binary});
  }
  ctx.Date = FormatDate(now);
  ctx.LicenseNormalized = normalizeLicense(family, app.Package.License);
  ctx.DesktopDir = desktopDir(family);
  ctx.IconDir = iconDir(family);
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
  return r;
}

}  // namespace tessaloom::packaging
