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
  // Outside WhenEmpty and YAML's FromYAMLWhenEmpty, LeftOut returns false whatever the value, so
  // writers emit such a field as it is: an empty text, a false or an empty list is written, not
  // dropped.
  Never,
  WhenEmpty,          // left out of the YAML and the JSON form
  // LeftOut makes this optional only when the form is Form::YAML, so the JSON writer always
  // receives the field, even when it is empty.
  FromYAMLWhenEmpty,  // left out of YAML; JSON writes it (an empty list or map as null)
};

// What a field's values are beyond their type, for the schemas.
enum class Values {
  // Gives the schemas nothing beyond the member's C++ type.
  Any,
  // On a List field this applies to the items; on a Table field it applies to the keys, not the
  // entry records.
  Architecture,  // architecture names (a list's items, a table's keys)
  SourceType,    // one of kSourceTypes (names.h)
};

// One field's key. A field's description is plain sentences saying what it
// means, its default if it has one and its allowed values: the JSON Schemas
// and the configuration manual page are made from it.
struct Key {
  // Both forms of one field may be spelled differently: AppConfig's output is "output" in YAML but
  // "OutputDir" in JSON, so neither spelling is accepted in the other form.
  const char* yaml;  // exact, snake_case
  const char* json;  // the member's name; read without regard to letter case
  // Each Fields line builds its Key with designated initializers, so a member it leaves out keeps
  // the default here; a line without .omit is Omit::Never.
  Omit omit = Omit::Never;
  const char* doc = "";
  Values values = Values::Any;
  // Validation refuses a configuration without it, whatever else it says.
  bool required = false;
};

// Strips const so one overload serves both a mutable record, for readers filling it, and a const
// one, for writers and IsEmpty; a const AppConfig satisfies RecordOf<AppConfig>.
template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// Each overload accepts only its own record type, so a call with a record resolves to exactly one
// of them, and the order of the calls on v inside it is the order a writer emits the keys.
template <class V, RecordOf<PackageDepends> R>
void Fields(V& v, R& r) {
  // All three lists are WhenEmpty; when all three are empty, IsEmpty finds the whole
  // PackageDepends empty, and the depends record at 471 is then left out too.
  v.List({.yaml = "debian", .json = "Debian", .omit = Omit::WhenEmpty,
          .doc = "Debian's Depends, after the ones dpkg finds itself, such as libgtk-3-0 (>= 3.24); alternatives "
                 "with \"|\", never a comma."},
         r.Debian);
  v.List({.yaml = "rpm", .json = "RPM", .omit = Omit::WhenEmpty,
          .doc = "One Requires line each in both RPM specs, such as gtk3 >= 3.24; no \"%\"."},
         r.RPM);
  v.List({.yaml = "arch", .json = "Arch", .omit = Omit::WhenEmpty,
          .doc = "The PKGBUILD's depends, such as gtk3>=3.24; no spaces."},
         r.Arch);
}

template <class V, RecordOf<AppPackage> R>
void Fields(V& v, R& r) {
  v.Text({.yaml = "name", .json = "Name",
          .doc = "The package's name in every family: two or more of a-z, 0-9, \"+\", \"-\" and \".\", starting "
                 "with a letter or digit.",
          .required = true},
         r.Name);
  v.Text({.yaml = "version", .json = "Version",
          .doc = "The upstream version: it starts with a digit and holds only ASCII letters, digits, \".\", \"+\" "
                 "and \"~\" (1.0~rc1, not v1.0, 2.0-rc1 or 1:2.0).",
          .required = true},
         r.Version);
  v.Text({.yaml = "summary", .json = "Summary",
          .doc = "One line saying what the application is, the packages' summary and the desktop entry's comment. "
                 "Empty by default."},
         r.Summary);
  v.Text({.yaml = "description", .json = "Description",
          .doc = "A longer description of the package, the only text that may span lines. Empty by default."},
         r.Description);
  v.Text({.yaml = "license", .json = "License",
          .doc = "The licence as an SPDX expression (MIT, GPL-3.0-or-later, Apache-2.0 OR MIT), checked against "
                 "the SPDX licence list.",
          .required = true},
         r.License);
  v.Text({.yaml = "homepage", .json = "Homepage",
          .doc = "The project's web address, written into the packages when given. Empty by default."},
         r.Homepage);
  // Omit::Never on a Bool means false is written out in both forms, not dropped.
  v.Bool({.yaml = "gui", .json = "GUI",
          .doc = "Whether the application is graphical: true adds a desktop entry and the icon to every package, "
                 "and then install.icon is required. Defaults to false."},
         r.GUI);
  // Omitted only when all three family lists are empty; one non-empty entry in any of them writes
  // the whole record, empty lists included unless their own WhenEmpty drops them.
  v.Record({.yaml = "depends", .json = "Depends", .omit = Omit::WhenEmpty,
             .doc = "What the packages depend on, in each family's own expressions: debian, rpm and arch, each a "
                    "list with one dependency per entry. Empty by default: the packages declare only what the "
                    "distributions' tools find themselves."},
            r.Depends);
}

