// Fuzzes the SPDX expression validator over a small list and compares its
// verdict with a plain recursive recogniser of the same grammar:
//   expression = term { ("AND" | "OR") term }
//   term       = "(" expression ")" | licence [ "WITH" exception ]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "license/spdx_expression.h"

using namespace tessaloom;

namespace {

// Built once on first call, so every input is checked against the same licences and exceptions.
const license::SPDXList& list() {
  static const license::SPDXList l{
      {"MIT", "Apache-2.0", "GPL-2.0-only", "GPL-2.0-or-later", "BSD-3-Clause", "LGPL-2.1-only", "0BSD"},
      {"Classpath-exception-2.0", "LLVM-exception"}};
  return l;
}

// Recursive descent over the validator's own tokens, with i the next unread token; AND and OR
// share one level, since only acceptance is compared.
struct Reference {
  const std::vector<std::string>& t;
  size_t i = 0;
  bool eat(const char* s) {
    if (i < t.size() && t[i] == s) return ++i, true;
    return false;
  }
  bool expr() {
    if (!term()) return false;
    while (eat("AND") || eat("OR")) {
      if (!term()) return false;
    }
    return true;
  }
  bool term() {
    if (eat("(")) return expr() && eat(")");
    // The token is consumed before the lookup, but a miss returns false at once, so the moved
    // index never counts.
    if (i == t.size() || !list().Licenses.count(t[i++])) return false;
    // A WITH needs one more token from the exceptions: "MIT WITH LLVM-exception" passes, "MIT
    // WITH" and "MIT WITH MIT" fail.
    if (eat("WITH")) return i < t.size() && list().Exceptions.count(t[i++]);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view expr(reinterpret_cast<const char*>(data), size);
  const util::Error err = license::ValidateSPDXExpression(expr, list());
  const std::vector<std::string> tokens = license::tokenize(expr);
  for (const std::string& t : tokens) {
    if (t.empty()) abort();
    if (t.size() > 1 && (t.find('(') != std::string::npos || t.find(')') != std::string::npos)) abort();
  }
  Reference r{tokens};
  // All tokens must be used: "MIT )" parses as an expression but leaves ")" behind, so it is
  // refused.
  const bool ok = !tokens.empty() && r.expr() && r.i == tokens.size();
  if (ok != !err) {
    fprintf(stderr, "verdicts differ: reference %s, validator %s\n", ok ? "accepts" : "refuses",
            err ? err->c_str() : "accepts");
    abort();
  }
  return 0;
}
