// The SPDX expression recogniser: the accepted forms, each of the seven
// messages with its offending token, white space handling, deep nesting.
#include <gtest/gtest.h>

#include "license/spdx_expression.h"

namespace tessaloom::license {
namespace {

// Every accepted case below uses only these four licence identifiers and this one exception.
// Matching is exact, so "mit" is rejected where "MIT" passes.
SPDXList sampleList() {
  SPDXList l;
  l.Licenses = {"MIT", "Apache-2.0", "GPL-2.0-only", "BSD-3-Clause"};
  l.Exceptions = {"Classpath-exception-2.0"};
  return l;
}

// One table row: an expression, and the message the validator is expected to give for it.
struct ExprCase {
  std::string expr;
  std::string want;  // "" means accepted
};

// The operators must be written in capitals: a lower-case "and" or "with" after a licence is an
// unexpected token. A word standing where a licence id belongs is reported as an unknown licence,
// as "AND MIT" and "MIT AND )" show. WITH is accepted only after a bare licence id, never after a
// parenthesised group or a second WITH.
TEST(SPDXExpression, Table) {
  const std::vector<ExprCase> cases = {
      {"", "empty license expression"},
      {"   ", "empty license expression"},
      {"\t\n\u3000\u00a0", "empty license expression"},
      {"MIT", ""},
      {"MIT AND(Apache-2.0)", ""},
      {"MIT OR Apache-2.0 AND BSD-3-Clause", ""},
      {"(MIT OR (Apache-2.0 AND (BSD-3-Clause)))", ""},
      {"GPL-2.0-only WITH Classpath-exception-2.0", ""},
      {"MIT\tAND\nApache-2.0", ""},
      {"(MIT)AND(Apache-2.0)", ""},
      {"((MIT))", ""},
      {"mit", "unknown SPDX license: mit"},
      {"MIT and Apache-2.0", "unexpected token: and"},
      {"MIT with Classpath-exception-2.0", "unexpected token: with"},
      {"MIT+", "unknown SPDX license: MIT+"},
      {"MIT AND", "expected license id"},
      {"AND MIT", "unknown SPDX license: AND"},
      {"MIT AND )", "unknown SPDX license: )"},
      {"()", "unknown SPDX license: )"},
      {"(", "expected license id"},
      {"(MIT", "missing closing parenthesis"},
      {"(MIT Apache-2.0)", "missing closing parenthesis"},
      {"((MIT) Apache-2.0)", "missing closing parenthesis"},
      {"MIT)", "unexpected token: )"},
      {"MIT Apache-2.0", "unexpected token: Apache-2.0"},
      {"GPL-2.0-only WITH", "expected exception after WITH"},
      {"GPL-2.0-only WITH Foo", "unknown SPDX exception: Foo"},
      {"(MIT) WITH Classpath-exception-2.0", "unexpected token: WITH"},
      {"MIT WITH Classpath-exception-2.0 WITH Classpath-exception-2.0", "unexpected token: WITH"},
      {"MIT/Apache-2.0", "unknown SPDX license: MIT/Apache-2.0"},
      {"Classpath-exception-2.0", "unknown SPDX license: Classpath-exception-2.0"},
      // Only the first problem counts.
      {"foo AND bar", "unknown SPDX license: foo"},
      {"MIT AND (foo", "unknown SPDX license: foo"},
  };
  const SPDXList list = sampleList();
  for (const ExprCase& c : cases) {
    util::Error err = ValidateSPDXExpression(c.expr, list);
    // value_or("") turns "no error" into the empty text that the table uses for an accepted
    // expression. The expression is printed inside brackets so that white space in a failing case
    // stays visible.
    EXPECT_EQ(err.value_or(""), c.want) << "expression: [" << c.expr << "]";
  }
}

TEST(SPDXExpression, TokenizeSplitsAtEveryUnicodeWhiteSpace) {
  const std::vector<std::string> spaces = {
      "\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00a0", "\u1680", "\u2000", "\u2005",
      "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  for (const std::string& s : spaces) {
    // Each separator is used once and then doubled, so a run of white space must give no empty
    // token between "AND" and "Apache-2.0".
    EXPECT_EQ(tokenize("MIT" + s + "AND" + s + s + "Apache-2.0"),
              (std::vector<std::string>{"MIT", "AND", "Apache-2.0"}))
        << "separator bytes of length " << s.size();
  }
  // Not white space: zero width space, the ideographic comma, a lone
  // continuation byte, a cut-off U+00A0 and an overlong space.
  for (const std::string& s : {std::string("\u200b"), std::string("\u3001"), std::string("\x80"),
                               std::string("\xc2"), std::string("\xc0\xa0")}) {
    // Each of these byte sequences stays inside the one token instead of splitting it.
    EXPECT_EQ(tokenize("MIT" + s + "X"), (std::vector<std::string>{"MIT" + s + "X"}));
  }
  // An invalid lead byte right before a white space character does not hide it.
  EXPECT_EQ(tokenize("A\xf0\u3000B"), (std::vector<std::string>{"A\xf0", "B"}));
  // Parentheses become tokens of their own even with no white space around them, while other
  // punctuation such as "+", "," and ";" stays inside a token.
  EXPECT_EQ(tokenize("MIT AND(Apache-2.0)"),
            (std::vector<std::string>{"MIT", "AND", "(", "Apache-2.0", ")"}));
  EXPECT_EQ(tokenize("a+,b;c"), (std::vector<std::string>{"a+,b;c"}));
}

// A million levels of parentheses must give the same results as a single level. The unbalanced
// inputs fail with the messages from the table, and the balanced one is accepted.
TEST(SPDXExpression, DeepNestingNeitherCrashesNorFails) {
  const size_t depth = 1000000;
  const SPDXList list = sampleList();
  const std::string open(depth, '(');
  const std::string close(depth, ')');
  EXPECT_EQ(ValidateSPDXExpression(open, list).value_or(""), "expected license id");
  EXPECT_EQ(ValidateSPDXExpression(open + "MIT", list).value_or(""), "missing closing parenthesis");
  EXPECT_EQ(ValidateSPDXExpression(open + "MIT" + close, list), std::nullopt);
  // The surplus closing parenthesis comes after a complete expression, so it is reported as an
  // unexpected token.
  EXPECT_EQ(ValidateSPDXExpression(open + "MIT" + close + ")", list).value_or(""), "unexpected token: )");
}

}  // namespace
}  // namespace tessaloom::license
