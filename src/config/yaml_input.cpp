// The watched YAML input (see yaml_input.h).
#include "config/yaml_input.h"

#include <algorithm>

namespace tessaloom::config {

namespace {

constexpr size_t kChunk = 4096;  // bytes handed over at a time

bool isIndicator(char c) {
  switch (c) {
    case '[': case ']': case '{': case '}': case ',': case ':': case '?': case '!': case '&': case '*':
      return true;
    default:
      return false;
  }
}

}  // namespace

// counted_[k] holds the indicators before chunk k, so only the tail of pos's own chunk is scanned:
// pos 5000 adds counted_[1] to the count over bytes 4096 to 5000.
size_t YAMLInput::indicatorsBefore(size_t pos) const {
  const size_t chunk = pos / kChunk;
  return counted_[chunk] + std::count_if(text_.begin() + chunk * kChunk, text_.begin() + pos, isIndicator);
}

YAMLInput::int_type YAMLInput::underflow() {
  if (stopped_ || served_ == text_.size()) return traits_type::eof();
  if (depth_ > 0) {
    // Counting starts at the later of the last reported node and the outermost open bracket,
    // capped at served_.
    const size_t from = std::min(std::max(reached_, open_), served_);
    // The check runs before the next chunk is handed over, so the parser never gets more than one
    // chunk past the limit.
    if (indicatorsBefore(served_) - indicatorsBefore(from) > kMaxAhead) {
      stopped_ = true;
      return traits_type::eof();
    }
  }
  const size_t n = std::min(kChunk, text_.size() - served_);
  size_t indicators = 0;
  for (size_t i = served_; i < served_ + n; ++i) {
    const char c = text_[i];
    if (!isIndicator(c)) continue;
    ++indicators;
    if (c == '[' || c == '{') {
      if (depth_++ == 0) open_ = i;
    } else if ((c == ']' || c == '}') && depth_ > 0) {
      --depth_;
    }
  }
  // Appended once per chunk, which keeps counted_ one entry longer than the chunks served.
  counted_.push_back(counted_.back() + indicators);
  // The buffer is only read from: streambuf's interface wants char*.
  char* p = const_cast<char*>(text_.data()) + served_;
  setg(p, p, p + n);
  served_ += n;
  return traits_type::to_int_type(*p);
}

}  // namespace tessaloom::config
