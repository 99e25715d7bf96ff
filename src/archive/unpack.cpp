// Unpacking (see unpack.h): decompressor -> tar -> files, chunk by chunk.
// Entries become directories, regular files, symbolic links and hard links
// with their modification times; devices and FIFOs become empty files. The
// lexical guard keeps names inside the destination, the ledger refuses links
// that would lead out of it and entries that would go through a link, and
// the writer creates nothing through a link whatever is on disk.
#include "archive/unpack.h"

#include <memory>
#include <string_view>
#include <unordered_set>

#include "archive/file_writer.h"
#include "archive/any_decoder.h"
#include "archive/ledger.h"
#include "archive/tar_reader.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"

namespace tessaloom::archive {
namespace {

constexpr size_t kDrainChunk = 256 * 1024;

// Whether the cleaned target lies inside the destination. The test is on the
// text alone; nothing on disk is consulted.
bool inside(const std::string& target, const std::string& cleanDest) {
  if (cleanDest == ".") return target != ".." && target.rfind("../", 0) != 0 && target[0] != '/';
  const std::string prefix = cleanDest == "/" ? "/" : cleanDest + "/";
  return (util::Clean(target) + "/").rfind(prefix, 0) == 0;
}

// The cleaned target below the destination, which it lies inside: "" for the
// destination itself.
std::string below(const std::string& target, const std::string& cleanDest) {
  if (target == cleanDest || target == ".") return "";
  if (cleanDest == ".") return target;
  return target.substr(cleanDest == "/" ? 1 : cleanDest.size() + 1);
}

void refuse(const util::Error& e) {
  if (e) throw util::Fatal(e);
}

// Reads the decoded stream to its end, discarding what follows the archive.
void readToEnd(Decoder& decoded) {
  std::unique_ptr<char[]> buf(new char[kDrainChunk]);
  for (;;) {
    util::ReadResult r = decoded.Read(buf.get(), kDrainChunk);
    if (r.status == util::ReadResult::kEnd) return;
    if (r.status == util::ReadResult::kError) throw util::Fatal(r.error);
  }
}

void unpack(Decoder& decoded, const std::string& dest, FileWriter& out) {
  TarReader tar(decoded);
  const std::string cleanDest = util::Clean(dest);
  Ledger ledger;
  auto check = [&] {
    if (out.failed()) throw util::Fatal(*out.finish());
  };
  for (;;) {
    util::Result<std::optional<TarEntry>> next = tar.next();
    if (!next) throw util::Fatal(next.error());
    if (!next->has_value()) break;
    const TarEntry& e = **next;
    const std::string target = util::Join({cleanDest, e.name});
    if (!inside(target, cleanDest)) throw util::Fatal("tar path traversal detected");
    const std::string rel = below(target, cleanDest);
    refuse(ledger.checkPath(rel, e.name));
    check();
    const struct timespec mtime = e.mtime.value_or(kNoTime);
    if (e.type == '5') {
      out.makeDir(rel);  // the entry's own mode is not used
      if (e.mtime) refuse(ledger.dir(rel, *e.mtime));
      continue;
    }
    if (e.type == '2') {
      refuse(ledger.checkSymlink(rel, e.name, e.linkname));
      refuse(ledger.symlink(rel, e.name));
      out.symlink(rel, e.linkname, mtime);
      continue;
    }
    if (e.type == '1') {
      // The target is named like an entry, from the top of the archive.
      const std::string linkTarget = util::Join({cleanDest, e.linkname});
      const std::string targetRel = inside(linkTarget, cleanDest) ? below(linkTarget, cleanDest) : "";
      refuse(ledger.checkHardLink(e.name, e.linkname, targetRel.empty() ? nullptr : &targetRel));
      refuse(ledger.file(rel));
      out.hardLink(rel, targetRel);  // the time is the target's: one file
      continue;
    }
    // Every other kind becomes a regular file with the entry's data (none for
    // special files) and only its permission bits: set-user-ID, set-group-ID
    // and sticky are dropped.
    refuse(ledger.file(rel));
    out.openFile(rel, static_cast<mode_t>(e.mode & 0777), mtime);
    for (;;) {
      util::Result<std::string_view> chunk = tar.data();
      if (!chunk) throw util::Fatal(chunk.error());
      if (chunk->empty()) break;
      out.write(*chunk);
      check();
    }
    out.closeFile();
  }
  // Directory times come last, once nothing more is created in them, in
  // reverse order; the latest entry of a directory named twice gives its time.
  std::unordered_set<std::string_view> timed;
  for (auto it = ledger.dirs().rbegin(); it != ledger.dirs().rend(); ++it) {
    if (timed.insert(it->rel).second) out.setDirTime(it->rel, it->mtime);
  }

  // The decoded stream, not only the download, is read to its end: the
  // decoder reports the end only after its last integrity check and the
  // download's, so every trailer is verified, trailing bytes that are no
  // member, stream or frame are refused and a configured digest is compared
  // before this returns.
  readToEnd(decoded);
  if (util::Error e = out.finish()) throw util::Fatal(*e);
}

}  // namespace

void extractArchive(util::Stream& download, const std::string& dest) {
  AnyDecoder decoded(download);  // goes before the download it reads, which the caller owns
  if (util::Error e = decoded.open()) throw util::Fatal(*e);
  FileWriter out(dest);
  try {
    unpack(decoded, dest, out);
  } catch (const util::Fatal&) {
    // A failed write belongs to an earlier entry than whatever the reading
    // side has run into since, so it is the one reported.
    if (util::Error e = out.finish()) throw util::Fatal(*e);
    throw;
  }
}

}  // namespace tessaloom::archive
