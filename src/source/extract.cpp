// Tarball sources (see extract.h): download -> digest -> unpack, streamed
// end to end into a staging directory that takes the destination's place by
// a rename once the whole download has been read and its digest matched.
#include "source/extract.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "archive/unpack.h"
#include "source/fetch.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::source {
namespace {

constexpr size_t kDrainChunk = 256 * 1024;

// Where the tree is unpacked until it is verified. One fixed name per
// destination, so that what an interrupted run left there is removed by the
// next one rather than piling up. Removed on every way out but the commit.
class Staging {
 public:
  explicit Staging(const std::string& dest) : dest_(dest), path_(StagingDir(dest)) {
    if (util::Error e = util::MkdirAll(util::Dir(dest_), 0755)) throw util::Fatal(*e);
    if (util::Error e = util::RemoveAll(path_)) throw util::Fatal(*e);
    // mkdir, not MkdirAll: the directory must be this run's own, new.
    if (::mkdir(path_.c_str(), 0755) != 0) throw util::Fatal(util::SysError("mkdir", path_, errno));
  }
  ~Staging() {
    if (!path_.empty()) (void)util::RemoveAll(path_);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  const std::string& path() const { return path_; }

  // The verified tree takes the destination's place; an old tree there goes
  // only now.
  void commit() {
    if (util::Error e = util::RemoveAll(dest_)) throw util::Fatal(*e);
    if (::rename(path_.c_str(), dest_.c_str()) != 0) {
      throw util::Fatal(util::SysError("rename", path_ + " " + dest_, errno));
    }
    path_.clear();
  }

 private:
  std::string dest_;
  std::string path_;  // empty once there is nothing to remove
};

// Reads what is left of a checked download, so that one that is not the
// configured file says so ("checksum mismatch", thrown by the digest check)
// rather than by whatever its content broke first: a write on a disk it
// filled, a corrupt member. Errors of the transfer itself change nothing.
void settleDigest(util::Stream& download) {
  std::unique_ptr<char[]> buf(new char[kDrainChunk]);
  for (;;) {
    util::ReadResult r = download.Read(buf.get(), kDrainChunk);
    if (r.status != util::ReadResult::kOk) return;
  }
}

}  // namespace

std::string StagingDir(const std::string& dest) { return util::Clean(dest) + ".partial"; }

void fetchAndExtract(const std::string& url, const std::string& sha256, const std::string& dest,
                     util::Progress& progress) {
  std::unique_ptr<util::Stream> download = fetch(url, sha256, progress);  // before touching the disk
  Staging staging(dest);
  // The archive is unpacked as it arrives: this step runs along the download.
  progress.Step("unpacking into " + dest);
  try {
    // Returns only once the download has ended and its digest matched.
    archive::extractArchive(*download, staging.path());
  } catch (const util::Fatal&) {
    if (!sha256.empty()) settleDigest(*download);
    throw;
  }
  staging.commit();
}

}  // namespace tessaloom::source