template <class V, RecordOf<AppMaintainer> R>
void Fields(V& v, R& r) {
  v.Text({.yaml = "name", .json = "Name",
          .doc = "The maintainer's name, written into the changelogs and control files. Empty by default."},
         r.Name);
  v.Text({.yaml = "email", .json = "Email", .doc = "The maintainer's e-mail address. Empty by default."}, r.Email);
}

template <class V, RecordOf<ArchBinarySource> R>
void Fields(V& v, R& r) {
  v.Text({.yaml = "url", .json = "URL", .doc = "The address this architecture's prebuilt binary is downloaded from."},
         r.URL);
  v.Text({.yaml = "sha256", .json = "SHA256",
          .doc = "The SHA-256 digest the download must have, in hexadecimal; a download with another digest is "
                 "refused. Empty: the download is not checked."},
         r.SHA256);
}

template <class V, RecordOf<AppSource> R>
void Fields(V& v, R& r) {
  // Stays an ordinary string here; Values::SourceType only tells the schemas to restrict it to
  // kSourceTypes.
  v.Text({.yaml = "type", .json = "Type",
          .doc = "How the source is had: local (the current directory, nothing fetched), git (cloned from url), "
                 "github or gitlab (cloned from url, where owner/repo is completed to the service's address), "
                 "tarball (downloaded from url, checked against sha256 and unpacked) or binary (one prebuilt "
                 "binary per architecture, from binaries). Empty by default; generate refuses to fetch an empty or any "
                 "other type.",
          .values = Values::SourceType},
         r.Type);
  v.Text({.yaml = "url", .json = "URL",
          .doc = "The repository's address (git, github, gitlab) or the archive's (tarball). Empty by default."},
         r.URL);
  v.Text({.yaml = "ref", .json = "Ref",
          .doc = "The branch, tag or commit checked out after cloning. Empty by default: the repository's default "
                 "branch."},
         r.Ref);
  v.Text({.yaml = "sha256", .json = "SHA256",
          .doc = "The SHA-256 digest the tarball must have, in hexadecimal; an archive with another digest is "
                 "refused. Empty: the download is not checked."},
         r.SHA256);
  // The only FromYAMLWhenEmpty field: an empty map vanishes from YAML but is still handed to the
  // JSON writer. Values::Architecture constrains the map's keys.
  v.Table({.yaml = "binaries", .json = "Binaries", .omit = Omit::FromYAMLWhenEmpty,
           .doc = "For the binary type: each architecture's prebuilt binary (url and sha256), by architecture name; "
                  "every name must be among architectures. Required, with one entry at least, when type is binary.",
           .values = Values::Architecture},
          r.Binaries);
}

template <class V, RecordOf<BuildArch> R>
void Fields(V& v, R& r) {
  v.List({.yaml = "cmd", .json = "Cmd",
          .doc = "The build command and its arguments, run without a shell with TESSA_ARCH set to the "
                 "architecture and TESSA_OS to linux. Required when build.required is true."},
         r.Cmd);
  v.Text({.yaml = "dist", .json = "Dist",
          .doc = "The file or directory the build leaves its result in, relative to the cloned tree for git and "
                 "github sources and to the current directory otherwise; it is copied to "
                 "<output>/dist/<architecture>. Required when build.required is true."},
         r.Dist);
}

