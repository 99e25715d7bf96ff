// The SPDX list cache (see spdx_cache.h).
#include "license/spdx_cache.h"

#include <cstdlib>
#include <memory>

#include "settings.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"
#include "util/temp_file.h"

namespace tessaloom::license {

namespace {

constexpr const char kLicensesFile[] = "licenses.json";
constexpr const char kExceptionsFile[] = "exceptions.json";

constexpr size_t kChunk = 64 * 1024;

// The body of address, when the status is 200, in a new temporary file
// beside dest. The response is released on return, before the file is read.
util::Result<util::TempFile> fetchToTemp(const std::string& address, const std::string& dest,
                                         const net::ClientSettings& settings) {
  using Fetched = util::Result<util::TempFile>;
  auto got = net::Get(address, settings);
  if (!got) return Fetched::Fail(got.failure());
  std::unique_ptr<net::HttpResponse> body = std::move(*got);
  if (body->status() != 200) return Fetched::Fail("failed to fetch " + address);
  Fetched tmp = util::TempFile::Create(dest, 0666);
  if (!tmp) return tmp;
  if (util::Error err = tmp->WriteFrom(*body, kChunk)) return Fetched::Fail(err);
  return tmp;
}

// Reads the list file at path as a list of the given shape.
util::Result<ListScan> scanFile(const std::string& path, const ListShape& shape,
                                std::unordered_set<std::string>* ids) {
  ListScan scanned = scanSPDXListFile(path, shape, ids);
  if (scanned.ioError) return util::Result<ListScan>::Fail(*scanned.ioError);
  return scanned;
}

// Adds the identifiers of the list file at path to ids. A cached file that
// cannot be read or parsed ends the run: downloading again would not help
// until the user updates or removes it.
void readList(const std::string& path, const ListShape& shape, std::unordered_set<std::string>& ids) {
  util::Result<ListScan> scanned = scanFile(path, shape, &ids);
  if (!scanned) throw util::Fatal(scanned.failure());
  if (scanned->error) throw util::Fatal(path + ": " + *scanned->error);
}

}  // namespace

std::string spdxDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return util::Join({xdg, "tessaloom", "spdx"});
  const char* home = std::getenv("HOME");
  return util::Join({home ? home : "", ".config", "tessaloom", "spdx"});
}


util::Error EnsureSPDXData() {
  const std::string dir = spdxDir();
  if (util::FileExists(util::Join({dir, kLicensesFile})) && util::FileExists(util::Join({dir, kExceptionsFile}))) {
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
  // The lists are about 300 KB together: two minutes each is room for a slow
  // line, and no server dripping bytes keeps a run alive longer.
  s.totalTimeoutSeconds = 120;
  s.stallSeconds = 60;
  s.maxBodyBytes = 32ull << 20;  // a hundred times the licence list
  return s;
}

util::Error download(const std::string& address, const std::string& dest, const ListShape& shape,
                     const net::ClientSettings& settings) {
  util::Result<util::TempFile> tmp = fetchToTemp(address, dest, settings);
  if (!tmp) return tmp.failure();  // no temporary file is left behind

  // Only a body that reads as the expected list may replace the cached one.
  util::Result<ListScan> checked = scanFile(tmp->path(), shape, nullptr);
  if (!checked) return checked.error();
  ListScan& scanned = *checked;
  if (!scanned.error && !scanned.hasArray) {
    scanned.error = "no \"" + std::string(shape.arrayMember) + "\" array";
  }
  if (scanned.error) return "invalid SPDX list from " + address + ": " + *scanned.error;
  return tmp->Commit();
}


util::Result<SPDXList> LoadSPDXList() {
  using R = util::Result<SPDXList>;
  if (util::Error err = EnsureSPDXData()) return R::Fail(err);
  const std::string dir = spdxDir();
  SPDXList list;
  readList(util::Join({dir, kLicensesFile}), kLicenseShape, list.Licenses);
  readList(util::Join({dir, kExceptionsFile}), kExceptionShape, list.Exceptions);
  return list;
}

}  // namespace tessaloom::license
