// Incremental SHA-256 through OpenSSL (which picks SHA-NI or AVX2 code where
// the processor has it). libcrypto is loaded on first use (util/dynlib.h):
// linking it would cost every run a few milliseconds of relocations, most
// runs never hash.
#pragma once
#include <cstddef>
#include <string>

namespace tessaloom::util {

class SHA256Hash {
 public:
  SHA256Hash();  // throws util::Fatal when libcrypto cannot be loaded
  ~SHA256Hash();
  SHA256Hash(const SHA256Hash&) = delete;
  SHA256Hash& operator=(const SHA256Hash&) = delete;
  void Update(const void* data, size_t n);
  // 64 lower-case hexadecimal characters of everything fed so far.
  std::string HexDigest();

 private:
  void* ctx_ = nullptr;
};

}  // namespace tessaloom::util
