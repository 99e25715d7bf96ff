// The pruning JSON reader (see json_read.h). Containers that are kept are
// tracked on a stack of frames; inside one that is not kept only the depth is
// counted. Kept containers are the top-level value, object members, whose
// storage (a std::map node) never moves, and the last element of an array,
// which stays put while it is open since nothing is added to its array until
// it closes; so frames may point at them.
#include "config/json_read.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "config/key_stack.h"
#include "util/printable.h"

namespace tessaloom::config {

namespace {

using json = nlohmann::json;

// The text as the parser reads it, one character at a time, with the line
// feeds passed counted: the event parser tells no positions, but it reports a
// key once it has read the key's closing quote and no further.
class CountingLines {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingLines(const char* at, uint32_t* lineFeeds) : at_(at), lineFeeds_(lineFeeds) {}
  reference operator*() const { return *at_; }
  CountingLines& operator++() {
    if (*at_ == '\n') ++*lineFeeds_;
    ++at_;
    return *this;
  }
  CountingLines operator++(int) {
    CountingLines before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingLines& o) const { return at_ == o.at_; }

 private:
  const char* at_;
  uint32_t* lineFeeds_;
};

class Pruner final : public nlohmann::json_sax<json> {
 public:
  Pruner(const Shape& record, UnknownKeys* unknown, const uint32_t& lineFeeds)
      : record_(record), unknown_(unknown), lineFeeds_(lineFeeds) {}

  bool null() override { return scalar(nullptr); }
  bool boolean(bool v) override { return scalar(v); }
  bool number_integer(number_integer_t v) override { return scalar(v); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(v); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(v); }
  bool string(string_t& v) override { return scalar(std::move(v)); }
  bool binary(binary_t&) override { return true; }  // never produced from JSON text

  bool start_object(std::size_t) override {
    keys_.open();
    const Shape* s = slot();
    if (s && (s->kind == Shape::Kind::Record || s->kind == Shape::Kind::Table)) {
      frames_.push_back(Frame{place(json::object()), s, {}, nullptr});
    } else {
      if (s) place(json::object());  // read as something else: only its kind matters
      ++skip_;
    }
    return true;
  }

  bool end_object() override {
    keys_.close();
    return end();
  }

  bool start_array(std::size_t) override {
    const Shape* s = slot();
    if (s && (s->kind == Shape::Kind::List || s->kind == Shape::Kind::Items)) {
      frames_.push_back(Frame{place(json::array()), s, {}, nullptr});
    } else {
      if (s) place(json::array());
      ++skip_;
    }
    return true;
  }

  bool end_array() override { return end(); }

  bool key(string_t& k) override {
    if (keys_.add(k, 0)) {
      error_ = "json: key \"" + util::Printable(k) + "\" given twice in one object";
      return false;
    }
    if (skip_ != 0) return true;
    Frame& f = frames_.back();
    f.key = std::move(k);
    if (f.shape->kind == Shape::Kind::Table) {
      f.next = f.shape->entry;  // every key is a name
    } else {
      f.next = f.shape->field(LowerASCII(f.key));
      if (!f.next && unknown_) unknown_->add(f.key, lineFeeds_ + 1, *f.shape);
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // The parser's message without its library prefix ("[json.exception...] ").
    std::string m = ex.what();
    if (size_t p = m.find("] "); m.rfind("[json.exception", 0) == 0 && p != std::string::npos) m = m.substr(p + 2);
    error_ = "json: " + util::Printable(m);
    return false;
  }

  util::Result<JSONRead> result() && {
    if (!error_.empty()) return util::Result<JSONRead>::Fail(std::move(error_));
    return JSONRead{std::move(root_), built_};
  }

 private:
  struct Frame {
    json* node;          // the kept object or array
    const Shape* shape;  // what it is read as: a record, a table, a list or a list of records
    std::string key;     // object: the member whose value comes next
    const Shape* next = nullptr;  // object: what that value is read as; null when nothing reads it
  };

  // What the value that comes next is read as, or null when it is not kept.
  const Shape* slot() const {
    if (skip_ != 0) return nullptr;
    if (frames_.empty()) return done_ ? nullptr : &record_;
    const Frame& f = frames_.back();
    if (f.shape->kind == Shape::Kind::List) return &kElement;
    if (f.shape->kind == Shape::Kind::Items) return f.shape->entry;
    return f.next;
  }

  // Stores v where the value that comes next belongs; slot() is not null.
  json* place(json v) {
    ++built_;
    if (frames_.empty()) {
      done_ = true;
      root_ = std::move(v);
      return &root_;
    }
    Frame& f = frames_.back();
    if (f.node->is_array()) {
      f.node->push_back(std::move(v));
      return &f.node->back();
    }
    return &((*f.node)[f.key] = std::move(v));
  }

  bool scalar(json v) {
    if (slot()) place(std::move(v));
    return true;
  }

  bool end() {
    if (skip_ != 0) {
      --skip_;
    } else {
      frames_.pop_back();
    }
    return true;
  }

  static inline const Shape kElement{Shape::Kind::Text, {}, nullptr};  // a list element: a text

  const Shape& record_;
  UnknownKeys* unknown_;
  const uint32_t& lineFeeds_;  // read so far
  std::vector<Frame> frames_;
  size_t skip_ = 0;    // depth inside a container that is not kept
  bool done_ = false;  // the top-level value has begun
  KeyStack keys_;
  json root_;
  size_t built_ = 0;
  std::string error_;
};

}  // namespace

util::Result<JSONRead> ReadJSON(std::string_view text, const Shape& record, UnknownKeys* unknown) {
  // The key stack and the lines count in 32 bits; files are far smaller (kMaxConfigBytes).
  if (text.size() > UINT32_MAX / 2) return util::Result<JSONRead>::Fail("json: the document is larger than 2 GiB");
  uint32_t lineFeeds = 0;
  Pruner p(record, unknown, lineFeeds);
  json::sax_parse(CountingLines(text.data(), &lineFeeds), CountingLines(text.data() + text.size(), &lineFeeds), &p);
  return std::move(p).result();
}

}  // namespace tessaloom::config
