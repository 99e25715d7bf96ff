// Reading YAML text into a compact tree of what a record's fields may read.
// yaml-cpp's event parser reports the nodes one by one; only these are kept:
//   - the nodes on the path of a field (shape.h), and of a value of the wrong
//     kind just its kind and line, which is all an error says of it;
//   - the keys of a mapping read as a record when they name a field or are
//     given twice (the mark of a repeated key is taken here, in document
//     order); every key of a mapping read as a table;
//   - every anchored node with everything below it, since an alias may read
//     it anywhere. An alias is kept as a reference, never expanded.
// Everything else is passed over without being stored, so unknown keys cost
// nothing but the parser's own work. The unknown keys of a mapping read as a
// record are reported as they are passed over; those below an anchor are
// kept, and the decoder reports them (it alone knows what they are read as).
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "config/shape.h"
#include "config/unknown_keys.h"
#include "util/result.h"

namespace tessaloom::config {

class YAMLTree {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  enum class Kind : uint8_t { Null, Scalar, Sequence, Mapping, Alias };

  struct Node {
    Kind kind;
    uint32_t line;            // 1-based, of where the node starts
    uint32_t first = kNone;   // a collection's first kept child; an alias's node
    uint32_t next = kNone;    // the next kept child of the same collection
    uint32_t offset = 0;      // a scalar's text in text_
    uint32_t size = 0;
    uint32_t earlierLine = 0;  // a mapping key given before in its mapping: the line of that one
  };

  // The nodes kept: the work done, which tests bound.
  size_t size() const { return nodes_.size(); }
  // The top-level node, kNone for an empty document.
  uint32_t root() const { return root_; }
  // A node, aliases followed.
  const Node& at(uint32_t i) const {
    const Node& n = nodes_[i];
    return n.kind == Kind::Alias ? nodes_[n.first] : n;
  }
  // A node as stored: an alias is itself.
  const Node& stored(uint32_t i) const { return nodes_[i]; }
  std::string_view text(const Node& n) const { return std::string_view(text_).substr(n.offset, n.size); }

 private:
  friend class YAMLTreeBuilder;
  std::deque<Node> nodes_;  // grows without moving (a vector would need twice the room)
  std::string text_;  // the kept scalars, one after the other
  uint32_t root_ = kNone;
};

// Parses the first document of text. A mapping's children are its keys and
// values in turn; a mapping read as a record keeps only the pairs described
// above. Errors start with "yaml: " and name the line; text must be valid
// UTF-8 without control characters (checked by the caller). The unknown
// keys passed over go to unknown, when given.
util::Result<YAMLTree> ReadYAMLTree(std::string_view text, const Shape& record, UnknownKeys* unknown = nullptr);

}  // namespace tessaloom::config
