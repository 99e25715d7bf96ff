// SHA-256 checking of a download as it streams (see verifying_reader.h).
#include "source/verifying_reader.h"

#include "util/errors.h"

namespace tessaloom::source {

namespace {

// HexDigest is lower case: the expected digest is made so too, ASCII letters
// only (anything else in it cannot match and stays as it is).
std::string lowerASCII(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

VerifyingReader::VerifyingReader(std::unique_ptr<util::Stream> r, std::string expected, util::Progress& progress)
    : r_(std::move(r)), expected_(lowerASCII(std::move(expected))), progress_(progress) {}

util::ReadResult VerifyingReader::Read(char* buf, size_t size) {
  // Once the digest has differed, nothing more comes out: whoever reads on
  // (to find out why an extraction failed) learns the same.
  if (mismatched_) throw util::Fatal("checksum mismatch");
  util::ReadResult res = r_->Read(buf, size);
  h_.Update(buf, res.n);
  if (res.status == util::ReadResult::kEnd && !verified_) {
    verified_ = true;  // set first: the comparison happens at most once
    progress_.Step("verifying sha256 " + expected_);
    mismatched_ = h_.HexDigest() != expected_;
    if (mismatched_) throw util::Fatal("checksum mismatch");
  }
  return res;
}

}  // namespace tessaloom::source