template <class V, RecordOf<AppBuild> R>
void Fields(V& v, R& r) {
  v.Bool({.yaml = "required", .json = "Required",
          .doc = "Whether the tool builds the application before packaging it: true for every source type but "
                 "binary, which takes its prebuilt binaries as they are. Defaults to false."},
         r.Required);
  // Omit::Never, unlike binaries: an empty per_arch map is written in YAML and JSON alike.
  v.Table({.yaml = "per_arch", .json = "PerArch",
           .doc = "How each architecture is built (cmd and dist), by architecture name. Required when required is "
                  "true, with an entry for every name in architectures.",
           .values = Values::Architecture},
          r.PerArch);
}

template <class V, RecordOf<InstallFile> R>
void Fields(V& v, R& r) {
  v.Text({.yaml = "source", .json = "Source",
          .doc = "The file or directory to install, taken whole: a relative path looked up in each "
                 "architecture's build result first, then relative to the current directory.",
          .required = true},
         r.Source);
  v.Text({.yaml = "dest", .json = "Dest",
          .doc = "The absolute path it is installed as (Flatpak: /usr/... as /app/..., any other path below /app); "
                 "no part of it may be \"..\", and no two entries may share one.",
          .required = true},
         r.Dest);
  // Left out while empty, so a written file names a mode only when one was set.
  v.Text({.yaml = "mode", .json = "Mode", .omit = Omit::WhenEmpty,
          .doc = "The permission bits of the installed files, 3 or 4 octal digits up to 0777, such as 0644. By "
                 "default 0755 for a file with an executable bit, else 0644; directories get 0755."},
         r.Mode);
}

template <class V, RecordOf<AppInstall> R>
void Fields(V& v, R& r) {
  v.Text({.yaml = "binary", .json = "Binary",
          .doc = "The executable in each architecture's build result <output>/dist/<architecture>, installed as "
                 "the command: a relative path that stays inside that directory and does not start with \"-\".",
          .required = true},
         r.Binary);
  v.Text({.yaml = "dest", .json = "Dest",
          .doc = "The absolute directory the command is installed in, such as /usr/bin; no part of it may be "
                 "\"..\". Empty by default."},
         r.Dest);
  v.Text({.yaml = "icon", .json = "Icon",
          .doc = "The application's icon, a PNG or SVG image, looked up in each architecture's build result first "
                 "and then relative to the current directory. Required when package.gui is true; empty by "
                 "default."},
         r.Icon);
  v.Text({.yaml = "license_file", .json = "LicenseFile", .omit = Omit::WhenEmpty,
          .doc = "The licence text every package ships, looked up like icon. Empty by default: none is shipped."},
         r.LicenseFile);
  // IsEmpty takes the generic vector overload here, so one entry whose source, dest and mode are
  // all empty still makes files count as non-empty and be written.
  v.Items({.yaml = "files", .json = "Files", .omit = Omit::WhenEmpty,
            .doc = "More files every package installs, each with source, dest and an optional mode. Empty by "
                   "default."},
           r.Files);
}

template <class V, RecordOf<AppDesktop> R>
void Fields(V& v, R& r) {
  v.Bool({.yaml = "enabled", .json = "Enabled",
          .doc = "Kept with the configuration; the desktop entry is written whenever package.gui is true. Defaults "
                 "to false."},
         r.Enabled);
  v.List({.yaml = "categories", .json = "Categories",
          .doc = "The desktop entry's menu categories, such as Utility or Development. Empty by default."},
         r.Categories);
  v.Bool({.yaml = "terminal", .json = "Terminal",
          .doc = "Whether the application runs in a terminal (the desktop entry's Terminal key). Defaults to "
                 "false."},
         r.Terminal);
}

