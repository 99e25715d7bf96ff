// The tar reader (see tar_reader.h). Headers are checked by their checksum;
// numbers may be octal text or GNU base-256. The data of an entry is handed
// out from the reader's own buffer, so extraction copies each byte once.
#include "archive/tar_reader.h"

#include <algorithm>
#include <cstring>

namespace tessaloom::archive {
namespace {

constexpr size_t kBlock = 512;
constexpr size_t kBufSize = 1024 * 1024;
// Extended headers and long names are held in memory; real ones are tiny.
constexpr int64_t kMaxSpecial = 1024 * 1024;
constexpr const char* kInvalidHeader = "tar: invalid header";
constexpr const char* kUnexpectedEOF = "unexpected EOF";

std::string_view field(const char* h, size_t off, size_t len) {
  std::string_view f(h + off, len);
  size_t nul = f.find('\0');
  return nul == std::string_view::npos ? f : f.substr(0, nul);
}

// A numeric field: octal text (spaces and NULs around it allowed) or, with
// the high bit of the first byte set, a big-endian base-256 number.
bool parseNumber(const char* h, size_t off, size_t len, int64_t& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(h + off);
  if (p[0] & 0x80) {
    if (p[0] == 0xff) return false;  // negative
    uint64_t v = p[0] & 0x7f;
    for (size_t i = 1; i < len; ++i) {
      if (v >> 55) return false;
      v = (v << 8) | p[i];
    }
    out = static_cast<int64_t>(v);
    return true;
  }
  size_t i = 0, j = len;
  while (i < j && (p[i] == ' ' || p[i] == 0)) ++i;
  while (j > i && (p[j - 1] == ' ' || p[j - 1] == 0)) --j;
  uint64_t v = 0;
  for (; i < j; ++i) {
    if (p[i] < '0' || p[i] > '7' || (v >> 60)) return false;
    v = v * 8 + (p[i] - '0');
  }
  out = static_cast<int64_t>(v);
  return true;
}

bool checksumOK(const char* h) {
  int64_t want = 0;
  if (!parseNumber(h, 148, 8, want)) return false;
  int64_t unsignedSum = 0, signedSum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    const bool inField = i >= 148 && i < 156;
    unsignedSum += inField ? ' ' : static_cast<unsigned char>(h[i]);
    signedSum += inField ? ' ' : static_cast<signed char>(h[i]);
  }
  return want == unsignedSum || want == signedSum;
}

bool isZero(const char* h) {
  return std::all_of(h, h + kBlock, [](char c) { return c == 0; });
}

// Types whose size field does not announce data.
bool headerOnly(char t) { return t == '1' || t == '2' || t == '3' || t == '4' || t == '5' || t == '6'; }

// A pax time: "[-]<seconds>[.<fraction>]"; digits past nanoseconds are
// dropped.
bool parsePaxTime(std::string_view v, struct timespec& out) {
  const bool negative = !v.empty() && v[0] == '-';
  if (negative) v.remove_prefix(1);
  const size_t dot = v.find('.');
  std::string_view whole = v.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : v.substr(dot + 1);
  if (whole.empty() || whole.size() > 18) return false;
  int64_t sec = 0, nsec = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    sec = sec * 10 + (c - '0');
  }
  for (size_t i = 0; i < frac.size(); ++i) {
    if (frac[i] < '0' || frac[i] > '9') return false;
    if (i < 9) nsec = nsec * 10 + (frac[i] - '0');
  }
  for (size_t i = frac.size(); i < 9; ++i) nsec *= 10;
  if (negative) {
    sec = -sec;
    if (nsec > 0) {
      sec -= 1;
      nsec = 1000000000 - nsec;
    }
  }
  out.tv_sec = static_cast<time_t>(sec);
  out.tv_nsec = static_cast<long>(nsec);
  return true;
}

// What the pax records of one extended header say about the next entry.
struct PaxValues {
  std::optional<std::string> path, linkpath;
  std::optional<int64_t> size;
  std::optional<struct timespec> mtime;
};

// pax records: "<length> <key>=<value>\n". Only path, linkpath, size and
// mtime matter here; an mtime that is no time is passed over like an
// unknown key, leaving the header's.
bool parsePax(std::string_view rec, PaxValues& out) {
  while (!rec.empty()) {
    size_t sp = rec.find(' ');
    if (sp == std::string_view::npos || sp == 0 || sp > 20) return false;
    uint64_t len = 0;
    for (size_t i = 0; i < sp; ++i) {
      if (rec[i] < '0' || rec[i] > '9') return false;
      len = len * 10 + (rec[i] - '0');
    }
    if (len <= sp + 1 || len > rec.size() || rec[len - 1] != '\n') return false;
    std::string_view kv = rec.substr(sp + 1, len - sp - 2);
    rec.remove_prefix(len);
    size_t eq = kv.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    std::string_view key = kv.substr(0, eq), value = kv.substr(eq + 1);
    if (key == "path") {
      out.path = std::string(value);
    } else if (key == "linkpath") {
      out.linkpath = std::string(value);
    } else if (key == "mtime") {
      struct timespec t {};
      if (parsePaxTime(value, t)) out.mtime = t;
    } else if (key == "size") {
      int64_t v = 0;
      if (value.empty() || value.size() > 18) return false;
      for (char c : value) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
      }
      out.size = v;
    }
  }
  return true;
}

}  // namespace

TarReader::TarReader(util::Stream& in) : in_(in), buf_(new char[kBufSize]) {}

