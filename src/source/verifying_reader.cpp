// SHA-256 checking of a download as it streams (see verifying_reader.h).
// OpenSSL's EVP interface picks the fastest implementation of the machine.
#include "source/verifying_reader.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "util/errors.h"

namespace tessaloom::source {

verifyingReader::verifyingReader(std::unique_ptr<util::Stream> r, std::string expected)
    : r_(std::move(r)), h_(EVP_MD_CTX_new()), expected_(std::move(expected)) {
  if (!h_ || EVP_DigestInit_ex(h_, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(h_);
    throw util::Fatal("sha256: cannot start digest");
  }
}

verifyingReader::~verifyingReader() { EVP_MD_CTX_free(h_); }

util::ReadResult verifyingReader::Read(char* buf, size_t size) {
  util::ReadResult res = r_->Read(buf, size);
  if (res.n > 0) EVP_DigestUpdate(h_, buf, res.n);
  if (res.status == util::ReadResult::kEnd && !verified_) {
    verified_ = true;  // set first: the comparison happens at most once
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(h_, md, &len);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
      hex += kHex[md[i] >> 4];
      hex += kHex[md[i] & 15];
    }
    if (hex != expected_) throw util::Fatal("checksum mismatch");
  }
  return res;
}

void verifyingReader::Close() { r_->Close(); }

}  // namespace tessaloom::source
