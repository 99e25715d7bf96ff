// The SPDX list cache (see spdx_cache.h).
#include "license/spdx_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "settings.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::license {

namespace {

constexpr const char kLicensesFile[] = "licenses.json";
constexpr const char kExceptionsFile[] = "exceptions.json";

// Mapped files up to this size have their pages mapped in at once.
constexpr off_t kPopulateLimit = 8 << 20;

// Hands the whole content of path to use. Regular files are mapped: a list
// file's pages come straight from the page cache (MAP_POPULATE maps them in
// one call, where faulting them in one by one, or copying them into fresh
// heap pages, costs more than reading the list), and an oversized download,
// such as a portal's page served for every address, is checked without
// being pulled into the heap.
util::Error withContents(const std::string& path, const std::function<void(std::string_view)>& use) {
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return util::SysError("open", path, errno);
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const size_t size = static_cast<size_t>(st.st_size);
    const int flags = MAP_PRIVATE | (st.st_size <= kPopulateLimit ? MAP_POPULATE : 0);
    void* map = ::mmap(nullptr, size, PROT_READ, flags, fd.get(), 0);
    if (map != MAP_FAILED) {
      use(std::string_view(static_cast<const char*>(map), size));
      ::munmap(map, size);
      return std::nullopt;
    }
  }
  // Empty files, and whatever cannot be mapped, are read the plain way; a
  // directory fails here with the system's reason.
  util::Result<std::string> data = util::ReadFile(path);
  if (!data) return data.error();
  use(*data);
  return std::nullopt;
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

source::ClientSettings spdxClientSettings() {
  source::ClientSettings s;
  s.connectTimeoutSeconds = 30;
  s.totalTimeoutSeconds = 0;  // a slow but moving transfer may take its time
  s.stallSeconds = 60;
  return s;
}

util::Error download(const std::string& address, const std::string& dest, const listShape& shape,
                     const source::ClientSettings& settings) {
  auto got = source::Get(address, settings);
  if (!got) return got.error();
  std::unique_ptr<source::HttpResponse> body = std::move(*got);
  struct closer {
    source::HttpResponse* r;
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
  listScan scanned;
  if (util::Error err = withContents(tmp, [&](std::string_view json) {
        scanned = scanSPDXList(json, shape, nullptr);
      })) {
    return err;
  }
  if (!scanned.error && !scanned.hasArray) {
    scanned.error = "no \"" + std::string(shape.arrayMember) + "\" array";
  }
  if (scanned.error) return "invalid SPDX list from " + address + ": " + *scanned.error;

  if (::rename(tmp.c_str(), dest.c_str()) != 0) return util::SysError("rename", tmp + " " + dest, errno);
  return std::nullopt;
}

void readJSON(const std::string& path, const listShape& shape, std::unordered_set<std::string>& ids) {
  listScan scanned;
  if (util::Error err = withContents(path, [&](std::string_view json) {
        scanned = scanSPDXList(json, shape, &ids);
      })) {
    throw util::Fatal(*err);
  }
  if (scanned.error) throw util::Fatal(path + ": " + *scanned.error);
}

util::Result<spdxList> LoadSPDXList() {
  if (util::Error err = EnsureSPDXData()) return util::Result<spdxList>::Fail(*err);
  const std::string dir = spdxDir();
  spdxList list;
  readJSON(util::Join({dir, kLicensesFile}), kLicenseShape, list.Licenses);
  readJSON(util::Join({dir, kExceptionsFile}), kExceptionShape, list.Exceptions);
  return list;
}

}  // namespace tessaloom::license
