// Text from the input quoted in a message: control characters and broken
// UTF-8 are escaped, everything printable is kept.
#include "util/printable.h"

#include <gtest/gtest.h>

namespace tessaloom::util {
namespace {

TEST(PrintableTest, EscapesWhatATerminalWouldObey) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain text: a/b \\ \"q\" ~", "plain text: a/b \\ \"q\" ~"},
      {"caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x99\x82"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\n\r", "\\t\\n\\r"},
      {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
      {"\xc2\x9b" "31m \xc2\x85 \xc2\xa0", "\\u009b31m \\u0085 \xc2\xa0"},  // C1 controls; NBSP is printable
      {"\xff\xfe", "\\xff\\xfe"},
      {"end\xe2\x80", "end\\xe2\\x80"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate is no character
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Printable(in), want) << want;
}

}  // namespace
}  // namespace tessaloom::util
