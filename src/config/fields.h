// The fields of the configuration records, each named once. Fields(v, r)
// hands every field of r, in declared order, to one method of the visitor v
// with its key and the member itself (const when r is const):
//   v.Text(key, std::string&)   v.Bool(key, bool&)
//   v.List(key, std::vector<std::string>&)
//   v.Record(key, SubRecord&)   v.Table(key, std::map<std::string, SubRecord>&)
//   v.Items(key, std::vector<SubRecord>&)
// The YAML and JSON readers and writers and the template data are such
// visitors, so a new field is a member in records.h and a line here.
#pragma once
#include <concepts>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "config/records.h"

namespace tessaloom::config {

// Which writers leave a field out while it is empty (see IsEmpty). Readers
// treat every field alike: a missing key leaves the field as it is. The
// template data always holds every field, since a template naming a missing
// one fails.
enum class Omit {
  Never,
  WhenEmpty,          // left out of the YAML and the JSON form
  FromYAMLWhenEmpty,  // left out of YAML; JSON writes it (an empty list or map as null)
};

struct Key {
  const char* yaml;  // exact, snake_case
  const char* json;  // the member's name; read without regard to letter case
  Omit omit = Omit::Never;
};

template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

template <class V, RecordOf<PackageDepends> R>
void Fields(V& v, R& r) {
  v.List({"debian", "Debian", Omit::WhenEmpty}, r.Debian);
  v.List({"rpm", "RPM", Omit::WhenEmpty}, r.RPM);
  v.List({"arch", "Arch", Omit::WhenEmpty}, r.Arch);
}

template <class V, RecordOf<AppPackage> R>
void Fields(V& v, R& r) {
  v.Text({"name", "Name"}, r.Name);
  v.Text({"version", "Version"}, r.Version);
  v.Text({"summary", "Summary"}, r.Summary);
  v.Text({"description", "Description"}, r.Description);
  v.Text({"license", "License"}, r.License);
  v.Text({"homepage", "Homepage"}, r.Homepage);
  v.Bool({"gui", "GUI"}, r.GUI);
  v.Record({"depends", "Depends", Omit::WhenEmpty}, r.Depends);
}

template <class V, RecordOf<AppMaintainer> R>
void Fields(V& v, R& r) {
  v.Text({"name", "Name"}, r.Name);
  v.Text({"email", "Email"}, r.Email);
}

template <class V, RecordOf<ArchBinarySource> R>
void Fields(V& v, R& r) {
  v.Text({"url", "URL"}, r.URL);
  v.Text({"sha256", "SHA256"}, r.SHA256);
}

template <class V, RecordOf<AppSource> R>
void Fields(V& v, R& r) {
  v.Text({"type", "Type"}, r.Type);
  v.Text({"url", "URL"}, r.URL);
  v.Text({"ref", "Ref"}, r.Ref);
  v.Text({"sha256", "SHA256"}, r.SHA256);
  v.Table({"binaries", "Binaries", Omit::FromYAMLWhenEmpty}, r.Binaries);
}

template <class V, RecordOf<BuildArch> R>
void Fields(V& v, R& r) {
  v.List({"cmd", "Cmd"}, r.Cmd);
  v.Text({"dist", "Dist"}, r.Dist);
}

template <class V, RecordOf<AppBuild> R>
void Fields(V& v, R& r) {
  v.Bool({"required", "Required"}, r.Required);
  v.Table({"per_arch", "PerArch"}, r.PerArch);
}

template <class V, RecordOf<InstallFile> R>
void Fields(V& v, R& r) {
  v.Text({"source", "Source"}, r.Source);
  v.Text({"dest", "Dest"}, r.Dest);
  v.Text({"mode", "Mode", Omit::WhenEmpty}, r.Mode);
}

template <class V, RecordOf<AppInstall> R>
void Fields(V& v, R& r) {
  v.Text({"binary", "Binary"}, r.Binary);
  v.Text({"dest", "Dest"}, r.Dest);
  v.Text({"icon", "Icon"}, r.Icon);
  v.Text({"license_file", "LicenseFile", Omit::WhenEmpty}, r.LicenseFile);
  v.Items({"files", "Files", Omit::WhenEmpty}, r.Files);
}

template <class V, RecordOf<AppDesktop> R>
void Fields(V& v, R& r) {
  v.Bool({"enabled", "Enabled"}, r.Enabled);
  v.List({"categories", "Categories"}, r.Categories);
  v.Bool({"terminal", "Terminal"}, r.Terminal);
}

template <class V, RecordOf<AppFlatpak> R>
void Fields(V& v, R& r) {
  v.List({"finish_args", "FinishArgs"}, r.FinishArgs);
  v.Text({"app_id", "AppID", Omit::WhenEmpty}, r.AppID);
  v.Text({"runtime_version", "RuntimeVersion", Omit::WhenEmpty}, r.RuntimeVersion);
  v.Text({"runtime", "Runtime", Omit::WhenEmpty}, r.Runtime);
  v.Text({"sdk", "SDK", Omit::WhenEmpty}, r.SDK);
}

template <class V, RecordOf<AppConfig> R>
void Fields(V& v, R& r) {
  v.Text({"output", "OutputDir"}, r.OutputDir);
  v.Record({"package", "Package"}, r.Package);
  v.Record({"maintainer", "Maintainer"}, r.Maintainer);
  v.List({"architectures", "Architectures"}, r.Architectures);
  v.Record({"source", "Source"}, r.Source);
  v.Record({"build", "Build"}, r.Build);
  v.Record({"install", "Install"}, r.Install);
  v.Record({"desktop", "Desktop"}, r.Desktop);
  v.Record({"flatpak", "Flatpak"}, r.Flatpak);
}

// The system configuration has a JSON form only, with snake_case keys; the
// maintainer inside it keeps its own keys.
template <class V, RecordOf<SystemAppConfig> R>
void Fields(V& v, R& r) {
  v.Text({"filename", "filename"}, r.Filename);
}

template <class V, RecordOf<SystemConfig> R>
void Fields(V& v, R& r) {
  v.Text({"output_dir", "output_dir"}, r.OutputDir);
  v.Record({"app_config", "app_config"}, r.AppConfig);
  v.Record({"maintainer", "maintainer"}, r.Maintainer);
  v.List({"default_architectures", "default_architectures", Omit::WhenEmpty}, r.DefaultArchitectures);
  v.Bool({"strict", "strict", Omit::WhenEmpty}, r.Strict);
}

// How the YAML reader names one entry of a table that is not a mapping.
inline const char* EntryNoun(const ArchBinarySource&) { return "a binary"; }
inline const char* EntryNoun(const BuildArch&) { return "a build"; }

// Empty in the sense of Omit: the empty text, false, an empty list (of texts
// or of records) or map, a record all of whose fields are empty (whatever its
// defaults are).
inline bool IsEmpty(const std::string& s) { return s.empty(); }
inline bool IsEmpty(bool b) { return !b; }
inline bool IsEmpty(const std::vector<std::string>& l) { return l.empty(); }
template <class T>
bool IsEmpty(const std::vector<T>& l) {
  return l.empty();
}
template <class T>
bool IsEmpty(const std::map<std::string, T>& m) {
  return m.empty();
}
template <class R>
  requires std::is_class_v<R>
bool IsEmpty(const R& r);

namespace fields_detail {
struct EmptyCheck {
  bool empty = true;
  template <class T>
  void Text(const Key&, const T& v) { empty = empty && IsEmpty(v); }
  template <class T>
  void Bool(const Key&, const T& v) { empty = empty && IsEmpty(v); }
  template <class T>
  void List(const Key&, const T& v) { empty = empty && IsEmpty(v); }
  template <class T>
  void Record(const Key&, const T& v) { empty = empty && IsEmpty(v); }
  template <class T>
  void Table(const Key&, const T& v) { empty = empty && IsEmpty(v); }
  template <class T>
  void Items(const Key&, const T& v) { empty = empty && IsEmpty(v); }
};
}  // namespace fields_detail

template <class R>
  requires std::is_class_v<R>
bool IsEmpty(const R& r) {
  fields_detail::EmptyCheck c;
  Fields(c, r);
  return c.empty;
}

enum class Form { YAML, JSON };

// Whether the writer of form leaves the field with this key and value out.
template <class T>
bool LeftOut(const Key& k, Form form, const T& value) {
  bool optional = k.omit == Omit::WhenEmpty || (k.omit == Omit::FromYAMLWhenEmpty && form == Form::YAML);
  return optional && IsEmpty(value);
}

}  // namespace tessaloom::config
