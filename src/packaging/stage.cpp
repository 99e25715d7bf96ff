// Staging the installed files beside the packaging files (see stage.h).
#include "packaging/stage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "archive/tar_writer.h"
#include "config/names.h"
#include "util/beneath.h"
#include "util/copy_tree.h"
#include "util/errors.h"
#include "util/fs.h"
#include "util/path.h"
#include "util/remove_all.h"
#include "util/sha256.h"
#include "util/temp_file.h"

namespace tessaloom::packaging {

namespace {

constexpr size_t kChunk = 256 * 1024;

// The bits an installed file gets when the configuration names none: its
// own executable bits decide, as install(1) users expect.
mode_t defaultBits(mode_t own) { return (own & 0111) ? 0755 : 0644; }

// Copies the found file to dest with exactly the bits modeOf gives from its
// own; gives its SHA-256.
std::string stageFile(const FoundFile& f, const std::string& outputDir, const std::string& dest,
                      const std::function<mode_t(mode_t)>& modeOf) {
  util::UniqueFd in = OpenFound(f, outputDir);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) throw util::Fatal(util::SysError("stat", f.path, errno));
  const mode_t mode = modeOf(st.st_mode & 07777);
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

std::string stageFile(const FoundFile& f, const std::string& outputDir, const std::string& dest, mode_t mode) {
  return stageFile(f, outputDir, dest, [mode](mode_t) { return mode; });
}

// install.files entry i for one architecture, as <dir>/extra/<arch>/<dest>:
// a file, or a directory copied whole (links only to files inside it), with
// the bits it is installed with, since every family copies it as it is.
std::string stageExtra(const Context& ctx, const Inputs& in, const std::string& dir, const StagedBinary& arch,
                       size_t i) {
  const config::InstallFile& entry = ctx.Install.Files[i];
  const FoundFile& found = in.files.at(i).at(arch.From);
  const std::string destRel = ctx.ExtraFiles[i].Dest.substr(1);
  const std::string parentRel = util::Join({kExtraDir, arch.Arch, util::Dir(destRel)});
  util::Result<util::UniqueFd> parent = util::MakeDirBeneath(dir, parentRel, 0755);
  if (!parent) throw util::Fatal(parent.error());
  const std::string path = util::Join({dir, kExtraDir, arch.Arch, destRel});
  const std::string name = destRel.substr(destRel.find_last_of('/') + 1);
  // Validation refused a mode that is not one: an empty one names none.
  const std::optional<unsigned> mode = config::ParseFileMode(entry.Mode);
  const auto fileBits = [mode](mode_t own) { return mode ? *mode : defaultBits(own); };
  if (!found.directory) {
    stageFile(found, ctx.OutputDir, path, fileBits);
    return path;
  }
  // A new tree: an entry already there is another entry's, whose directory holds this one.
  if (::mkdirat(parent->get(), name.c_str(), 0755) != 0) throw util::Fatal(util::SysError("mkdir", path, errno));
  util::UniqueFd to(::openat(parent->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!to.valid() || ::fchmod(to.get(), 0755) != 0) throw util::Fatal(util::SysError("open", path, errno));
  util::UniqueFd from = OpenFound(found, ctx.OutputDir);
  util::CopyRules rules{fileBits, [](mode_t) -> mode_t { return 0755; }};
  if (util::Error e = util::CopyTreeAt(from.get(), found.path, to.get(), path, rules)) throw util::Fatal(*e);
  return path + "/";
}

// Packs <dir>/extra/<arch> as <dir>/<name>-extra-<arch>.tar, the files
// under "extra/"; gives its SHA-256.
std::string packExtra(const std::string& dir, const StagedBinary& arch, int64_t mtime) {
  const std::string treeRel = util::Join({kExtraDir, arch.Arch});
  util::Result<util::UniqueFd> tree = util::MakeDirBeneath(dir, treeRel, 0755);
  if (!tree) throw util::Fatal(tree.error());
  const std::string path = util::Join({dir, arch.ExtraTar});
  util::Result<util::TempFile> out = util::TempFile::Create(path, 0644, util::ErrorsName::kDestination);
  if (!out) throw util::Fatal(out.error());
  util::SHA256Hash hash;
  const archive::TarSink sink = [&](std::string_view bytes) {
    hash.Update(bytes.data(), bytes.size());
    return out->Write(bytes);
  };
  if (util::Error e = archive::WriteTarOfTree(tree->get(), util::Join({dir, treeRel}), kExtraDir, sink, mtime)) {
    throw util::Fatal(*e);
  }
  if (util::Error e = out->Chmod(0644)) throw util::Fatal(*e);
  if (util::Error e = out->Commit()) throw util::Fatal(*e);
  return hash.HexDigest();
}

}  // namespace

std::vector<std::string> StageInputs(Context& ctx, std::string_view family, const Inputs& in, const std::string& dir,
                                     int64_t mtime) {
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
  // What an earlier run staged goes, so nothing left over is installed.
  const std::string extra = util::Join({dir, kExtraDir});
  if (util::Error e = util::RemoveAll(extra)) throw util::Fatal(*e);
  for (StagedBinary& arch : ctx.Binaries) {
    std::vector<std::string> staged;
    for (size_t i = 0; i < ctx.ExtraFiles.size(); ++i) staged.push_back(stageExtra(ctx, in, dir, arch, i));
    if (family == "debian" || ctx.ExtraFiles.empty()) {
      // Debian's packaging files are the source package's debian/: its tree is installed as it is.
      wrote.insert(wrote.end(), staged.begin(), staged.end());
      continue;
    }
    // rpm, makepkg and flatpak-builder each take a source archive and unpack it themselves.
    arch.ExtraSHA256 = packExtra(dir, arch, mtime);
    wrote.push_back(util::Join({dir, arch.ExtraTar}));
  }
  if (family != "debian") {
    if (util::Error e = util::RemoveAll(extra)) throw util::Fatal(*e);
  }
  return wrote;
}

}  // namespace tessaloom::packaging
