// The SPDX licence expression recogniser: splits an expression into tokens
// and accepts or rejects it against the known identifiers, reporting only the
// first problem. Nothing is built; it only answers.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "license/spdx_list.h"
#include "util/result.h"

namespace tessaloom::license {

// "(" and ")" become tokens of their own; everything else is split at runs of
// Unicode white space. Bytes that are not valid UTF-8 are never white space.
std::vector<std::string> tokenize(std::string_view expr);

// No error when the whole text is an acceptable expression over list.
util::Error ValidateSPDXExpression(std::string_view expr, const SPDXList& list);

}  // namespace tessaloom::license
