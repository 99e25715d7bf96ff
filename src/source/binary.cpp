// Storing one prebuilt executable (see binary.h). The download goes to a
// temporary file beside the destination and is renamed into place only once
// the body has ended and its digest matched, so a failed or forged download
// never replaces a good file and never stands as the program.
#include "source/binary.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "source/fetch.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"
#include "util/temp_file.h"

namespace tessaloom::source {

namespace {

constexpr size_t kChunk = 1024 * 1024;

}  // namespace

void fetchBinary(const std::string& url, const std::string& sha256, const std::string& dir,
                 const std::string& name, util::Progress& progress) {
  std::unique_ptr<util::Stream> body = fetch(url, sha256, progress);  // before touching the disk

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
  util::Result<util::TempFile> created = util::TempFile::Create(dest, mode);
  if (!created) throw util::Fatal(created.error());
  util::TempFile& tmp = *created;  // removed on every way out but the commit
  if (existed) {
    if (util::Error e = tmp.Chmod(mode)) throw util::Fatal(*e);
  }

  // A digest that differs ends the run at the body's end, before the commit.
  if (util::Error e = tmp.WriteFrom(*body, kChunk)) throw util::Fatal(*e);
  if (util::Error e = tmp.Commit()) throw util::Fatal(*e);
}

}  // namespace tessaloom::source
