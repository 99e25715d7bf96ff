// The JSON scanner (see json_scanner.h).
#include "license/json_scanner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/fs.h"

namespace tessaloom::license {

namespace {

void appendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// A list is seen once, so copying it through the same few buffer pages costs
// less than mapping or allocating pages for the whole file.
jsonScanner::jsonScanner(int fd, std::string_view path, size_t bufferSize)
    : fd_(fd), path_(path), cap_(std::max<size_t>(bufferSize, 8)), buf_(new char[cap_]),
      p_(buf_.get()), end_(buf_.get()) {}

// Brings in more input when the buffer is used up (keeping the unread rest);
// false when nothing more came: the end of the input, or a read error.
bool jsonScanner::refill() {
  if (fd_ < 0 || eof_) return false;
  const size_t rest = static_cast<size_t>(end_ - p_);
  std::memmove(buf_.get(), p_, rest);
  p_ = buf_.get();
  end_ = p_ + rest;
  for (;;) {
    ssize_t n = ::read(fd_, buf_.get() + rest, cap_ - rest);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) io_ = util::SysError("read", path_, errno);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    end_ += n;
    return true;
  }
}

// At least n bytes at the cursor, unless the input ends sooner.
void jsonScanner::ensure(size_t n) {
  while (static_cast<size_t>(end_ - p_) < n && refill()) {
  }
}

bool jsonScanner::failChar(const char* context) {
  if (!syntax_.empty()) return false;
  if (p_ == end_) {
    syntax_ = "unexpected end of JSON input";
    return false;
  }
  const unsigned char c = static_cast<unsigned char>(*p_);
  std::string shown;
  if (c == '\'') {
    shown = "'\\''";
  } else if (c >= 0x20 && c < 0x7F) {
    shown = std::string("'") + static_cast<char>(c) + "'";
  } else {
    static const char hex[] = "0123456789abcdef";
    shown = std::string("'\\x") + hex[c >> 4] + hex[c & 15] + "'";
  }
  syntax_ = "invalid character " + shown + " " + context;
  return false;
}

void jsonScanner::ws() {
  while (has() && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

bool jsonScanner::literal(std::string_view word) {
  ++p_;  // the first letter was seen by the caller
  for (size_t i = 1; i < word.size(); ++i, ++p_) {
    if (atEnd() || *p_ != word[i]) {
      std::string ctx = "in literal " + std::string(word) + " (expecting '" + word[i] + "')";
      return failChar(ctx.c_str());
    }
  }
  return true;
}

bool jsonScanner::hex4(uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i, ++p_) {
    int h = has() ? hexValue(*p_) : -1;
    if (h < 0) return failChar("in \\u hexadecimal character escape");
    v = v * 16 + static_cast<uint32_t>(h);
  }
  return true;
}

// Moves the cursor to the next byte that ends a run of plain string content:
// a quote, a backslash or a control character. Most of a list file is string
// content, so this runs 16 bytes at a time where it can.
void jsonScanner::plainRun() {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  while (end_ - p_ >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                      _mm_cmpeq_epi8(_mm_max_epu8(x, control), control));
    const int mask = _mm_movemask_epi8(stop);
    if (mask) {
      p_ += __builtin_ctz(static_cast<unsigned>(mask));
      return;
    }
    p_ += 16;
  }
#endif
  while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
}

bool jsonScanner::string(std::string* out) {
  ++p_;
  for (;;) {
    const char* start = p_;
    plainRun();
    if (out) out->append(start, p_);
    if (p_ == end_) {
      if (!refill()) return failChar("");
      continue;
    }
    if (*p_ == '"') {
      ++p_;
      return true;
    }
    if (*p_ != '\\') return failChar("in string literal");
    ++p_;
    if (atEnd()) return failChar("");
    char e = *p_;
    char plain = 0;
    switch (e) {
      case '"': case '\\': case '/': plain = e; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': {
        ++p_;
        uint32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xD800 && cp < 0xDC00) ensure(6);
        if (cp >= 0xD800 && cp < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
          const char* save = p_;
          p_ += 2;
          uint32_t lo;
          if (!hex4(lo)) return false;
          if (lo >= 0xDC00 && lo < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else {
            p_ = save;  // not a pair: the second escape stands on its own
          }
        }
        if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
        if (out) appendUTF8(*out, cp);
        continue;
      }
      default:
        return failChar("in string escape code");
    }
    if (out) *out += plain;
    ++p_;
  }
}

bool jsonScanner::digits() {
  bool any = false;
  while (has() && *p_ >= '0' && *p_ <= '9') {
    ++p_;
    any = true;
  }
  return any;
}

bool jsonScanner::number() {
  if (*p_ == '-') {
    ++p_;
    if (atEnd() || *p_ < '0' || *p_ > '9') return failChar("in numeric literal");
  }
  if (*p_ == '0') {
    ++p_;
  } else {
    digits();
  }
  if (has() && *p_ == '.') {
    ++p_;
    if (!digits()) return failChar("after decimal point in numeric literal");
  }
  if (has() && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (has() && (*p_ == '+' || *p_ == '-')) ++p_;
    if (!digits()) return failChar("in exponent of numeric literal");
  }
  return true;
}

// A value that is no container, or the opening of one (pushed on stack).
bool jsonScanner::valueStart(std::vector<char>& stack) {
  ws();
  if (atEnd()) return failChar("");
  switch (*p_) {
    case '{':
    case '[':
      stack.push_back(*p_);
      ++p_;
      return true;
    case '"': return string(nullptr);
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    default:
      if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return number();
      return failChar("looking for beginning of value");
  }
}

bool jsonScanner::memberKey(std::string* out) {
  ws();
  if (atEnd() || *p_ != '"') return failChar("looking for beginning of object key string");
  if (!string(out)) return false;
  ws();
  if (atEnd() || *p_ != ':') return failChar("after object key");
  ++p_;
  return true;
}

bool jsonScanner::skipValue() {
  std::vector<char>& stack = stack_;
  stack.clear();
  bool wantValue = true;
  for (;;) {
    if (wantValue) {
      size_t before = stack.size();
      if (!valueStart(stack)) return false;
      if (stack.size() > before) {  // just opened: may be empty at once
        ws();
        const char close = stack.back() == '{' ? '}' : ']';
        if (has() && *p_ == close) {
          ++p_;
          stack.pop_back();
        } else if (stack.back() == '{') {
          if (!memberKey(nullptr)) return false;
          continue;
        } else {
          continue;
        }
      }
      wantValue = false;
    }
    if (stack.empty()) return true;
    ws();
    if (atEnd()) return failChar("");
    if (*p_ == ',') {
      ++p_;
      if (stack.back() == '{' && !memberKey(nullptr)) return false;
      wantValue = true;
    } else if (*p_ == (stack.back() == '{' ? '}' : ']')) {
      ++p_;
      stack.pop_back();
    } else {
      return failChar(stack.back() == '{' ? "after object key:value pair" : "after array element");
    }
  }
}

}  // namespace tessaloom::license
