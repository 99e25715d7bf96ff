// The known SPDX identifiers: what a licence expression may name. Filled from
// the cached SPDX lists, read by the expression recogniser.
#pragma once
#include <string>
#include <unordered_set>

namespace tessaloom::license {

struct SPDXList {
  std::unordered_set<std::string> Licenses;    // every known licence identifier
  std::unordered_set<std::string> Exceptions;  // every known exception identifier
};

}  // namespace tessaloom::license
