// Writing a tree as a tar archive (see tar_writer.h) with libarchive.
#include "archive/tar_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "util/dir_stack.h"
#include "util/fs.h"

namespace tessaloom::archive {

namespace {

constexpr size_t kChunk = 256 * 1024;

// Passed to libarchive as client data, so writeBlock can reach the sink and keep the first error
// it returned.
struct Writer {
  const TarSink& sink;
  util::Error error;
};

// libarchive's write callback. Once the sink has failed, every later block returns -1 without
// calling the sink again, and failure() then reports the sink's own error.
la_ssize_t writeBlock(struct ::archive*, void* data, const void* buffer, size_t length) {
  auto* w = static_cast<Writer*>(data);
  if (w->error) return -1;
  w->error = w->sink(std::string_view(static_cast<const char*>(buffer), length));
  return w->error ? -1 : static_cast<la_ssize_t>(length);
}

using ArchivePtr = std::unique_ptr<struct ::archive, int (*)(struct ::archive*)>;
using EntryPtr = std::unique_ptr<struct ::archive_entry, void (*)(struct ::archive_entry*)>;


class TreeArchive {
 public:
  // a_ is null if archive_write_new fails; open() checks for that before any use.
  TreeArchive(const TarSink& sink, const std::string& shown, int64_t mtime)
      : writer_{sink, std::nullopt}, shown_(shown), a_(archive_write_new(), archive_write_free), mtime_(mtime) {}

  util::Error open() {
    // The pax_restricted format writes ustar headers and adds pax extended headers only for
    // entries that need them, such as long names.
    if (!a_ || archive_write_set_format_pax_restricted(a_.get()) != ARCHIVE_OK ||
        archive_write_open(a_.get(), &writer_, nullptr, writeBlock, nullptr) != ARCHIVE_OK) {
      return failure();
    }
    return std::nullopt;
  }

  // Adds name, a directory (fd < 0) or the regular file open as fd.
  util::Error add(const std::string& name, int fd, const struct stat& st, const std::string& shown) {
    EntryPtr e(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname_utf8(e.get(), name.c_str());
    archive_entry_set_filetype(e.get(), fd < 0 ? AE_IFDIR : AE_IFREG);
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file-type bits,
    // since the type is set on the line above.
    archive_entry_set_perm(e.get(), st.st_mode & 07777);
    archive_entry_set_size(e.get(), fd < 0 ? 0 : st.st_size);
    // Every entry gets the same mtime, owner and group, whatever the tree's own values are.
    archive_entry_set_mtime(e.get(), mtime_, 0);
    archive_entry_set_uid(e.get(), 0);
    archive_entry_set_gid(e.get(), 0);
    archive_entry_set_uname(e.get(), "root");
    archive_entry_set_gname(e.get(), "root");
    if (archive_write_header(a_.get(), e.get()) != ARCHIVE_OK) return failure();
    if (fd < 0) return std::nullopt;
    // Exactly the size the header gave: a file that grew or shrank since is refused.
    std::vector<char> buf(kChunk);
    int64_t left = st.st_size;
    while (left > 0) {
      ssize_t n = ::read(fd, buf.data(), static_cast<size_t>(std::min<int64_t>(left, kChunk)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return util::SysError("read", shown, errno);
      // The file ended before st_size bytes were read, so it shrank after the header was written.
      if (n == 0) return util::Error(shown + ": changed while it was archived");
      // archive_write_data returns the count it wrote; anything short of n is treated as failure.
      if (archive_write_data(a_.get(), buf.data(), static_cast<size_t>(n)) != n) return failure();
      left -= n;
    }
    return std::nullopt;
  }

  util::Error close() {
    if (archive_write_close(a_.get()) != ARCHIVE_OK) return failure();
    return std::nullopt;
  }

 private:
  // The sink's error comes first, because libarchive's message would only say that the write
  // callback failed.
  util::Error failure() {
    if (writer_.error) return writer_.error;
    const char* why = a_ ? archive_error_string(a_.get()) : nullptr;
    return util::Error("archive " + shown_ + ": " + (why ? why : "tar writer failed"));
  }

  Writer writer_;
  std::string shown_;
  ArchivePtr a_;
  int64_t mtime_;
};

}  // namespace

util::Error WriteTarOfTree(int dirFd, const std::string& shown, const std::string& prefix, const TarSink& sink,
                           int64_t mtime) {
  // Walks the tree depth-first. levels holds one entry list per directory open on the DirStack,
  // and each entry is taken from the back of its list.
  util::Result<util::DirStack> dir = util::DirStack::Open(dirFd, ".", shown, false);
  if (!dir) return dir.failure();
  TreeArchive tar(sink, shown, mtime);
  if (util::Error e = tar.open()) return e;
  struct stat top;
  if (::fstat(dir->fd(), &top) != 0) return util::SysError("stat", shown, errno);
  if (util::Error e = tar.add(prefix + "/", -1, top, shown)) return e;
  std::vector<std::vector<util::DirStack::Entry>> levels;
  // path starts with prefix and gains one name per Descend, so joining its parts gives an entry's
  // directory inside the archive.
  std::vector<std::string> path = {prefix};
  util::Result<std::vector<util::DirStack::Entry>> first = dir->ListBackwards();
  if (!first) return first.failure();
  levels.push_back(std::move(*first));
  while (!levels.empty()) {
    if (levels.back().empty()) {
      levels.pop_back();
      // The root's list is finished; the root was never descended into, so there is no Ascend for
      // it.
      if (levels.empty()) break;
      if (util::Error e = dir->Ascend()) return e;
      path.pop_back();
      continue;
    }
    const std::string name = std::move(levels.back().back().name);
    levels.back().pop_back();
    std::string inArchive;
    for (const std::string& p : path) inArchive += p + "/";
    inArchive += name;
    struct stat st;
    // With AT_SYMLINK_NOFOLLOW a symbolic link is seen as itself, so it falls to the "not a
    // regular file" refusal below.
    if (::fstatat(dir->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return util::SysError("lstat", dir->pathOf(name), errno);
    }
    if (S_ISDIR(st.st_mode)) {
      if (util::Error e = tar.add(inArchive + "/", -1, st, dir->pathOf(name))) return e;
      if (util::Error e = dir->Descend(name)) return e;
      path.push_back(name);
      util::Result<std::vector<util::DirStack::Entry>> below = dir->ListBackwards();
      if (!below) return below.failure();
      levels.push_back(std::move(*below));
    } else if (S_ISREG(st.st_mode)) {
      util::UniqueFd fd(::openat(dir->fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (!fd.valid()) return util::SysError("open", dir->pathOf(name), errno);
      // The size comes from the opened descriptor, so the header matches the file actually being
      // read even if the name was replaced after fstatat.
      if (::fstat(fd.get(), &st) != 0) return util::SysError("stat", dir->pathOf(name), errno);
      if (util::Error e = tar.add(inArchive, fd.get(), st, dir->pathOf(name))) return e;
    } else {
      return util::Error(dir->pathOf(name) + ": not a regular file");
    }
  }
  // Closing writes the archive's end blocks through the sink; a sink error here is reported by
  // failure().
  return tar.close();
}

}  // namespace tessaloom::archive
