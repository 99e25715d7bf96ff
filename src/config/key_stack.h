// The keys of the mappings (or objects) a reader has open, to find a key
// given twice in one of them. Only the innermost one takes keys and is
// searched; closing it forgets its keys. The keys are kept in one buffer; a
// mapping of a few keys is searched from end to end, a wider one through an
// ordered index, so that no choice of keys makes a search slow (a hash table
// could be flooded with colliding keys) and a deep nest of one-key mappings
// costs a few bytes per level.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::config {

class KeyStack {
 public:
  KeyStack() = default;
  KeyStack(const KeyStack&) = delete;  // the index refers back to its stack
  KeyStack& operator=(const KeyStack&) = delete;

  // Opens a new innermost mapping.
  void open();
  // Forgets the keys of the innermost mapping and closes it.
  void close();
  // Adds key with a number of the caller's (a line) to the innermost mapping,
  // opening one if none is. When the key is already there, nothing is added
  // and the number given with its first occurrence is returned.
  std::optional<uint32_t> add(std::string_view key, uint32_t data);

  // Keys compared so far: the work done, which tests bound.
  size_t comparisons() const { return comparisons_; }

 private:
  static constexpr size_t kScanned = 8;  // a mapping up to this many keys is searched from end to end

  struct Entry {
    uint32_t offset;  // of the key in text_
    uint32_t size;
    uint32_t data;
  };
  // A key in the index: the depth of its mapping and its entry.
  struct Indexed {
    uint32_t depth;
    uint32_t entry;
  };
  struct Probe {
    uint32_t depth;
    std::string_view key;
  };
  struct Less {
    using is_transparent = void;
    KeyStack* s;
    bool operator()(const Indexed& a, const Indexed& b) const { return s->less(s->probe(a), s->probe(b)); }
    bool operator()(const Indexed& a, const Probe& b) const { return s->less(s->probe(a), b); }
    bool operator()(const Probe& a, const Indexed& b) const { return s->less(a, s->probe(b)); }
  };

  std::string_view keyOf(uint32_t entry) const {
    return std::string_view(text_).substr(entries_[entry].offset, entries_[entry].size);
  }
  Probe probe(const Indexed& i) const { return {i.depth, keyOf(i.entry)}; }
  bool less(const Probe& a, const Probe& b) {
    ++comparisons_;
    return a.depth != b.depth ? a.depth < b.depth : a.key < b.key;
  }
  uint32_t depth() const { return static_cast<uint32_t>(frames_.size()); }

  std::string text_;              // the keys of the open mappings, one after the other
  std::vector<Entry> entries_;    // in the order added
  std::vector<uint32_t> frames_;  // entries_.size() when each open mapping was opened
  std::set<Indexed, Less> index_{Less{this}};  // the keys of the wide open mappings
  size_t comparisons_ = 0;
};

}  // namespace tessaloom::config
