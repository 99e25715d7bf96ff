// SHA-256 over a lazily loaded libcrypto (see sha256.h).
#include "source/sha256.h"

#include <openssl/evp.h>

#include "util/dynlib.h"
#include "util/errors.h"

namespace tessaloom::source {
namespace {

struct CryptoAPI {
  EVP_MD_CTX* (*ctx_new)();
  void (*ctx_free)(EVP_MD_CTX*);
  const EVP_MD* (*sha256)();
  int (*init)(EVP_MD_CTX*, const EVP_MD*, ENGINE*);
  int (*update)(EVP_MD_CTX*, const void*, size_t);
  int (*final)(EVP_MD_CTX*, unsigned char*, unsigned int*);
  std::string error;
};

// The lambda runs once, on the first call, as a thread-safe static initialisation. A failure is
// kept in error and reported by every later constructor; loading is not tried again.
const CryptoAPI& crypto() {
  static const CryptoAPI api = [] {
    CryptoAPI a{};
    void* lib = util::OpenLibrary("libcrypto.so.3", a.error);
    if (!lib) return a;
    util::BindSymbol(lib, "EVP_MD_CTX_new", a.ctx_new, a.error);
    util::BindSymbol(lib, "EVP_MD_CTX_free", a.ctx_free, a.error);
    util::BindSymbol(lib, "EVP_sha256", a.sha256, a.error);
    util::BindSymbol(lib, "EVP_DigestInit_ex", a.init, a.error);
    util::BindSymbol(lib, "EVP_DigestUpdate", a.update, a.error);
    util::BindSymbol(lib, "EVP_DigestFinal_ex", a.final, a.error);
    return a;
  }();
  return api;
}

}  // namespace

SHA256Hash::SHA256Hash() {
  const CryptoAPI& c = crypto();
  if (!c.error.empty()) throw util::Fatal("sha256: " + c.error);
  auto* ctx = c.ctx_new();
  // init runs only when ctx is non-null. A constructor that throws gets no destructor call, so the
  // context is freed here before throwing.
  if (!ctx || c.init(ctx, c.sha256(), nullptr) != 1) {
    if (ctx) c.ctx_free(ctx);
    throw util::Fatal("sha256: cannot start digest");
  }
  ctx_ = ctx;
}

SHA256Hash::~SHA256Hash() {
  // ctx_ is set only at the end of a constructor that succeeded, so the check guards against a
  // null context.
  if (ctx_) crypto().ctx_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void SHA256Hash::Update(const void* data, size_t n) {
  if (n > 0) crypto().update(static_cast<EVP_MD_CTX*>(ctx_), data, n);
}

std::string SHA256Hash::HexDigest() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // For SHA-256, len becomes 32 bytes. Each byte then gives two lowercase hex characters, high
  // nibble first, so a byte 0xab becomes "ab" and the result is 64 characters long.
  crypto().final(static_cast<EVP_MD_CTX*>(ctx_), md, &len);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 15];
  }
  return hex;
}

}  // namespace tessaloom::source
