// Staging the installed files beside the packaging files (see stage.h).
#include "packaging/stage.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "util/errors.h"
#include "util/path.h"
#include "util/sha256.h"
#include "util/temp_file.h"

namespace tessaloom::packaging {

namespace {

constexpr size_t kChunk = 256 * 1024;

// Copies the found file to dest with exactly mode; gives its SHA-256.
std::string stageFile(const FoundFile& f, const std::string& outputDir, const std::string& dest, mode_t mode) {
  util::UniqueFd in = OpenFound(f, outputDir);
  util::Result<util::TempFile> out = util::TempFile::Create(dest, mode, util::ErrorsName::kDestination);
  if (!out) throw util::Fatal(out.error());
  util::SHA256Hash hash;
  auto buf = std::make_unique<char[]>(kChunk);
  for (;;) {
    ssize_t n = ::read(in.get(), buf.get(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw util::Fatal(util::SysError("read", f.path, errno));
    if (n == 0) break;
    hash.Update(buf.get(), static_cast<size_t>(n));
    if (util::Error e = out->Write(std::string_view(buf.get(), static_cast<size_t>(n)))) throw util::Fatal(*e);
  }
  if (util::Error e = out->Chmod(mode)) throw util::Fatal(*e);
  if (util::Error e = out->Commit()) throw util::Fatal(*e);
  return hash.HexDigest();
}

}  // namespace

std::vector<std::string> StageInputs(Context& ctx, std::string_view family, const Inputs& in, const std::string& dir) {
  std::vector<std::string> wrote;
  const auto stage = [&](const FoundFile& f, const std::string& name, mode_t mode) {
    const std::string path = util::Join({dir, name});
    std::string sum = stageFile(f, ctx.OutputDir, path, mode);
    wrote.push_back(path);
    return sum;
  };
  for (StagedBinary& b : ctx.Binaries) b.SHA256 = stage(in.binaries.at(b.From), b.File, 0755);
  if (in.icon.found()) ctx.IconSHA256 = stage(in.icon, ctx.IconFile, 0644);
  if (in.license.found() && family != "debian") ctx.LicenseSHA256 = stage(in.license, "LICENSE", 0644);
  return wrote;
}

}  // namespace tessaloom::packaging
