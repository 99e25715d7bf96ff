// A stream over the fuzzer's bytes, handed out in pieces whose size the
// harness picks, so that every buffer boundary of the readers gets crossed.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "util/stream.h"

namespace tessaloom::fuzz {

class MemoryStream : public util::Stream {
 public:
  MemoryStream(std::string_view data, size_t chunk) : data_(data), chunk_(chunk == 0 ? 1 : chunk) {}
  util::ReadResult Read(char* buf, size_t size) override {
    const size_t n = std::min({size, chunk_, data_.size() - pos_});
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return {n, pos_ == data_.size() ? util::ReadResult::kEnd : util::ReadResult::kOk, ""};
  }

 private:
  std::string_view data_;
  size_t chunk_;
  size_t pos_ = 0;
};

}  // namespace tessaloom::fuzz
