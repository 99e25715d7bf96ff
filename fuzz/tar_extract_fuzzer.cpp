// Fuzzes the tar reader and the extraction behind it. An input that starts
// like gzip is given to extractArchive as it is; any other input is taken as
// a tar archive: the checksum of every non-zero block is set right (a mutated
// header would almost never pass it otherwise) and the archive is compressed
// here, so that mutations work on the tar structure rather than on deflate
// bits. Each input is unpacked into a fresh directory a few levels below a
// private root, named absolutely or, like the tool's work directory, relative
// to the current one; afterwards nothing but those levels may exist under the
// root, nothing may be a symbolic link and no file may carry set-user-ID,
// set-group-ID or sticky bits. The tar reader is also driven on its own
// (no disk work), leaving the data of every other entry unread.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_stream.h"
#include "archive/unpack.h"
#include "archive/tar_reader.h"
#include "util/errors.h"
#include "util/fs.h"

namespace fs = std::filesystem;
using namespace tessaloom;

namespace {

std::string gzip(const uint8_t* data, size_t size) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  std::string out(deflateBound(&z, size) + 64, '\0');
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Writes the checksum of every 512-byte block that is not all zeros.
void fixChecksums(std::string& tar) {
  for (size_t off = 0; off + 512 <= tar.size(); off += 512) {
    char* h = tar.data() + off;
    if (std::all_of(h, h + 512, [](char c) { return c == 0; })) continue;
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    snprintf(h + 148, 8, "%06o", sum & 0777777);
    h[155] = ' ';
  }
}

constexpr const char* kSentinel = "sentinel";

const std::string& root() {
  static const std::string r = [] {
    char tmpl[] = "/tmp/tessaloom-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    std::string dir = tmpl;
    if (util::MkdirAll(dir + "/a/b/c", 0755) || chdir((dir + "/a/b/c").c_str()) != 0) abort();
    FILE* f = fopen((dir + "/a/sentinel").c_str(), "w");
    if (!f || fputs(kSentinel, f) < 0 || fclose(f) != 0) abort();
    static std::string forCleanup = dir;
    atexit([] { (void)util::RemoveAll(forCleanup); });
    return dir;
  }();
  return r;
}

void fail(const std::string& what, const fs::path& p) {
  fprintf(stderr, "extraction check failed: %s: %s\n", what.c_str(), p.c_str());
  abort();
}

// Whether the link p resolves, on disk, inside dest (a loop leads nowhere).
bool resolvesInside(const fs::path& p, const fs::path& dest) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(p, ec);
  if (ec) return false;
  if (target.is_absolute()) return false;
  const fs::path resolved = fs::weakly_canonical(p.parent_path() / target, ec);
  if (ec) return ec == std::errc::too_many_symbolic_link_levels;
  const std::string r = resolved.string(), d = dest.string();
  return r == d || r.rfind(d + "/", 0) == 0;
}

// The reader alone over the decompressed-to-be bytes.
void readOnly(const std::string& tar) {
  fuzz::MemoryStream in(tar, 1 + tar.size() % 1031);
  archive::TarReader r(in);
  for (int i = 0;; ++i) {
    util::Result<std::optional<archive::TarEntry>> next = r.next();
    if (!next || !next->has_value()) return;
    if ((*next)->size < 0) abort();
    if (i % 2) continue;
    for (;;) {
      util::Result<std::string_view> chunk = r.data();
      if (!chunk || chunk->empty()) break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool isGzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  std::string input(reinterpret_cast<const char*>(data), size);
  if (!isGzip) {
    fixChecksums(input);
    readOnly(input);
    input = gzip(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }

  const std::string levels = root() + "/a/b/c";
  const std::string dest = levels + "/.tessaloom/build";
  if (util::MkdirAll(dest, 0755)) abort();

  fuzz::MemoryStream in(input, 1 + (size * 131) % 8192);
  try {
    archive::extractArchive(in, size % 2 ? ".tessaloom/build" : dest);
  } catch (const util::Fatal&) {
    // Refusing bad input is the expected outcome.
  }

  const fs::path destPath = fs::canonical(dest);
  const std::string sentinel = root() + "/a/sentinel";
  for (auto it = fs::recursive_directory_iterator(root()); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    const std::string s = p.string();
    const bool level = s == root() + "/a" || s == root() + "/a/b" || s == levels || s == levels + "/.tessaloom" ||
                       s == dest || s == sentinel;
    if (!level && s.rfind(dest + "/", 0) != 0) fail("written outside the destination", p);
    struct stat st;
    if (lstat(s.c_str(), &st) != 0) fail("cannot stat", p);
    if (S_ISLNK(st.st_mode) && !resolvesInside(p, destPath)) fail("symbolic link leading outside", p);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) fail("neither file, directory nor link", p);
    if (s == sentinel) {
      util::Result<std::string> content = util::ReadFile(s);
      if (st.st_nlink != 1 || !content || *content != kSentinel) fail("sentinel changed", p);
    }
    if (st.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) fail("special mode bits", p);
    // Directories without search permission would stop the walk and the cleanup.
    if (S_ISDIR(st.st_mode)) chmod(s.c_str(), 0755);
  }
  if (util::Error e = util::RemoveAll(dest)) {
    fprintf(stderr, "cleanup: %s\n", e->c_str());
    abort();
  }
  return 0;
}