template <class V, RecordOf<AppFlatpak> R>
void Fields(V& v, R& r) {
  v.List({.yaml = "finish_args", .json = "FinishArgs",
          .doc = "The manifest's finish-args, one sandbox permission each, such as --share=network. Empty by "
                 "default."},
         r.FinishArgs);
  // These four Flatpak texts are WhenEmpty: while empty they are left out of both forms, so a
  // written file names them only when they were set.
  v.Text({.yaml = "app_id", .json = "AppID", .omit = Omit::WhenEmpty,
          .doc = "The Flatpak application ID: three or more dot-separated parts of ASCII letters, digits, \"_\" and "
                 "\"-\", none starting with a digit, 255 bytes at most. Defaults to org.example.<package name>."},
         r.AppID);
  v.Text({.yaml = "runtime_version", .json = "RuntimeVersion", .omit = Omit::WhenEmpty,
          .doc = "The branch of the runtime and SDK the manifest names: ASCII letters, digits, \".\", \"_\" and "
                 "\"-\", not starting with \"-\". Defaults to 23.08."},
         r.RuntimeVersion);
  v.Text({.yaml = "runtime", .json = "Runtime", .omit = Omit::WhenEmpty,
          .doc = "The Flatpak runtime the manifest names, an ID spelled like app_id. Defaults to "
                 "org.freedesktop.Platform."},
         r.Runtime);
  v.Text({.yaml = "sdk", .json = "SDK", .omit = Omit::WhenEmpty,
          .doc = "The Flatpak SDK the manifest builds with, an ID spelled like app_id. Defaults to "
                 "org.freedesktop.Sdk."},
         r.SDK);
}

// The calls' order here is the order of the top-level sections the writers emit; output, package
// and install come first in no schema sense, only in output order.
template <class V, RecordOf<AppConfig> R>
void Fields(V& v, R& r) {
  v.Text({.yaml = "output", .json = "OutputDir",
          .doc = "The directory the tool writes into: build results under dist, packaging files under packaging. "
                 "Defaults to the system configuration's output_dir."},
         r.OutputDir);
  v.Record({.yaml = "package", .json = "Package", .doc = "What the package is.", .required = true},
           r.Package);
  v.Record({.yaml = "maintainer", .json = "Maintainer",
            .doc = "Who makes the packages. A name or e-mail address left empty is taken from the system "
                   "configuration's maintainer."},
           r.Maintainer);
  // Omit::Never: an empty architectures list is written too, in YAML as well as JSON.
  v.List({.yaml = "architectures", .json = "Architectures",
          .doc = "The architectures packages are made for, in the distributions' own names (amd64, arm64, x86_64, "
                 "aarch64): ASCII letters, digits, \"_\" and \"-\", not starting with \"-\". Required, "
                 "unless the system configuration's default_architectures names some: an empty list takes those.",
          .values = Values::Architecture},
         r.Architectures);
  v.Record({.yaml = "source", .json = "Source", .doc = "Where the source or the prebuilt binaries come from."},
           r.Source);
  v.Record({.yaml = "build", .json = "Build", .doc = "Whether and how the application is built."}, r.Build);
  v.Record({.yaml = "install", .json = "Install", .doc = "What the packages install.", .required = true},
           r.Install);
  v.Record({.yaml = "desktop", .json = "Desktop", .doc = "The desktop entry of a graphical application."},
           r.Desktop);
  v.Record({.yaml = "flatpak", .json = "Flatpak", .doc = "What only the Flatpak manifest says."}, r.Flatpak);
}

// The system configuration has a JSON form only, with snake_case keys; the
// maintainer inside it keeps its own keys.
template <class V, RecordOf<SystemAppConfig> R>
void Fields(V& v, R& r) {
  // Both keys are the same snake_case word because the system configuration is JSON only; the JSON
  // reader's case-insensitive match still applies.
  v.Text({.yaml = "filename", .json = "filename",
          .doc = "The app configuration's file name: the one init writes and generate reads without --config. "
                 "Defaults to app.yaml."},
         r.Filename);
}

