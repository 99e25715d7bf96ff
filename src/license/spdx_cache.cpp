// The SPDX list cache (see spdx_cache.h).
#include "license/spdx_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "settings.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::license {

namespace {

constexpr const char kLicensesFile[] = "licenses.json";
constexpr const char kExceptionsFile[] = "exceptions.json";

// Reads the list file at path as a list of the given shape.
util::Result<ListScan> scanFile(const std::string& path, const ListShape& shape,
                                std::unordered_set<std::string>* ids) {
  ListScan scanned = scanSPDXListFile(path, shape, ids);
  if (scanned.ioError) return util::Result<ListScan>::Fail(*scanned.ioError);
  return scanned;
}

}  // namespace

std::string spdxDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return util::Join({xdg, "tessaloom", "spdx"});
  const char* home = std::getenv("HOME");
  return util::Join({home ? home : "", ".config", "tessaloom", "spdx"});
}

bool fileExists(const std::string& path) { return util::FileExists(path); }

util::Error EnsureSPDXData() {
  const std::string dir = spdxDir();
  if (fileExists(util::Join({dir, kLicensesFile})) && fileExists(util::Join({dir, kExceptionsFile}))) {
    return std::nullopt;
  }
  return UpdateSPDXData();
}

util::Error UpdateSPDXData() {
  const std::string dir = spdxDir();
  if (util::Error err = util::MkdirAll(dir, 0755)) return err;
  if (util::Error err = download(settings::SPDXLicensesURL(), util::Join({dir, kLicensesFile}), kLicenseShape)) {
    return err;
  }
  return download(settings::SPDXExceptionsURL(), util::Join({dir, kExceptionsFile}), kExceptionShape);
}

net::ClientSettings spdxClientSettings() {
  net::ClientSettings s;
  s.connectTimeoutSeconds = 30;
  s.totalTimeoutSeconds = 0;  // a slow but moving transfer may take its time
  s.stallSeconds = 60;
  return s;
}

util::Error download(const std::string& address, const std::string& dest, const ListShape& shape,
                     const net::ClientSettings& settings) {
  auto got = net::Get(address, settings);
  if (!got) return got.error();
  std::unique_ptr<net::HttpResponse> body = std::move(*got);
  struct closer {
    net::HttpResponse* r;
    ~closer() { r->Close(); }
  } closeBody{body.get()};

  if (body->status() != 200) return "failed to fetch " + address;

  const std::string tmp = dest + ".tmp";
  {
    util::UniqueFd fd(::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid()) return util::SysError("open", tmp, errno);
    std::string buf(64 * 1024, '\0');
    for (;;) {
      util::ReadResult r = body->Read(buf.data(), buf.size());
      if (r.n > 0) {
        if (util::Error err = util::WriteAll(fd.get(), std::string_view(buf.data(), r.n), tmp)) return err;
      }
      if (r.status == util::ReadResult::kError) return r.error;
      if (r.status == util::ReadResult::kEnd) break;
    }
  }  // closed here; the outcome of closing is not looked at

  // Only a body that reads as the expected list may replace the cached one.
  util::Result<ListScan> checked = scanFile(tmp, shape, nullptr);
  if (!checked) return checked.error();
  ListScan& scanned = *checked;
  if (!scanned.error && !scanned.hasArray) {
    scanned.error = "no \"" + std::string(shape.arrayMember) + "\" array";
  }
  if (scanned.error) return "invalid SPDX list from " + address + ": " + *scanned.error;

  if (::rename(tmp.c_str(), dest.c_str()) != 0) return util::SysError("rename", tmp + " " + dest, errno);
  return std::nullopt;
}

void readJSON(const std::string& path, const ListShape& shape, std::unordered_set<std::string>& ids) {
  util::Result<ListScan> scanned = scanFile(path, shape, &ids);
  if (!scanned) throw util::Fatal(scanned.error());
  if (scanned->error) throw util::Fatal(path + ": " + *scanned->error);
}

util::Result<SPDXList> LoadSPDXList() {
  if (util::Error err = EnsureSPDXData()) return util::Result<SPDXList>::Fail(*err);
  const std::string dir = spdxDir();
  SPDXList list;
  readJSON(util::Join({dir, kLicensesFile}), kLicenseShape, list.Licenses);
  readJSON(util::Join({dir, kExceptionsFile}), kExceptionShape, list.Exceptions);
  return list;
}

}  // namespace tessaloom::license
