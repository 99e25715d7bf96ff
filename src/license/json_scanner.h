// A JSON syntax checker and lexer over a byte range or an open file, for
// readers that decode only a few values and skip the rest: skipping checks
// the syntax without building anything and is iterative, so input nested a
// million levels deep cannot exhaust the stack. Errors name the offending
// character the way Go's encoding/json does ("invalid character '<' looking
// for beginning of value", "unexpected end of JSON input").
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::license {

class jsonScanner {
 public:
  explicit jsonScanner(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}
  // Reads from fd through a buffer of bufferSize bytes (at least 8), refilled
  // as the scan goes; path names the file in read errors.
  jsonScanner(int fd, std::string_view path, size_t bufferSize);

  // The first syntax error and the read error, empty while there is none.
  const std::string& syntaxError() const { return syntax_; }
  const std::string& readError() const { return io_; }

  // The byte at the cursor; valid only after has() answered true.
  char peek() const { return *p_; }
  // Moves past the byte at the cursor.
  void skip() { ++p_; }
  bool atEnd() { return p_ == end_ && !refill(); }
  bool has() { return p_ < end_ || refill(); }
  // Records a syntax error about the byte at the cursor (or the early end)
  // unless one is recorded already; always false.
  bool failChar(const char* context);
  // Skips JSON white space.
  void ws();
  // The literal word at the cursor (its first letter already seen).
  bool literal(std::string_view word);
  // A string at the cursor (on its opening quote); decoded into out when
  // out is given.
  bool string(std::string* out);
  bool number();
  // "key" : with the key decoded into out when given.
  bool memberKey(std::string* out);
  // Checks and passes over one value of any kind.
  bool skipValue();
  // Walks the members of the object at the cursor (on its "{"), handing each
  // decoded key to member(), which must consume the value.
  template <class F>
  bool members(F member) {
    ++p_;
    ws();
    if (has() && *p_ == '}') {
      ++p_;
      return true;
    }
    std::string key;
    for (;;) {
      key.clear();
      if (!memberKey(&key)) return false;
      if (!member(key)) return false;
      ws();
      if (atEnd()) return failChar("");
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return failChar("after object key:value pair");
      ++p_;
    }
  }

 private:
  bool refill();
  void ensure(size_t n);
  bool hex4(uint32_t& v);
  void plainRun();
  bool digits();
  bool valueStart(std::vector<char>& stack);

  int fd_ = -1;
  std::string_view path_;
  bool eof_ = false;
  std::string io_;
  std::string syntax_;
  size_t cap_ = 0;
  std::unique_ptr<char[]> buf_;
  const char* p_;
  const char* end_;
  std::vector<char> stack_;  // open containers of the value being skipped
};

}  // namespace tessaloom::license
