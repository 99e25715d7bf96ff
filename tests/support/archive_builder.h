// Builds real tar and compressed data (gzip, xz, bzip2, zstd) for tests, hostile archives included: any
// name (../, absolute), any type flag (links, devices, FIFOs), any link
// target, any mode (setuid), any modification time, pax and GNU long-name
// and long-link headers, no end marker, stray blocks.
#pragma once
#include <string>
#include <string_view>

#include "util/stream.h"

namespace tessaloom::testing {

// The modification time of the entries TarBuilder writes unless told.
constexpr long long kTarTime = 1700000000;

class TarBuilder {
 public:
  // One ustar entry; data is written after the header for every type.
  TarBuilder& entry(std::string_view name, char type, int mode, std::string_view data = "",
                    std::string_view linkname = "", long long mtime = kTarTime);
  TarBuilder& file(std::string_view name, std::string_view data, int mode = 0644, long long mtime = kTarTime) {
    return entry(name, '0', mode, data, "", mtime);
  }
  TarBuilder& dir(std::string_view name, int mode = 0755, long long mtime = kTarTime) {
    return entry(name, '5', mode, "", "", mtime);
  }
  TarBuilder& symlink(std::string_view name, std::string_view target, long long mtime = kTarTime) {
    return entry(name, '2', 0777, "", target, mtime);
  }
  TarBuilder& hardLink(std::string_view name, std::string_view target) { return entry(name, '1', 0644, "", target); }
  // A pax extended header with the given records ("path=...", "size=...").
  TarBuilder& pax(std::initializer_list<std::string_view> records, char type = 'x');
  // A GNU long-name header ('L') for the next entry.
  TarBuilder& gnuLongName(std::string_view name);
  // A GNU long-link header ('K'): the next entry's link target.
  TarBuilder& gnuLongLink(std::string_view target);
  TarBuilder& zeroBlock();
  TarBuilder& raw(std::string_view bytes);
  // The archive; with endMarker the two zero blocks are appended.
  std::string tar(bool endMarker = true) const;

 private:
  std::string data_;
};

// A ustar header block (checksum filled in); the name and the link target
// are cut at 100 bytes.
std::string TarHeader(std::string_view name, char type, int mode, long long size,
                      std::string_view linkname = "", long long mtime = kTarTime);
// One gzip member holding data (zlib, at the default level; level 0 stores
// the data as it is, so its bytes can be found and changed in the member).
std::string Gzip(std::string_view data, int level = -1);
// One xz stream holding data (liblzma, preset 6, CRC-64 block check).
std::string Xz(std::string_view data);
// One bzip2 stream holding data (libbz2, 900 kB blocks).
std::string Bzip2(std::string_view data);
// One zstd frame holding data (libzstd, level 3, with its content checksum;
// without contentSize, the frame header names a window instead of the size).
std::string Zstd(std::string_view data, bool contentSize = true);

// A stream over bytes in memory, handed out at most chunk bytes per read;
// after the data it reports its end, or the error when one is given.
class MemoryStream : public util::Stream {
 public:
  explicit MemoryStream(std::string data, size_t chunk = 1 << 20, std::string error = "")
      : data_(std::move(data)), chunk_(chunk), error_(std::move(error)) {}
  ~MemoryStream() override {
    if (released_) *released_ = true;
  }
  util::ReadResult Read(char* buf, size_t size) override;
  size_t consumed() const { return pos_; }
  // *released becomes true when the stream is destroyed, so a test sees
  // whoever owns the stream release it.
  void trackRelease(bool* released) { released_ = released; }

 private:
  std::string data_;
  size_t chunk_;
  std::string error_;
  size_t pos_ = 0;
  bool* released_ = nullptr;
};

}  // namespace tessaloom::testing