template <class V, RecordOf<SystemConfig> R>
void Fields(V& v, R& r) {
  v.Text({.yaml = "output_dir", .json = "output_dir",
          .doc = "The output directory of every app configuration that names none. Defaults to output."},
         r.OutputDir);
  v.Record({.yaml = "app_config", .json = "app_config", .doc = "Where the app configuration is."}, r.AppConfig);
  v.Record({.yaml = "maintainer", .json = "maintainer",
            .doc = "The maintainer's name and e-mail address, taken by every app configuration that leaves them "
                   "empty; the keys are those of the app JSON form."},
           r.Maintainer);
  v.List({.yaml = "default_architectures", .json = "default_architectures", .omit = Omit::WhenEmpty,
          .doc = "The architectures of every app configuration that names none. Empty by default.",
          .values = Values::Architecture},
         r.DefaultArchitectures);
  // WhenEmpty on a Bool: since IsEmpty(bool) is !b, false is left out of both forms and only true
  // is written.
  v.Bool({.yaml = "strict", .json = "strict", .omit = Omit::WhenEmpty,
          .doc = "Kept with the configuration; no command reads it yet. Defaults to false."},
         r.Strict);
}

// How the YAML reader names one entry of a table that is not a mapping.
inline const char* EntryNoun(const ArchBinarySource&) { return "a binary"; }
inline const char* EntryNoun(const BuildArch&) { return "a build"; }

// Empty in the sense of Omit: the empty text, false, an empty list (of texts
// or of records) or map, a record all of whose fields are empty (whatever its
// defaults are).
inline bool IsEmpty(const std::string& s) { return s.empty(); }
// False counts as empty, which is what lets a WhenEmpty Bool disappear when false.
inline bool IsEmpty(bool b) { return !b; }
inline bool IsEmpty(const std::vector<std::string>& l) { return l.empty(); }
// Vectors of records are empty only by length; their entries are never inspected.
template <class T>
bool IsEmpty(const std::vector<T>& l) {
  return l.empty();
}
template <class T>
bool IsEmpty(const std::map<std::string, T>& m) {
  return m.empty();
}
// Declared before EmptyCheck so its calls on nested records can reach this template; it is defined
// at 729, after EmptyCheck is complete, because it builds one.
template <class R>
  requires std::is_class_v<R>
bool IsEmpty(const R& r);

namespace fields_detail {
struct EmptyCheck {
  // Starts true and is only ever ANDed, so it ends true exactly when every field was empty,
  // including for a record with no fields.
  bool empty = true;
  // The && short-circuits: once one field is found non-empty, IsEmpty is not called for later
  // fields, so nested records after it are not walked.
  template <class T>
  void Text(const Key&, const T& v) { empty = empty && IsEmpty(v); }
  template <class T>
  void Bool(const Key&, const T& v) { empty = empty && IsEmpty(v); }
  template <class T>
  void List(const Key&, const T& v) { empty = empty && IsEmpty(v); }
  // Recurses into the nested record through IsEmpty, so emptiness is judged all the way down.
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
  // r is const here, so Fields hands the visitor const members. Example: an AppPackage whose only
  // set field is GUI true yields false; with every text empty, GUI false and all three depends
  // lists empty it yields true, regardless of any default the record would get elsewhere.
  Fields(c, r);
  return c.empty;
}

// The form matters only for Omit::FromYAMLWhenEmpty; the other omit rules treat both alike.
enum class Form { YAML, JSON };

// Whether the writer of form leaves the field with this key and value out.
template <class T>
bool LeftOut(const Key& k, Form form, const T& value) {
  // Traced: binaries empty with Form::JSON gives optional false, so it is kept; with Form::YAML
  // optional is true and IsEmpty true, so it is left out. Mode "" in either form is left out,
  // while strict true is kept.
  bool optional = k.omit == Omit::WhenEmpty || (k.omit == Omit::FromYAMLWhenEmpty && form == Form::YAML);
  // IsEmpty is only consulted for optional fields, so a Never field is never walked here.
  return optional && IsEmpty(value);
}

}  // namespace tessaloom::config
