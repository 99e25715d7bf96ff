// The SPDX licence expression recogniser (see spdx_expression.h).
#include "license/spdx_expression.h"

#include <cstddef>
#include <initializer_list>

namespace tessaloom::license {

namespace {

// Length of the Unicode white space character starting at s[i], or 0. Every
// white space character is matched by its one valid UTF-8 form; none of these
// forms starts with a continuation byte, so a match can never begin inside
// another character, and invalid bytes are never taken for white space.
size_t whiteSpaceAt(std::string_view s, size_t i) {
  const auto b = [&](size_t k) -> unsigned {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100;
  };
  const unsigned c = b(0);
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
  if (c == 0xC2) return (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;  // U+0085, U+00A0
  if (c == 0xE1) return (b(1) == 0x9A && b(2) == 0x80) ? 3 : 0;  // U+1680
  if (c == 0xE3) return (b(1) == 0x80 && b(2) == 0x80) ? 3 : 0;  // U+3000
  if (c == 0xE2) {
    const unsigned c1 = b(1), c2 = b(2);
    if (c1 == 0x80) {
      // U+2000..U+200A, U+2028, U+2029, U+202F
      if ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) return 3;
    } else if (c1 == 0x81 && c2 == 0x9F) {
      return 3;  // U+205F
    }
  }
  return 0;
}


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

}  // namespace

std::vector<std::string> tokenize(std::string_view expr) {
  std::vector<std::string> tokens;
  std::string current;
  const auto flush = [&] {
    if (!current.empty()) tokens.push_back(std::move(current));
    current.clear();
  };
  size_t i = 0;
  while (i < expr.size()) {
    const char c = expr[i];
    if (c == '(' || c == ')') {
      flush();
      tokens.emplace_back(1, c);
      ++i;
      continue;
    }
    if (size_t n = whiteSpaceAt(expr, i)) {
      flush();
      i += n;
      continue;
    }
    current += c;
    ++i;
  }
  flush();
  return tokens;
}

bool SPDXParser::match(std::initializer_list<std::string_view> candidates) {
  if (pos_ >= tokens_.size()) return false;
  for (std::string_view c : candidates) {
    if (tokens_[pos_] == c) {
      ++pos_;
      return true;
    }
  }
  return false;
}

util::Error SPDXParser::parseExpr() {
  // depth counts the parenthesised expressions still open. After each term
  // an "AND"/"OR" continues the innermost open expression; otherwise that
  // expression has ended and must be closed by ")" before its enclosing
  // expression may continue. At depth 0 the whole expression has ended.
  size_t depth = 0;
  for (;;) {
    if (util::Error err = parseTerm(depth)) return err;
    for (;;) {
      if (match({"AND", "OR"})) break;
      if (depth == 0) return std::nullopt;
      if (!match({")"})) return "missing closing parenthesis";
      --depth;
    }
  }
}

util::Error SPDXParser::parseTerm(size_t& depth) {
  while (match({"("})) ++depth;
  return parseLicense();
}

util::Error SPDXParser::parseLicense() {
  if (pos_ == tokens_.size()) return "expected license id";
  const std::string& id = tokens_[pos_++];
  if (!list_.Licenses.count(id)) return "unknown SPDX license: " + id;
  if (match({"WITH"})) {
    if (pos_ == tokens_.size()) return "expected exception after WITH";
    const std::string& exception = tokens_[pos_++];
    if (!list_.Exceptions.count(exception)) return "unknown SPDX exception: " + exception;
  }
  return std::nullopt;
}

util::Error ValidateSPDXExpression(std::string_view expr, const SPDXList& list) {
  std::vector<std::string> tokens = tokenize(expr);
  if (tokens.empty()) return "empty license expression";
  SPDXParser parser(std::move(tokens), list);
  if (util::Error err = parser.parseExpr()) return err;
  if (parser.pos() == parser.tokens().size()) return std::nullopt;
  return "unexpected token: " + parser.tokens()[parser.pos()];
}

}  // namespace tessaloom::license
