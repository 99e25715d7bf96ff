// The SPDX licence expression recogniser: splits an expression into tokens
// and accepts or rejects it against the known identifiers, reporting only the
// first problem. Nothing is built; it only answers.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "license/spdx_list.h"
#include "util/result.h"

namespace tessaloom::license {

// "(" and ")" become tokens of their own; everything else is split at runs of
// Unicode white space. Bytes that are not valid UTF-8 are never white space.
std::vector<std::string> tokenize(std::string_view expr);

// The state of one parse. Parentheses are followed with a depth counter
// rather than recursion, so any nesting depth is handled in constant stack.
class SPDXParser {
 public:
  SPDXParser(std::vector<std::string> tokens, const SPDXList& list)
      : tokens_(std::move(tokens)), list_(list) {}

  // Consumes the next token when it equals one of the candidates exactly.
  bool match(std::initializer_list<std::string_view> candidates);
  // expression: term { ("AND" | "OR") term }, where a term is a licence or a
  // parenthesised expression.
  util::Error parseExpr();
  // The opening parentheses of one term (added to depth) and its licence.
  util::Error parseTerm(size_t& depth);
  // licence [ "WITH" exception ]
  util::Error parseLicense();

  size_t pos() const { return pos_; }
  const std::vector<std::string>& tokens() const { return tokens_; }

 private:
  std::vector<std::string> tokens_;
  size_t pos_ = 0;
  const SPDXList& list_;
};

// No error when the whole text is an acceptable expression over list.
util::Error ValidateSPDXExpression(std::string_view expr, const SPDXList& list);

}  // namespace tessaloom::license
