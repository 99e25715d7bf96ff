// Building the compact YAML tree from yaml-cpp's events (see yaml_tree.h).
// Every open collection has a frame saying whether it is kept and what it is
// read as; the frame of a mapping also knows what becomes of the value after
// the key just seen. yaml-cpp's parser refuses nesting deeper than 500, which
// bounds the frames.
#include "config/yaml_tree.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <istream>
#include <optional>

#include "config/key_stack.h"
#include "config/yaml_input.h"
#include "util/printable.h"

namespace tessaloom::config {

namespace {
using Kind = YAMLTree::Kind;
constexpr uint32_t kNone = YAMLTree::kNone;
const Shape kElement{Shape::Kind::Text, {}, nullptr};  // an element of a list of texts
}  // namespace

class YAMLTreeBuilder final : public YAML::EventHandler {
 public:
  YAMLTreeBuilder(YAMLTree& tree, YAMLInput& input, const Shape& record, UnknownKeys* unknown)
      : t_(tree), input_(input), record_(record), unknown_(unknown) {}

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { node(mark, anchor, Kind::Null); }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                const std::string& value) override {
    node(mark, anchor, Kind::Scalar, value);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    // The parser refuses an alias without its anchor; this only keeps a
    // wrong index from being followed.
    uint32_t named = anchor < anchors_.size() ? anchors_[anchor] : kNone;
    node(mark, 0, named == kNone ? Kind::Null : Kind::Alias, {}, named);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    node(mark, anchor, Kind::Sequence);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    node(mark, anchor, Kind::Mapping);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Frame {
    uint32_t node;           // kNone: the collection's children are passed over
    const Shape* shape;      // what it is read as; null: everything below is kept
    bool mapping;
    bool isKey;              // the collection is a mapping key
    uint32_t last = kNone;   // the last kept child
    bool atKey = true;       // a mapping's next node is a key
    const Shape* value = nullptr;  // after a key: what the value is read as
    bool keepValue = false;        //   and whether it is kept
  };

  // Where a node goes.
  struct Target {
    bool keep = false;             // stored
    bool attach = false;           // linked into the open collection (or made the root)
    const Shape* shape = nullptr;  // what it is read as; null: all of it
    bool kindOnly = false;         // of a collection, only the kind is read
  };

  bool atKeyOfKept() const {
    return !frames_.empty() && frames_.back().node != kNone && frames_.back().mapping && frames_.back().atKey;
  }

  // Where a value (not a key of a kept mapping) goes.
  Target valueTarget() const {
    if (frames_.empty()) return {t_.root_ == kNone, true, &record_};
    const Frame& f = frames_.back();
    if (f.node == kNone) return {};
    if (f.shape == nullptr) return {true, true, nullptr};
    if (f.mapping) return {f.keepValue, f.keepValue, f.value};
    // An element: of a list of records, read as the entry record.
    return {true, true, f.shape->kind == Shape::Kind::Items ? f.shape->entry : &kElement};
  }

  // Decides on a key of the innermost mapping, which is kept: whether the key
  // is kept, and in the frame, what becomes of the value after it. A scalar
  // key (an alias to one counts) is checked for repetition; earlier is the
  // line of its first occurrence, or 0.
  Target keyTarget(Kind kind, std::string_view text, uint32_t line, uint32_t named, uint32_t& earlier) {
    const uint32_t keyLine = line;  // where the key is written, also when it is an alias
    if (kind == Kind::Alias) {
      const YAMLTree::Node& n = t_.nodes_[named];
      kind = n.kind;
      text = t_.text(n);
      line = n.line;
    }
    Frame& f = frames_.back();
    f.atKey = false;
    if (kind == Kind::Scalar) earlier = keys_.add(text, line).value_or(0);
    const bool scalar = kind == Kind::Scalar;
    bool keepKey = true;
    bool readValue = true;  // the decoder reads the value after this key
    if (f.shape == nullptr) {
      f.value = nullptr;
    } else if (f.shape->kind == Shape::Kind::Record) {
      // Only a scalar key can name a field; a repeated one is an error.
      const Shape* field = scalar ? f.shape->field(text) : nullptr;
      keepKey = scalar && (field || earlier);
      readValue = field && !earlier;
      f.value = field;
      // Reported here, as it is passed over; a repeated one is an error instead.
      if (scalar && !field && !earlier && unknown_) unknown_->add(text, keyLine, *f.shape);
    } else {
      // A table: every key is a name, the null key the empty one, on which
      // the decoder decides itself.
      const bool emptyName = kind == Kind::Null || (scalar && text.empty());
      readValue = emptyName || (scalar && !earlier);
      f.value = f.shape->entry;
    }
    f.keepValue = keepKey && readValue;
    // A collection as the key of a record or table is only ever named.
    return {keepKey, keepKey, nullptr, f.shape != nullptr};
  }

  uint32_t add(const YAMLTree::Node& n, bool attach) {
    const uint32_t i = static_cast<uint32_t>(t_.nodes_.size());
    t_.nodes_.push_back(n);
    if (!attach) return i;
    if (frames_.empty()) {
      t_.root_ = i;
      return i;
    }
    Frame& f = frames_.back();
    (f.last == kNone ? t_.nodes_[f.node].first : t_.nodes_[f.last].next) = i;
    f.last = i;
    return i;
  }

  void node(const YAML::Mark& mark, YAML::anchor_t anchor, Kind kind, std::string_view text = {},
            uint32_t named = kNone) {
    input_.reached(static_cast<size_t>(mark.pos));
    const uint32_t line = static_cast<uint32_t>(mark.line + 1);
    const bool collection = kind == Kind::Sequence || kind == Kind::Mapping;
    const bool isKey = atKeyOfKept();
    uint32_t earlier = 0;
    Target where = isKey ? keyTarget(kind, text, line, named, earlier) : valueTarget();
    if (anchor != 0) {
      // An alias may read it anywhere, as anything: all of it is kept.
      where.keep = true;
      where.shape = nullptr;
      where.kindOnly = false;
    }
    uint32_t i = kNone;
    if (where.keep) {
      YAMLTree::Node n{kind, line};
      n.earlierLine = earlier;
      if (kind == Kind::Alias) n.first = named;
      if (kind == Kind::Scalar) {
        n.offset = static_cast<uint32_t>(t_.text_.size());
        n.size = static_cast<uint32_t>(text.size());
        t_.text_.append(text);
      }
      i = add(n, where.attach);
      if (anchor != 0) {
        if (anchor >= anchors_.size()) anchors_.resize(anchor + 1, kNone);
        anchors_[anchor] = i;
      }
    }
    if (isKey && where.attach && !frames_.back().keepValue) {
      // The value after a kept key that nothing reads is stored as a null,
      // which keeps the mapping's children in pairs.
      add({Kind::Null, line}, true);
    }
    if (collection) {
      const bool mapping = kind == Kind::Mapping;
      const Shape* s = where.shape;
      // Of a collection read as something else, the kind is enough.
      bool fits = s == nullptr || (mapping ? s->kind == Shape::Kind::Record || s->kind == Shape::Kind::Table
                                           : s->kind == Shape::Kind::List || s->kind == Shape::Kind::Items);
      bool readInto = i != kNone && !where.kindOnly && fits;
      frames_.push_back({readInto ? i : kNone, s, mapping, isKey});
      if (readInto && mapping) keys_.open();
    } else if (!isKey) {
      valueDone();
    }
  }

  // A value of the innermost mapping is complete: a key comes next.
  void valueDone() {
    if (!frames_.empty() && frames_.back().mapping) frames_.back().atKey = true;
  }

  void close() {
    const Frame f = frames_.back();
    frames_.pop_back();
    if (f.node != kNone && f.mapping) keys_.close();
    if (!f.isKey) valueDone();
  }

  YAMLTree& t_;
  YAMLInput& input_;
  const Shape& record_;
  UnknownKeys* unknown_;
  std::vector<Frame> frames_;
  std::vector<uint32_t> anchors_;  // the node of each anchor, by the parser's number
  KeyStack keys_;
};

util::Result<YAMLTree> ReadYAMLTree(std::string_view text, const Shape& record, UnknownKeys* unknown) {
  using R = util::Result<YAMLTree>;
  // The tree counts in 32 bits; files are far smaller (kMaxConfigBytes).
  if (text.size() > UINT32_MAX / 2) return R::Fail("yaml: the document is larger than 2 GiB");
  YAMLInput input(text);
  std::istream stream(&input);
  YAMLTree tree;
  // The reason reading was stopped outranks what the parser made of the cut text.
  auto stopped = [&]() -> std::optional<std::string> {
    if (!input.stopped()) return std::nullopt;
    size_t line = 1;
    for (size_t i = 0; i < input.stoppedAt(); ++i) line += text[i] == '\n';
    return "yaml: line " + std::to_string(line) + ": " +
           (input.stoppedForDepth() ? "nesting too deep" : "too many flow items before one node is complete");
  };
  try {
    YAML::Parser parser(stream);
    YAMLTreeBuilder builder(tree, input, record, unknown);
    parser.HandleNextDocument(builder);
  } catch (const YAML::DeepRecursion& e) {
    if (auto s = stopped()) return R::Fail(*s);
    return R::Fail("yaml: line " + std::to_string(e.mark.line + 1) + ": nesting too deep");
  } catch (const YAML::Exception& e) {
    if (auto s = stopped()) return R::Fail(*s);
    if (e.mark.is_null()) return R::Fail("yaml: " + util::Printable(e.msg));
    return R::Fail("yaml: line " + std::to_string(e.mark.line + 1) + ": " + util::Printable(e.msg));
  }
  if (auto s = stopped()) return R::Fail(*s);
  return tree;
}

}  // namespace tessaloom::config
