// Unknown keys and the known key each one may have meant (see unknown_keys.h).
#include "config/unknown_keys.h"

#include <algorithm>

#include "util/edit_distance.h"
#include "util/printable.h"

namespace tessaloom::config {

namespace {
// A key this close to a known one is taken for a typo of it, when the edits
// are also fewer than half its characters ("id" is no typo of "ref").
constexpr size_t kMaxEdits = 2;
}  // namespace

void UnknownKeys::add(std::string_view key, uint32_t line, const Shape& record) {
  ++count_;
  // After the keys of its line found before it: reports come mostly in order.
  auto at = std::find_if(first_.begin(), first_.end(), [&](const Found& f) { return f.line > line; });
  if (at == first_.end() && first_.size() == kShown) return;
  first_.insert(at, Found{line, std::string(key), &record});
  if (first_.size() > kShown) first_.pop_back();
}

// The closest of the record's keys within kMaxEdits, the first in field order
// on a tie, or "". A JSON key is compared in lower case, as it is matched;
// the suggestion is written as fields.h writes it, or in lower case when the
// key was written so.
std::string UnknownKeys::suggestion(const Found& f) const {
  const bool json = form_ == Form::JSON;
  const std::string key = json ? LowerASCII(f.key) : f.key;
  const size_t length = util::CountChars(key, 2 * kMaxEdits);
  const Shape::Field* best = nullptr;
  size_t bestEdits = kMaxEdits + 1;
  for (const Shape::Field& field : f.record->fields) {
    const size_t edits = util::EditDistance(key, field.key, kMaxEdits);
    if (edits < bestEdits && 2 * edits < length) {
      best = &field;
      bestEdits = edits;
    }
  }
  if (best == nullptr) return "";
  if (json && key == f.key) return best->key;
  return best->name;
}

std::vector<std::string> UnknownKeys::lines() const {
  std::vector<std::string> out;
  for (const Found& f : first_) {
    std::string line = "warning: unknown key \"" + util::Printable(f.key) + "\" at line " + std::to_string(f.line);
    if (std::string s = suggestion(f); !s.empty()) line += " (did you mean \"" + s + "\"?)";
    out.push_back(std::move(line));
  }
  if (count_ > kShown) out.push_back("warning: more unknown keys not shown");
  return out;
}

}  // namespace tessaloom::config
