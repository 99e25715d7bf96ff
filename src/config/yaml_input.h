// The text handed to yaml-cpp's parser, through a stream buffer that watches
// how far reading runs ahead of the parser. yaml-cpp's scanner keeps every
// token of a flow collection that might still turn out to be a mapping key
// until the collection ends: 4 MiB of "[[[[" or of a flow list inside a flow
// list cost about 1 GB before the parser sees a single node, and its nesting
// limit is checked only then. So the flow indicators ([ ] { } , : ? ! & *)
// of the open flow collection read past the start of the last node the parser
// reported are counted, and past a limit reading stops: the text seems to end
// there, and the reader reports the stop instead of whatever the parser makes
// of the cut text. Without a scanner of its own, the input takes the text
// from the outermost [ or { not yet closed by a ] or } for the open flow
// collection; brackets that close again, as in prose, start none.
#pragma once
#include <cstddef>
#include <streambuf>
#include <string_view>
#include <vector>

namespace tessaloom::config {

class YAMLInput final : public std::streambuf {
 public:
  // Flow indicators that may be read ahead of the parser. Each costs the
  // scanner a few hundred bytes at most, so this keeps it to some tens of MB.
  static constexpr size_t kMaxAhead = 65536;
  // yaml-cpp's own nesting limit: a stop with this many brackets open is
  // reported as nesting too deep.
  static constexpr size_t kMaxDepth = 500;

  explicit YAMLInput(std::string_view text) : text_(text) {}
  YAMLInput(const YAMLInput&) = delete;
  YAMLInput& operator=(const YAMLInput&) = delete;

  // The parser reported a node that starts at byte offset pos.
  void reached(size_t pos) {
    if (pos > reached_) reached_ = pos;
  }
  // Whether reading was stopped, where, and whether for depth.
  bool stopped() const { return stopped_; }
  size_t stoppedAt() const { return served_; }
  bool stoppedForDepth() const { return stopped_ && depth_ >= kMaxDepth; }

 protected:
  int_type underflow() override;

 private:
  // Flow indicators in text_ before pos, which is not past served_.
  size_t indicatorsBefore(size_t pos) const;

  std::string_view text_;
  size_t served_ = 0;   // bytes handed to the parser
  size_t reached_ = 0;  // start of the last node the parser reported
  size_t depth_ = 0;    // brackets open at served_
  size_t open_ = 0;     // where the outermost of them is
  std::vector<size_t> counted_{0};  // flow indicators before each chunk handed over
  bool stopped_ = false;
};

}  // namespace tessaloom::config
