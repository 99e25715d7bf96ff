// Build results for the packaging tests (see packaging_inputs.h).
#include "support/packaging_inputs.h"

#include <zlib.h>

#include "support/temp_dir.h"
#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::testing {

namespace {

// Most significant byte first, as PNG stores lengths and sizes; 48 becomes the bytes 0, 0, 0, 48.
std::string be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Layout is the data length, then type and data, then a CRC-32 computed over type and data only,
// not the length, starting from zlib's initial value 0.
std::string chunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
}

}  // namespace

// raw holds h*(1+4w) bytes, a filter byte per row plus four per pixel; for 48 by 48 that is 48*193
// = 9264. compress2 at level 9 writes the zlib stream IDAT carries into a buffer sized by
// compressBound, and sets size to the bytes actually written.
std::string Png(unsigned w, unsigned h) {
  // RGBA, 8 bits a channel; each row starts with filter type 0.
  std::string raw;
  for (unsigned y = 0; y < h; ++y) {
    raw += '\0';
    for (unsigned x = 0; x < w; ++x) raw += std::string("\x30\x60\xc0\xff", 4);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  std::string ihdr = be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
  // The image is the signature, then IHDR, one IDAT and an empty IEND, the minimum chunk sequence.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) + chunk("IEND", "");
}

std::string ManPage(const std::string& name) {
  return ".TH " + name + " 1 2026-01-01\n.SH NAME\n" + name + " \\- say hello\n.SH SYNOPSIS\n.B " + name +
         "\n.SH DESCRIPTION\nSays hello.\n";
}

std::string Svg() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n"
         "  <circle cx=\"32\" cy=\"32\" r=\"30\" fill=\"#3060c0\"/>\n</svg>\n";
}

// Executables are written for every architecture first, then every install.files source in each,
// and the icon and licence only under the first architecture's directory.
void WriteBuildResults(const config::AppConfig& app, const BuildResultFiles& files) {
  for (const std::string& arch : app.Architectures) {
    const std::string dist = util::Join({app.OutputDir, "dist", arch});
    const std::string exe = util::Join({dist, app.Install.Binary});
    (void)util::MkdirAll(util::Dir(exe), 0755);
    WriteFile(exe, files.executable, 0755);
  }
  // install.files: a source without a "." is a directory of two files and
  // a subdirectory, one ending in ".sh" an executable, one ending in ".1" a
  // manual page, anything else a text file; in every build result.
  for (const std::string& arch : app.Architectures) {
    for (const config::InstallFile& f : app.Install.Files) {
      const std::string src = util::Join({app.OutputDir, "dist", arch, f.Source});
      (void)util::MkdirAll(util::Dir(src), 0755);
      const auto endsWith = [&](std::string_view end) {
        return f.Source.size() >= end.size() && f.Source.compare(f.Source.size() - end.size(), end.size(), end) == 0;
      };
      // Checks run in order and look at the whole source path, so a dot in any component rules out
      // the directory case; "ui" becomes a directory with main.ui and sub/strings.txt.
      if (f.Source.find('.') == std::string::npos) {
        (void)util::MkdirAll(src + "/sub", 0755);
        WriteFile(src + "/main.ui", "<interface/>\n");
        // Contents name the architecture so a test can tell which build result a packaged file
        // came from.
        WriteFile(src + "/sub/strings.txt", "hello " + arch + "\n");
      } else if (endsWith(".sh")) {
        WriteFile(src, "#!/bin/sh\necho from " + arch + "\n", 0755);
      } else if (endsWith(".1")) {
        WriteFile(src, ManPage(app.Package.Name));
      } else {
        WriteFile(src, "data for " + arch + "\n");
      }
    }
  }
  // Needed because Architectures[0] below would be out of range on an empty list.
  if (app.Architectures.empty()) return;
  const std::string first = util::Join({app.OutputDir, "dist", app.Architectures[0]});
  if (!app.Install.Icon.empty()) {
    const std::string icon = util::Join({first, app.Install.Icon});
    (void)util::MkdirAll(util::Dir(icon), 0755);
    // "logo.svg" gives Svg(); "hello.png" gives an iconSize-square PNG, 48 by 48 by default.
    const bool svg = icon.size() > 4 && icon.substr(icon.size() - 4) == ".svg";
    WriteFile(icon, svg ? Svg() : Png(files.iconSize, files.iconSize));
  }
  if (!app.Install.LicenseFile.empty()) {
    const std::string license = util::Join({first, app.Install.LicenseFile});
    (void)util::MkdirAll(util::Dir(license), 0755);
    WriteFile(license, files.license);
  }
}

}  // namespace tessaloom::testing
