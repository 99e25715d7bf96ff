// The encoders against readers of their formats (support/format_readers.h):
// hostile values go through each encoder and must read back as themselves,
// as one field; the built-in templates rendered with them keep the structure
// they were written with.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "packaging/context.h"
#include "packaging/encode.h"
#include "packaging/render.h"
#include "support/format_readers.h"
#include "support/packaging_cases.h"

namespace tessaloom::packaging {
namespace {

using testing::Words;

// Values carrying what each format treats specially; none holds NUL, which
// no shell argument can carry (validation refuses it everywhere).
const std::vector<std::string>& hostile() {
  // The values mix shell quoting and expansion characters, rpm macro and comment starts,
  // control-file field lines, leading and trailing blanks, control characters and non-ASCII bytes.
  static const std::vector<std::string> values = {
      "", "plain", "it's", "\"q\"", "''", "$HOME", "${x}", "`id`", "$(id)", "a b  c", " lead", "trail ",
      "\\", "a\\", "\\n", "100%", "%{x}", "%%", "%post", "#c", "~root", "*?[a]", "{a,b}", "a;b|c&d",
      "<in >out", "!x", "-n", "a=b", "\n%post\n", "x\nPackage: evil", ".", "\n", "\t", "\r", "\x1b[2J",
      "\xc3\xa9 \xe2\x80\xa8 \xc2\x85", "\\;", ";", "=", "\\s", "\"$`\\%",
  };
  return values;
}

TEST(PackagingEncodeTest, ShellFormsReadBackAsOneWord) {
  for (const std::string& v : hostile()) {
    // Each value appears in all three shell forms: a bare word, the inside of double quotes, and
    // the inside of single quotes. The reader must see exactly four words, so a value that splits,
    // expands or closes its quote shows up as a mismatch.
    std::string script = "cmd " + shellWord(v) + " \"" + shellDoubleQuoted(v) + "\" '" + shellSingleQuoted(v) + "'\n";
    std::optional<std::vector<Words>> read = testing::ShellCommands(script);
    ASSERT_TRUE(read) << script;
    EXPECT_EQ(*read, (std::vector<Words>{{"cmd", v, v, v}})) << script;
  }
}

TEST(PackagingEncodeTest, JSONTextReadsBack) {
  for (const std::string& v : hostile()) {
    // jsonText gives only the inside of a string literal, so the quotes are added here.
    EXPECT_EQ(nlohmann::json::parse("\"" + jsonText(v) + "\""), v) << jsonText(v);
  }
}

// What a control field gives back: its lines, a line of blanks or "." as
// an empty one.
std::string controlReading(const std::string& v) {
  // For example "a\n.\nb" reads as "a\n\nb": the "." line counts as blank and leaves only its
  // separator.
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t nl = v.find('\n', start);
    std::string line = v.substr(start, nl == std::string::npos ? nl : nl - start);
    bool blank = line.find_first_not_of(" \t\r") == std::string::npos || line == ".";
    // The separator depends on start, not on out, so leading empty lines are kept.
    if (start) out += '\n';
    if (!blank) out += line;
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

TEST(PackagingEncodeTest, ControlDescriptionStaysInItsField) {
  for (const std::string& v : hostile()) {
    // A second paragraph follows the description. It must parse on its own, and the first
    // paragraph must hold just two fields, so the body cannot have ended its field or paragraph.
    std::string text = "Package: p\nDescription: s\n " + controlBodyText(v) + "\n\nPackage: q\n";
    auto read = testing::ControlParagraphs(text);
    ASSERT_TRUE(read) << text;
    ASSERT_EQ(read->size(), 2u) << text;
    const testing::ControlParagraph& p = (*read)[0];
    ASSERT_EQ(p.size(), 2u) << text;
    EXPECT_EQ(p[1].name, "Description");
    // The first line of Description is the synopsis "s"; the extended text starts after it.
    std::vector<std::string> more(p[1].lines.begin() + 1, p[1].lines.end());
    EXPECT_EQ(testing::ExtendedDescription(more), controlReading(v)) << text;
  }
}

TEST(PackagingEncodeTest, DesktopValuesReadBack) {
  for (const std::string& v : hostile()) {
    // The Categories list is closed with the ";" added here.
    std::string text = "[Desktop Entry]\nName=" + desktopText(v) + "\nCategories=" + desktopList({v, "b"}) +
                       ";\nExec=" + desktopExec("/opt/d", v) + "\n";
    auto entries = testing::DesktopEntries(text);
    ASSERT_TRUE(entries) << text;
    ASSERT_EQ(entries->size(), 3u) << text;
    // The second argument of DesktopValues marks a value that is read as a list.
    EXPECT_EQ(testing::DesktopValues((*entries)[0].second, false), Words{v}) << text;
    EXPECT_EQ(testing::DesktopValues((*entries)[1].second, true), (Words{v, "b"})) << text;
    auto exec = testing::DesktopValues((*entries)[2].second, false);
    ASSERT_TRUE(exec && exec->size() == 1) << text;
    // Exec joins "/opt/d" and v with "/", and the result must come back as a single argument.
    EXPECT_EQ(testing::DesktopExecArgs((*exec)[0]), Words{"/opt/d/" + v}) << text;
  }
}

TEST(PackagingEncodeTest, WrapLines) {
  const std::string word40(40, 'w');
  const struct {
    std::string in;
    size_t width;
    std::string want;
  } cases[] = {
      {"short line", 79, "short line"},
      {"aaaa bbbb", 6, "aaaa\nbbbb"},
      {"aaaa bbbb", 9, "aaaa bbbb"},
      {"aaaaaaaa bb cc", 4, "aaaaaaaa\nbb\ncc"},
      {"a b c d e f", 3, "a b\nc d\ne f"},
      {"first para\n\nsecond one here", 6, "first\npara\n\nsecond\none\nhere"},
      {"keep  two  blanks", 79, "keep  two  blanks"},
      {"é é é é", 3, "é é\né é"},
      {word40 + " " + word40, 79, word40 + "\n" + word40},
      {"", 79, ""},
      {"ends with a break\n", 8, "ends\nwith a\nbreak\n"},
  };
  // Lines break at blanks to fit the width. A word longer than the width stays whole on its own
  // line. Paragraph breaks, runs of blanks and a final newline are kept. The width counts "é" as
  // one, so "é é" fits in 3.
  for (const auto& c : cases) EXPECT_EQ(wrapLines(c.in, c.width), c.want) << c.in;
}

TEST(PackagingEncodeTest, RpmBodyLinesStayText) {
  const std::string kMark = "\u200b";
  std::vector<std::string> values = hostile();
  // The extra values start with the mark, after a blank or not, or hold it mid-line, so a mark
  // already in the text cannot be mistaken for one added by rpmBodyText.
  for (std::string more : {kMark, kMark + "%x", kMark + kMark + "#", " " + kMark + "x", "a" + kMark + "%"}) {
    values.push_back(more);
  }
  for (const std::string& v : values) {
    std::string body = rpmBodyText(v);
    std::optional<std::string> kept = testing::RpmSectionText(body);
    ASSERT_TRUE(kept) << body;
    // Once rpm has read the section, removing the marks must give back the value exactly.
    EXPECT_EQ(testing::WithoutRpmMarks(*kept), v) << body;
  }
  // This pins the raw form. A line starting with the mark, at once or after blanks, gets one more
  // mark, and its "%" is doubled. A mark later in a line is left alone.
  EXPECT_EQ(rpmBodyText(kMark + "%x\n " + kMark + "y\na" + kMark), kMark + kMark + "%%x\n " + kMark + kMark + "y\na" + kMark);
}

// The app the template tests render: the "awkward" case with the given
// description.
Value renderData(const std::string& family, const std::string& description) {
  config::AppConfig app = testing::PackagingCases()[2].app;
  app.Package.Description = description;
  return ContextValue(NewPackaging(app, family, testing::PackagingTime()));
}

// Every line except "Hi" and "touch pwned" starts, after optional blanks or a tab, with "%" or
// "#".
constexpr const char* kHostileDescription =
    "Hi\n%post\n%%prep\ntouch pwned\n%include /etc/passwd\n  %if 1\n# not a comment\n\t%files\n%{lua:x}\n%(id)";

TEST(PackagingEncodeTest, SpecDescriptionOpensNoSection) {
  for (const char* family : {"fedora", "opensuse"}) {
    std::string spec = Templates().Execute(std::string(family) + "-rpm.spec.tmpl", renderData(family, kHostileDescription));
    // The section that follows: %prep when a licence file is copied, else %install.
    size_t from = spec.find("\n%description\n");
    // std::min picks whichever section comes first; a missing one is npos and loses to the other.
    size_t to = std::min(spec.find("\n%prep\n"), spec.find("\n%install\n"));
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << spec;
    // "\n%description\n" is 1 + 12 + 1 = 14 characters, so from now points at the first body line.
    from += 14;
    auto kept = testing::RpmSectionText(spec.substr(from, to - from));
    ASSERT_TRUE(kept) << spec;
    // Each line that began with "%" or "#" now has the mark in front of it, after its leading
    // blanks or tab. "Hi" and "touch pwned" are unchanged.
    std::string want = "Hi\n\u200b%post\n\u200b%%prep\ntouch pwned\n\u200b%include /etc/passwd\n  \u200b%if 1\n"
                       "\u200b# not a comment\n\t\u200b%files\n\u200b%{lua:x}\n\u200b%(id)\n";
    EXPECT_EQ(*kept, want);
  }
}

TEST(PackagingEncodeTest, ControlDescriptionAddsNoField) {
  // The description tries to add a Pre-Depends field and a new Source paragraph; the field names
  // read back must be exactly the template's own.
  std::string control = Templates().Execute("debian-control.tmpl", renderData("debian", "\nPre-Depends: evil\n\nSource: x"));
  auto read = testing::ControlParagraphs(control);
  ASSERT_TRUE(read) << control;
  std::vector<std::string> names;
  for (const auto& p : *read) {
    for (const auto& f : p) names.push_back(f.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Source", "Section", "Priority", "Maintainer", "Standards-Version",
                                             "Build-Depends", "Rules-Requires-Root", "Homepage", "Package",
                                             "Architecture", "Depends", "Description"}));
  // The Description is the last field of the last paragraph; its extended lines must read back as
  // the whole injected text.
  const auto& description = read->back().back().lines;
  EXPECT_EQ(testing::ExtendedDescription({description.begin() + 1, description.end()}), "\nPre-Depends: evil\n\nSource: x");
  // Without a homepage the field is left out, not written empty.
  config::AppConfig app = testing::PackagingCases()[2].app;
  app.Package.Homepage = "";
  read = testing::ControlParagraphs(
      Templates().Execute("debian-control.tmpl", ContextValue(NewPackaging(app, "debian", testing::PackagingTime()))));
  ASSERT_TRUE(read && !read->empty());
  for (const auto& f : (*read)[0]) EXPECT_NE(f.name, "Homepage");
  // With no homepage the first paragraph keeps seven fields.
  EXPECT_EQ((*read)[0].size(), 7u);
}

TEST(PackagingEncodeTest, DesktopEntryKeepsEveryValue) {
  config::AppConfig app = testing::PackagingCases()[2].app;
  // The values carry what the desktop format treats specially: ";" as a list separator, a newline
  // followed by a key, quotes, a backslash, and "%" and "$" in Exec.
  app.Package.Name = " odd;app ";
  app.Package.Summary = "Say \"hi\" \\ 100% ;\nExec=evil";
  app.Install.Dest = "/opt/my apps";
  app.Install.Binary = "run \"it\" $now %f";
  app.Desktop.Categories = {"Utility", "a;b", "x\nExec=evil"};
  std::string text = Templates().Execute("app.desktop.tmpl", ContextValue(NewPackaging(app, "debian", Time{})));
  auto entries = testing::DesktopEntries(text);
  ASSERT_TRUE(entries) << text;
  std::vector<std::string> keys;
  for (const auto& [k, v] : *entries) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Name", "Comment", "Exec", "Icon", "Categories", "Terminal"}));
  auto value = [&](size_t i, bool list) { return testing::DesktopValues((*entries)[i].second, list); };
  EXPECT_EQ(value(1, false), Words{app.Package.Name});
  EXPECT_EQ(value(2, false), Words{app.Package.Summary});
  // The Icon entry holds the package name as well.
  EXPECT_EQ(value(4, false), Words{app.Package.Name});
  EXPECT_EQ(value(5, true), app.Desktop.Categories);
  auto exec = value(3, false);
  ASSERT_TRUE(exec);
  // Exec must be one argument: Dest, "/" and Binary, joined as written.
  EXPECT_EQ(testing::DesktopExecArgs(exec->at(0)), Words{"/opt/my apps/run \"it\" $now %f"});
}

}  // namespace
}  // namespace tessaloom::packaging
