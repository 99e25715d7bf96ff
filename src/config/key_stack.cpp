// Keys of the open mappings (see key_stack.h).
#include "config/key_stack.h"

#include <stdexcept>

namespace tessaloom::config {

void KeyStack::open() { frames_.push_back(static_cast<uint32_t>(entries_.size())); }

void KeyStack::close() {
  if (frames_.empty()) return;
  const uint32_t first = frames_.back();
  // Nothing deeper is open, so the indexed keys of this depth are the last.
  if (entries_.size() - first > kScanned) index_.erase(index_.lower_bound(Probe{depth(), {}}), index_.end());
  frames_.pop_back();
  if (first < entries_.size()) {
    text_.resize(entries_[first].offset);
    entries_.resize(first);
  }
}

std::optional<uint32_t> KeyStack::add(std::string_view key, uint32_t data) {
  if (frames_.empty()) open();
  const uint32_t first = frames_.back();
  const size_t count = entries_.size() - first;
  const Probe p{depth(), key};
  auto at = index_.end();  // where the key would go in the index
  if (count <= kScanned) {
    for (uint32_t i = first; i < entries_.size(); ++i) {
      ++comparisons_;
      if (keyOf(i) == key) return entries_[i].data;
    }
  } else {
    at = index_.lower_bound(p);
    if (at != index_.end() && !less(p, probe(*at))) return entries_[at->entry].data;
  }
  if (text_.size() + key.size() > UINT32_MAX || entries_.size() >= UINT32_MAX) {
    throw std::length_error("keys beyond 4 GiB");
  }
  entries_.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(key.size()), data});
  text_.append(key);
  const uint32_t added = static_cast<uint32_t>(entries_.size() - 1);
  if (count == kScanned) {
    // The mapping has grown wide: its keys go into the index from now on.
    for (uint32_t i = first; i <= added; ++i) index_.insert(index_.end(), Indexed{depth(), i});
  } else if (count > kScanned) {
    index_.insert(at, Indexed{depth(), added});
  }
  return std::nullopt;
}

}  // namespace tessaloom::config
