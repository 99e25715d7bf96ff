// Unpacking (see unpack.h): decompressor -> tar -> files, chunk by chunk.
// Every entry becomes a directory or a regular file; links, devices and FIFOs
// become empty files, so nothing in the archive can point outside the
// destination, and the lexical guard keeps names inside.
#include "archive/unpack.h"

#include <memory>

#include "archive/file_writer.h"
#include "archive/any_decoder.h"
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
  auto check = [&] {
    if (out.failed()) throw util::Fatal(*out.finish());
  };
  for (;;) {
    util::Result<std::optional<TarEntry>> next = tar.next();
    if (!next) throw util::Fatal(next.error());
    if (!next->has_value()) break;
    const TarEntry& e = **next;
    std::string target = util::Join({cleanDest, e.name});
    if (!inside(target, cleanDest)) throw util::Fatal("tar path traversal detected");
    check();
    if (e.type == '5') {
      out.makeDir(std::move(target));  // the entry's own mode is not used
      continue;
    }
    // Every other kind becomes a regular file with the entry's data (none for
    // links and special files) and only its permission bits: set-user-ID,
    // set-group-ID and sticky are dropped.
    out.openFile(std::move(target), static_cast<mode_t>(e.mode & 0777));
    for (;;) {
      util::Result<std::string_view> chunk = tar.data();
      if (!chunk) throw util::Fatal(chunk.error());
      if (chunk->empty()) break;
      out.write(*chunk);
      check();
    }
    out.closeFile();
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
  FileWriter out;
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