bool TarReader::ensure(size_t want) {
  if (end_ - pos_ >= want) return true;
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  while (end_ < want) {
    if (inEnded_ || !readError_.empty()) return false;
    util::ReadResult r = in_.Read(buf_.get() + end_, kBufSize - end_);
    end_ += r.n;
    if (r.status == util::ReadResult::kEnd) inEnded_ = true;
    if (r.status == util::ReadResult::kError) readError_ = r.error.empty() ? "read error" : r.error;
  }
  return true;
}

util::Error TarReader::skip(int64_t n) {
  while (n > 0) {
    if (!ensure(1)) return readError_.empty() ? kUnexpectedEOF : readError_;
    size_t take = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(end_ - pos_)));
    pos_ += take;
    n -= static_cast<int64_t>(take);
  }
  return std::nullopt;
}

util::Result<std::string> TarReader::readSpecial(int64_t size) {
  using R = util::Result<std::string>;
  if (size < 0 || size > kMaxSpecial) return R::Fail(kInvalidHeader);
  const int64_t padded = (size + kBlock - 1) / kBlock * kBlock;
  if (!ensure(static_cast<size_t>(padded))) return R::Fail(readError_.empty() ? kUnexpectedEOF : readError_);
  std::string s(buf_.get() + pos_, static_cast<size_t>(size));
  pos_ += static_cast<size_t>(padded);
  return s;
}

util::Result<std::optional<TarEntry>> TarReader::next() {
  using R = util::Result<std::optional<TarEntry>>;
  if (done_) return std::optional<TarEntry>();
  // Apart: a size near the largest number a header can hold plus its
  // padding would not fit in the counter.
  if (util::Error e = skip(remaining_)) return R::Fail(*e);
  if (util::Error e = skip(padding_)) return R::Fail(*e);
  remaining_ = padding_ = 0;

  PaxValues pax;
  std::optional<std::string> longName, longLink;
  bool pending = false;  // an extended header waits for its entry
  for (;;) {
    if (!ensure(kBlock)) {
      if (!readError_.empty()) return R::Fail(readError_);
      if (end_ - pos_ == 0 && !pending) {
        done_ = true;
        return std::optional<TarEntry>();
      }
      return R::Fail(kUnexpectedEOF);
    }
    const char* h = buf_.get() + pos_;
    if (isZero(h)) {
      if (pending) return R::Fail(kInvalidHeader);
      pos_ += kBlock;
      // One zero block: the archive ends with a second one or with the input.
      if (!ensure(kBlock)) {
        if (!readError_.empty()) return R::Fail(readError_);
        if (end_ - pos_ == 0) {
          done_ = true;
          return std::optional<TarEntry>();
        }
        return R::Fail(kUnexpectedEOF);
      }
      if (!isZero(buf_.get() + pos_)) return R::Fail(kInvalidHeader);
      pos_ += kBlock;
      done_ = true;
      return std::optional<TarEntry>();
    }
    if (!checksumOK(h)) return R::Fail(kInvalidHeader);

    TarEntry e;
    e.type = h[156];
    int64_t mode = 0;
    if (!parseNumber(h, 100, 8, mode) || !parseNumber(h, 124, 12, e.size) || e.size < 0) {
      return R::Fail(kInvalidHeader);
    }
    e.mode = static_cast<uint32_t>(mode);
    e.name = std::string(field(h, 0, 100));
    e.linkname = std::string(field(h, 157, 100));
    if (int64_t t = 0; parseNumber(h, 136, 12, t)) e.mtime = timespec{static_cast<time_t>(t), 0};
    const std::string_view magic(h + 257, 8);
    if (magic == std::string_view("ustar\0" "00", 8)) {
      std::string_view prefix = field(h, 345, 155);
      if (!prefix.empty()) e.name = std::string(prefix) + "/" + e.name;
    }
    pos_ += kBlock;

    if (e.type == 'x' || e.type == 'g' || e.type == 'L' || e.type == 'K') {
      util::Result<std::string> body = readSpecial(e.size);
      if (!body) return R::Fail(body.error());
      if (e.type == 'x') {
        if (!parsePax(*body, pax)) return R::Fail(kInvalidHeader);
      } else if (e.type == 'L' || e.type == 'K') {
        std::string_view n = *body;
        (e.type == 'L' ? longName : longLink) = std::string(n.substr(0, n.find('\0')));
      }
      // Global pax headers carry nothing used here.
      pending = e.type != 'g' || pending;
      continue;
    }

    if (pax.path) e.name = *pax.path;
    if (longName) e.name = *longName;
    if (pax.linkpath) e.linkname = *pax.linkpath;
    if (longLink) e.linkname = *longLink;
    if (pax.size) e.size = *pax.size;
    if (pax.mtime) e.mtime = pax.mtime;
    if (e.type == '\0') e.type = (!e.name.empty() && e.name.back() == '/') ? '5' : '0';
    if (headerOnly(e.type)) e.size = 0;
    remaining_ = e.size;
    padding_ = (kBlock - e.size % kBlock) % kBlock;
    return std::optional<TarEntry>(std::move(e));
  }
}

util::Result<std::string_view> TarReader::data() {
  using R = util::Result<std::string_view>;
  if (remaining_ == 0) return std::string_view();
  if (!ensure(1)) return R::Fail(readError_.empty() ? kUnexpectedEOF : readError_);
  size_t take = static_cast<size_t>(std::min<int64_t>(remaining_, static_cast<int64_t>(end_ - pos_)));
  std::string_view v(buf_.get() + pos_, take);
  pos_ += take;
  remaining_ -= static_cast<int64_t>(take);
  return v;
}

}  // namespace tessaloom::archive
