// The configuration records: AppConfig, what one application's app.yaml or
// app.json says, and SystemConfig, the per-user defaults. Plain values, passed
// and returned by copy. An empty list or map and an absent one are the same.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace tessaloom::config {

// Dependencies in each family's own expressions (e.g. "libgtk-3-0 (>= 3.24)",
// "gtk3 >= 3.24", "gtk3>=3.24").
struct PackageDepends {
  std::vector<std::string> Debian;
  std::vector<std::string> RPM;
  std::vector<std::string> Arch;
  bool operator==(const PackageDepends&) const = default;
};

struct AppPackage {
  std::string Name;
  std::string Version;
  std::string Summary;
  std::string Description;
  std::string License;
  std::string Homepage;
  bool GUI = false;
  PackageDepends Depends;
  bool operator==(const AppPackage&) const = default;
};

struct AppMaintainer {
  std::string Name;
  std::string Email;
  bool operator==(const AppMaintainer&) const = default;
};

struct ArchBinarySource {
  std::string URL;
  std::string SHA256;
  bool operator==(const ArchBinarySource&) const = default;
};

struct AppSource {
  std::string Type;
  std::string URL;
  std::string Ref;
  std::string SHA256;
  std::map<std::string, ArchBinarySource> Binaries;
  bool operator==(const AppSource&) const = default;
};

struct BuildArch {
  std::vector<std::string> Cmd;
  std::string Dist;
  bool operator==(const BuildArch&) const = default;
};

struct AppBuild {
  bool Required = false;
  std::map<std::string, BuildArch> PerArch;
  bool operator==(const AppBuild&) const = default;
};

// One more file or directory a package installs: Source is looked up like the
// icon, Dest is the absolute path it is installed as, Mode (octal, e.g. "0755")
// is optional.
struct InstallFile {
  std::string Source;
  std::string Dest;
  std::string Mode;
  bool operator==(const InstallFile&) const = default;
};

struct AppInstall {
  std::string Binary;
  std::string Dest;
  std::string Icon;
  std::string LicenseFile;
  std::vector<InstallFile> Files;
  bool operator==(const AppInstall&) const = default;
};

struct AppDesktop {
  bool Enabled = false;
  std::vector<std::string> Categories;
  bool Terminal = false;
  bool operator==(const AppDesktop&) const = default;
};

struct AppFlatpak {
  std::vector<std::string> FinishArgs;
  std::string AppID;           // empty: org.example.<package name>
  std::string RuntimeVersion;  // empty: 23.08
  std::string Runtime;         // empty: org.freedesktop.Platform
  std::string SDK;             // empty: org.freedesktop.Sdk
  bool operator==(const AppFlatpak&) const = default;
};

struct AppConfig {
  std::string OutputDir;
  AppPackage Package;
  AppMaintainer Maintainer;
  std::vector<std::string> Architectures;
  AppSource Source;
  AppBuild Build;
  AppInstall Install;
  AppDesktop Desktop;
  AppFlatpak Flatpak;
  bool operator==(const AppConfig&) const = default;
};

struct SystemAppConfig {
  std::string Filename = "app.yaml";
  bool operator==(const SystemAppConfig&) const = default;
};

// Default member values are the defaults a run sees without a system file.
struct SystemConfig {
  std::string OutputDir = "output";
  SystemAppConfig AppConfig;
  AppMaintainer Maintainer;
  std::vector<std::string> DefaultArchitectures;
  bool Strict = false;
  bool operator==(const SystemConfig&) const = default;
};

}  // namespace tessaloom::config
