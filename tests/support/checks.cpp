// Shared test checks (see checks.h).
#include "support/checks.h"

#include <openssl/sha.h>

#include "util/errors.h"

namespace tessaloom::testing {

// Only util::Fatal is caught; any other exception passes through to the caller, and a Fatal with
// an empty message cannot be told apart from a normal return.
std::string FatalOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const util::Fatal& e) {
    return e.what();
  }
  return "";
}

std::string Sha256Hex(const std::string& data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // Each digest byte becomes two digits, high nibble first (0x3f gives "3f"), so the 32 bytes give
  // 64 characters.
  for (unsigned char c : md) hex += {kHex[c >> 4], kHex[c & 15]};
  return hex;
}

}  // namespace tessaloom::testing
