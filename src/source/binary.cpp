// Storing one prebuilt executable (see binary.h). The download goes to a
// temporary file beside the destination and is renamed into place only once
// the body has ended and its digest matched, so a failed or forged download
// never replaces a good file and never stands as the program.
#include "source/binary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>

#include "source/fetch.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::source {

void closeIfPossible(util::Stream* s) {
  if (s) s->Close();
}

namespace {

constexpr size_t kChunk = 1024 * 1024;

// The temporary file: removed when the scope ends unless it was renamed.
struct tempFile {
  std::string path;
  util::UniqueFd fd;
  bool kept = false;
  ~tempFile() {
    fd.reset();  // closed first, result ignored
    if (!kept && !path.empty()) ::unlink(path.c_str());
  }
};

// Creates "<dir>/.<name>.tmp-XXXXXX" exclusively with mode (before the umask).
void createTemp(tempFile& t, const std::string& dest, mode_t mode) {
  std::random_device rd;
  const std::string base = util::Join({util::Dir(dest), "." + dest.substr(dest.find_last_of('/') + 1)});
  for (int attempt = 0;; ++attempt) {
    std::string path = base + ".tmp-" + std::to_string(rd() % 1000000000u);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      t.path = path;
      t.fd.reset(fd);
      return;
    }
    if (errno != EEXIST || attempt > 100) throw util::Fatal(util::SysError("open", path, errno));
  }
}

}  // namespace

void fetchBinary(const std::string& url, const std::string& sha256, const std::string& dir,
                 const std::string& name) {
  std::unique_ptr<util::Stream> body = fetch(url, sha256);  // before touching the disk
  closeGuard closeBody(body.get());

  const std::string dest = util::Join({dir, name});
  if (util::Error e = util::MkdirAll(util::Dir(dest), 0755)) throw util::Fatal(*e);

  // An existing destination keeps its permission bits; a new one is 0755.
  mode_t mode = 0755;
  bool existed = false;
  struct stat st;
  if (::stat(dest.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw util::Fatal(util::SysError("open", dest, EISDIR));
    mode = st.st_mode & 0777;
    existed = true;
  }
  tempFile tmp;
  createTemp(tmp, dest, mode);
  if (existed && ::fchmod(tmp.fd.get(), mode) != 0) {
    throw util::Fatal(util::SysError("chmod", tmp.path, errno));
  }

  std::unique_ptr<char[]> buf(new char[kChunk]);
  for (;;) {
    util::ReadResult r = body->Read(buf.get(), kChunk);  // the digest is compared at the end
    if (r.n > 0) {
      if (util::Error e = util::WriteAll(tmp.fd.get(), std::string_view(buf.get(), r.n), tmp.path)) {
        throw util::Fatal(*e);
      }
    }
    if (r.status == util::ReadResult::kEnd) break;
    if (r.status == util::ReadResult::kError) throw util::Fatal(r.error);
  }
  tmp.fd.reset();
  if (::rename(tmp.path.c_str(), dest.c_str()) != 0) {
    throw util::Fatal(util::SysError("rename", dest, errno));
  }
  tmp.kept = true;
}

}  // namespace tessaloom::source
