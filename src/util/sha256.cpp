// SHA-256 over libcrypto, bound on first use (see sha256.h).
#include "util/sha256.h"

#include <openssl/evp.h>

#include "util/dynlib.h"
#include "util/errors.h"

namespace tessaloom::util {
namespace {

// The functions the digest calls, as (member, libcrypto symbol).
#define TESSALOOM_CRYPTO_FUNCTIONS(F) \
  F(ctx_new, EVP_MD_CTX_new)          \
  F(ctx_free, EVP_MD_CTX_free)        \
  F(sha256, EVP_sha256)               \
  F(init, EVP_DigestInit_ex)          \
  F(update, EVP_DigestUpdate)         \
  F(final, EVP_DigestFinal_ex)

// Holds one member per entry of the function list above, filled from libcrypto, plus the library's
// error text; SHA256Hash treats a non-empty error as unusable.
struct CryptoAPI {
  TESSALOOM_CRYPTO_FUNCTIONS(TESSALOOM_LIBRARY_FUNCTION)
  std::string error;
};

const CryptoAPI& crypto() {
  // A function-local static is bound once, even with threads; every later call gets the same
  // table, a failed load's error included, so loading is never retried.
  static const CryptoAPI api = [] {
    CryptoAPI a{};
    util::Library lib("libcrypto.so.3");
#define TESSALOOM_BIND_CRYPTO(member, symbol) TESSALOOM_BIND_FUNCTION(lib, a, member, symbol);
    TESSALOOM_CRYPTO_FUNCTIONS(TESSALOOM_BIND_CRYPTO)
#undef TESSALOOM_BIND_CRYPTO
    a.error = lib.error();
    return a;
  }();
  return api;
}

}  // namespace

SHA256Hash::SHA256Hash() {
  const CryptoAPI& c = crypto();
  if (!c.error.empty()) throw util::Fatal("sha256: " + c.error);
  auto* ctx = c.ctx_new();
  // A context that exists but fails to start is freed here, since the destructor never runs after
  // the throw below.
  if (!ctx || c.init(ctx, c.sha256(), nullptr) != 1) {
    if (ctx) c.ctx_free(ctx);
    throw util::Fatal("sha256: cannot start digest");
  }
  ctx_ = ctx;
}

SHA256Hash::~SHA256Hash() {
  if (ctx_) crypto().ctx_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void SHA256Hash::Update(const void* data, size_t n) {
  if (n > 0) crypto().update(static_cast<EVP_MD_CTX*>(ctx_), data, n);
}

std::string SHA256Hash::HexDigest() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Each byte becomes two characters, high half first: 0xa7 gives "a7", so SHA-256's 32 bytes give
  // 64 characters.
  crypto().final(static_cast<EVP_MD_CTX*>(ctx_), md, &len);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 15];
  }
  return hex;
}

}  // namespace tessaloom::util
