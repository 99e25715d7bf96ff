// A targeted reader for the SPDX list files (see spdx_list_json.h), built on
// nlohmann-json's event (SAX) parser. The parser checks the whole text and is
// iterative, so deep nesting cannot exhaust the stack; the handler follows
// only the path top-level object -> list array -> entry object -> identifier
// and counts its way through every other value without storing it.
#include "license/spdx_list_json.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "util/fs.h"

namespace tessaloom::license {

namespace {

using json = nlohmann::json;

bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The handler. Containers on the read path are tracked by level_ (1: in the
// top-level object, 2: in the list array, 3: in an entry); any other
// container is skipped by counting its depth in skip_. A wrong type is noted
// and the value skipped, so that a later syntax error is still found.
class ListHandler final : public nlohmann::json_sax<json> {
 public:
  ListHandler(const ListShape& shape, std::unordered_set<std::string>* ids) : shape_(shape), ids_(ids) {}

  ListScan result() && {
    ListScan r;
    r.hasArray = hasArray_;
    if (!syntax_.empty()) {
      r.error = std::move(syntax_);
    } else if (!type_.empty()) {
      r.error = std::move(type_);
    }
    return r;
  }

  bool null() override {
    // A null list, entry or identifier counts as absent; an absent entry
    // still stands for one entry without an identifier.
    if (skip_ == 0 && level_ == 2 && ids_) ids_->emplace();
    return true;
  }
  bool boolean(bool) override { return scalar("a boolean"); }
  bool number_integer(number_integer_t) override { return scalar("a number"); }
  bool number_unsigned(number_unsigned_t) override { return scalar("a number"); }
  bool number_float(number_float_t, const string_t&) override { return scalar("a number"); }
  bool binary(binary_t&) override { return scalar("binary data"); }

  bool string(string_t& val) override {
    if (skip_ == 0 && level_ == 3 && wantId_) {
      id_ = val;
      return true;
    }
    return scalar("a string");
  }

  bool key(string_t& val) override {
    if (skip_ != 0) return true;
    if (level_ == 1) wantList_ = equalFoldASCII(val, shape_.arrayMember);
    if (level_ == 3) wantId_ = equalFoldASCII(val, shape_.idMember);
    return true;
  }

  bool start_object(std::size_t) override {
    if (skip_ == 0) {
      if (level_ == 0) {
        level_ = 1;
        return true;
      }
      if (level_ == 2) {
        level_ = 3;
        id_.clear();  // an entry without the identifier gives the empty text
        wantId_ = false;
        return true;
      }
      mistyped("an object");
    }
    ++skip_;
    return true;
  }

  bool end_object() override {
    if (skip_ != 0) {
      --skip_;
    } else if (level_ == 3) {
      level_ = 2;
      if (ids_) ids_->insert(std::move(id_));
    } else {
      level_ = 0;
    }
    return true;
  }

  bool start_array(std::size_t) override {
    if (skip_ == 0 && level_ == 1 && wantList_) {
      level_ = 2;
      hasArray_ = true;
      if (ids_) ids_->clear();  // a later member of the same name replaces an earlier one
      return true;
    }
    if (skip_ == 0) mistyped("an array");
    ++skip_;
    return true;
  }

  bool end_array() override {
    if (skip_ != 0) {
      --skip_;
    } else {
      level_ = 1;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // The parser's message without its library prefix ("[json.exception...] ").
    std::string_view m = ex.what();
    if (size_t p = m.find("] "); m.rfind("[json.exception", 0) == 0 && p != std::string_view::npos) {
      m.remove_prefix(p + 2);
    }
    syntax_ = m;
    return false;
  }

 private:
  bool scalar(const char* kind) {
    if (skip_ == 0) mistyped(kind);
    return true;
  }

  // A value of type kind met at the current place: an error if the place is
  // on the read path, nothing otherwise. Only the first one is kept.
  void mistyped(const char* kind) {
    if (!type_.empty()) return;
    if (level_ == 0) {
      type_ = std::string("the top-level value is ") + kind + ", not an object";
    } else if (level_ == 1 && wantList_) {
      type_ = quoted(shape_.arrayMember) + " is " + kind + ", not an array";
    } else if (level_ == 2) {
      type_ = "an entry of " + quoted(shape_.arrayMember) + " is " + kind + ", not an object";
    } else if (level_ == 3 && wantId_) {
      type_ = quoted(shape_.idMember) + " is " + kind + ", not a string";
    }
  }

  const ListShape& shape_;
  std::unordered_set<std::string>* ids_;
  int level_ = 0;
  size_t skip_ = 0;
  bool wantList_ = false;  // the member being read at level 1 is the list
  bool wantId_ = false;    // the member being read at level 3 is the identifier
  bool hasArray_ = false;
  std::string id_;
  std::string type_;
  std::string syntax_;
};


// A file read through a fixed buffer, which the parser takes as a pair of
// iterators. Only "it != end" is asked of them, so comparing does the
// refilling: it answers "not at the end" while the file has more to read.
// Reading this way was measured faster than reading the file whole (no
// large buffer to fault in) and than a stdio FILE* (a call per character).
struct FileInput {
  explicit FileInput(int f) : fd(f) {}

  bool refill() {
    if (error) return false;
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        return false;
      }
      p = buf;
      end = buf + n;
      return n > 0;
    }
  }

  int fd;
  const char* p = nullptr;
  const char* end = nullptr;
  int error = 0;  // errno of a failed read
  char buf[16 * 1024];
};

struct FileIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  FileInput* in;  // null in the end iterator, which is only ever compared against
  const char& operator*() const { return *in->p; }
  FileIterator& operator++() {
    ++in->p;
    return *this;
  }
  bool operator!=(const FileIterator&) const { return in->p != in->end || in->refill(); }
  bool operator==(const FileIterator& other) const { return !(*this != other); }
};

}  // namespace

ListScan scanSPDXList(std::string_view text, const ListShape& shape, std::unordered_set<std::string>* ids) {
  ListHandler handler(shape, ids);
  json::sax_parse(text.data(), text.data() + text.size(), &handler);
  return std::move(handler).result();
}

ListScan scanSPDXListFile(const std::string& path, const ListShape& shape, std::unordered_set<std::string>* ids) {
  ListScan failed;
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    failed.ioError = util::SysError("open", path, errno);
    return failed;
  }
  FileInput in(fd.get());
  ListHandler handler(shape, ids);
  json::sax_parse(FileIterator{&in}, FileIterator{nullptr}, &handler);
  if (in.error) {
    failed.ioError = util::SysError("read", path, in.error);
    return failed;
  }
  return std::move(handler).result();
}

}  // namespace tessaloom::license
