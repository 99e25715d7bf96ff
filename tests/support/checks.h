// Small checks shared by the tests.
#pragma once
#include <functional>
#include <string>

namespace tessaloom::testing {

// The message of the fatal error (util::Fatal) that fn raises, or "" when
// fn returns normally.
std::string FatalOf(const std::function<void()>& fn);

// The SHA-256 digest of data in lower-case hexadecimal.
std::string Sha256Hex(const std::string& data);

}  // namespace tessaloom::testing
