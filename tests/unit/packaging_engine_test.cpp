// The template engine: text, fields, trim markers, if, range, join and the
// encoders; parse and execution errors; the built-in set.
#include <gtest/gtest.h>

#include <span>

#include "packaging/context.h"
#include "packaging/encode.h"
#include "packaging/render.h"
#include "packaging/template_funcs.h"

namespace tessaloom::packaging {
namespace {

// Builds a fresh TemplateSet named "root" with the packaging functions on each call, parses text
// under the name "t" and executes it against data. A parse or execution error escapes as an
// exception and fails the calling test.
std::string exec(const std::string& text, const Value& data) {
  TemplateSet set("root", PackagingFuncs());
  set.Parse("t", text);
  return set.Execute("t", data);
}

// S mixes a quote, a dollar and a newline so each encoder has something to escape. Empty and None
// are an empty text and an empty list, the false and no-item cases for if, range and join. One is
// a single-item list, so join emits no separator. Package is nested for field chains.
Value data() {
  return Record{{"S", "a\"b $c\nd"},
                {"Empty", ""},
                {"On", true},
                {"Off", false},
                {"L", List{"x86_64", "aarch64"}},
                {"None", List{}},
                {"One", List{"solo"}},
                {"Package", Record{{"Name", "hello"}, {"GUI", true}}}};
}

// A template that must fail, and a part of the message it must fail with.
struct ErrorCase {
  // Template source that has to be rejected.
  const char* text;
  // Only a substring of what(), so one case can check just the line prefix or just the reason.
  const char* want;
};

// Where a failing template has to fail: in Parse, or in Execute after a
// clean parse.
enum class Phase { kParse, kExecute };

// failedIn starts at kParse and becomes kExecute only after Parse returns, so the catch block
// knows which step threw. A template that passes both steps is reported by ADD_FAILURE. Only
// TemplateError is caught, so any other exception type still fails the test.
void expectErrors(Phase phase, std::span<const ErrorCase> cases) {
  for (const auto& c : cases) {
    TemplateSet set("root", PackagingFuncs());
    Phase failedIn = Phase::kParse;
    try {
      set.Parse("t", c.text);
      failedIn = Phase::kExecute;
      set.Execute("t", data());
      ADD_FAILURE() << "parsed and executed: " << c.text;
    } catch (const TemplateError& e) {
      // Checks the phase apart from the message, so an execution error cannot pass as a parse
      // error that happens to contain the wanted text.
      EXPECT_EQ(failedIn, phase) << c.text << " failed in the other phase: " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << c.text << " -> " << e.what();
    }
  }
}

// Each expected output below is the whole result. For example, range writes its body once per
// item, which leaves the space before ")". A list prints in brackets separated by spaces. json
// escapes the quote and the newline but keeps "$". shdq escapes the quote and "$" but keeps the
// newline. rpm doubles "%".
TEST(PackagingEngineTest, Executes) {
  struct Case { const char* text; const char* want; };
  const Case cases[] = {
      {"plain\ttext\n\n", "plain\ttext\n\n"},
      {"Name: {{ .Package.Name }}!", "Name: hello!"},
      {"[{{ .S }}]", "[a\"b $c\nd]"},  // printed as is
      {"[{{ .Empty }}]", "[]"},
      {"{{ .On }} {{ .Off }}", "true false"},
      {"{{ .L }}", "[x86_64 aarch64]"},
      {"{{ \"lit \\\"q\\\" \\\\ \\n\" }}", "lit \"q\" \\ \n"},
      // Left trim removes every blank before the action, right side untouched.
      {"a \t\r\n\n{{- .Package.Name }} \n", "ahello \n"},
      {"{{- .Package.Name }}", "hello"},
      // The GUI block form: the marked if and end leave exactly the body lines.
      {"l1\n{{- if .On }}\nl2\n  l3\n{{- end }}\nl4\n", "l1\nl2\n  l3\nl4\n"},
      {"l1\n{{- if .Off }}\nl2\n{{- end }}\nl4\n", "l1\nl4\n"},
      {"{{ if .Empty }}no{{ end }}{{ if .S }}yes{{ end }}{{ if .None }}no{{ end }}{{ if .L }}!{{ end }}", "yes!"},
      {"arch=({{ range .L }}'{{ . }}' {{ end }})", "arch=('x86_64' 'aarch64' )"},
      {"arch=({{ range .None }}'{{ . }}' {{ end }})", "arch=()"},
      {"{{ join .L \" \" }}|{{ join .None \" \" }}|{{ join .One \";\" }}|{{ join .L \";\" }};",
       "x86_64 aarch64||solo|x86_64;aarch64;"},
      {"{{ json .S }}", "a\\\"b $c\\nd"},
      {"{{ json (shword .S) }}", "'a\\\"b $c\\nd'"},
      {"{{ shdq .S }}|{{ shsq \"it's\" }}|{{ rpm \"100%\" }}", "a\\\"b \\$c\nd|it'\\''s|100%%"},
      {"{{ if not .Package.GUI }}cli{{ end }}{{ if not (not .Package.GUI) }}gui{{ end }}", "gui"},
      {"{{ range items .L }}{{ if not .First }},{{ end }}{{ .Item }}{{ end }}", "x86_64,aarch64"},
      {"{{ range items .None }}{{ .Item }}{{ end }}|", "|"},
      {"{{ shname \"x86_64\" }}", "x86_64"},
      {"{{ appIDPrefix }}.{{ .Package.Name }}", "org.example.hello"},
  };
  // Each case gets a new set and a new data() record, so nothing parsed or executed carries over
  // between cases.
  for (const auto& c : cases) EXPECT_EQ(exec(c.text, data()), c.want) << c.text;
}

TEST(PackagingEngineTest, ParseErrors) {
  const ErrorCase cases[] = {
      {"{{ .A ", "template: t:1: unclosed action"},
      {"x\n{{ if .A }}\nbody", "template: t:2: unexpected EOF"},
      {"{{ end }}", "template: t:1: unexpected {{end}}"},
      {"\n\n{{ upper .A }}", "template: t:3: function \"upper\" not defined"},
      {"{{ join .A }}", "wrong number of args for join: want 2 got 1"},
      {"{{ if .A }}x{{ else }}y{{ end }}", "unsupported action: else"},
      {"{{ .A -}}", "unexpected \"-\" in action"},
      {"{{ \"open }}", "unterminated quoted string"},
      {"{{ }}", "missing value for command"},
      {"{{ .A .B }}", "unexpected field .B"},
      {"{{ json (shword .A }}", "unclosed left paren"},
  };
  // Every case must throw from Parse itself.
  expectErrors(Phase::kParse, cases);
}

// These parse cleanly and fail only against data(). Inside a range, dot is the current item, which
// is a text here, so .Package cannot be looked up on it. A list prints, but a record is refused.
TEST(PackagingEngineTest, ExecutionErrors) {
  const ErrorCase cases[] = {
      {"ok\n{{ .Package.Nope }}", "template: t:2: executing \"t\" at <.Package.Nope>: can't evaluate field Nope"},
      {"{{ .S.Len }}", "can't evaluate field Len in a non-record value"},
      {"{{ range .L }}{{ .Package.Name }}{{ end }}", "can't evaluate field Package"},
      {"{{ range .S }}x{{ end }}", "range can't iterate over a non-list value"},
      {"{{ join .S \" \" }}", "error calling join: argument 1 is not a list"},
      {"{{ json .L }}", "error calling json: argument 1 is not a text"},
      {"{{ .Package }}", "can't print a record"},
  };
  expectErrors(Phase::kExecute, cases);
}

TEST(PackagingEngineTest, Encoders) {
  using Fn = std::string (*)(std::string_view);
  struct Case { Fn fn; const char* in; const char* want; };
  const Case cases[] = {
      {jsonText, "hello-1.2_x/y", "hello-1.2_x/y"},
      {jsonText, "q\" b\\ n\n t\t \x01 \x7f é", "q\\\" b\\\\ n\\n t\\t \\u0001 \\u007f é"},
      {shellDoubleQuoted, "https://example.com/x?a=1", "https://example.com/x?a=1"},
      {shellDoubleQuoted, "\"$HOME\" `id` \\ it's", "\\\"\\$HOME\\\" \\`id\\` \\\\ it's"},
      {shellSingleQuoted, "it's 'x' $y", "it'\\''s '\\''x'\\'' $y"},
      {shellWord, "A-z0_9@%+=:,./x", "A-z0_9@%+=:,./x"},
      {shellWord, "", "''"},
      {shellWord, "my app", "'my app'"},
      {shellWord, "it's", "'it'\\''s'"},
      {shellWord, "$x", "'$x'"},
      {shellWord, "a~b", "'a~b'"},
      {rpmText, "Say hi", "Say hi"},
      {rpmText, "100% %{x} %%", "100%% %%{x} %%%%"},
      {controlText, "one line", "one line"},
      {controlText, "", ""},
      {controlText, "a\nb", "a\n b"},
      {controlText, "a\n\nb\n \t\nc", "a\n .\n b\n .\n c"},
      {controlText, "a\n", "a\n ."},
      {rpmBodyText, "Say hi\n\n50% off #1", "Say hi\n\n50%% off #1"},
      {rpmBodyText, "%post\n%%prep\n  %if 1\n\t#c\n%",
       "\u200b%%post\n\u200b%%%%prep\n  \u200b%%if 1\n\t\u200b#c\n\u200b%%"},
      {controlBodyText, "", ""},
      {controlBodyText, "a\n\nb", "a\n .\n b"},
      {controlBodyText, "\nPackage: x", ".\n Package: x"},
      {controlBodyText, " \t", "."},
      {desktopText, "Say hi", "Say hi"},
      {desktopText, " a\\b\nc\td\r ", "\\sa\\\\b\\nc\\td\\r\\s"},
      {desktopText, " ", "\\s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.want) << c.in;
  // Each item is escaped (";" becomes "\;" and edge spaces become "\s"), and the items are joined
  // with ";" with none after the last one.
  EXPECT_EQ(desktopList({"Utility", "a;b", " x "}), "Utility;a\\;b;\\sx\\s");
  EXPECT_EQ(desktopList({}), "");
  // A plain directory and name are joined with one "/".
  EXPECT_EQ(desktopExec("/usr/bin", "hello"), "/usr/bin/hello");
  // Here the whole path is double-quoted. Quote, dollar, backquote and backslash each gain a
  // doubled backslash, and % is doubled.
  EXPECT_EQ(desktopExec("/opt/my apps", "a\"$`\\%x"), R"("/opt/my apps/a\\"\\$\\`\\\\%%x")");
  // An empty directory leaves the bare name, which is the Flatpak Exec form.
  EXPECT_EQ(desktopExec("", "hello"), "hello");
  // All five XML special characters become entities, while non-ASCII bytes pass through.
  EXPECT_EQ(xmlText("a<b>&\"c\" 'd' é"), "a&lt;b&gt;&amp;&quot;c&quot; &apos;d&apos; é");
  // Only letters, digits and underscore qualify. Empty text, a hyphen, a quote, a space, a
  // semicolon and a dot each disqualify.
  for (const char* name : {"x86_64", "aarch64", "A_1"}) EXPECT_TRUE(isShellName(name)) << name;
  for (const char* name : {"", "hurd-i386", "x'y", "a b", "x;y", "armv7.1"}) EXPECT_FALSE(isShellName(name)) << name;
}

// Checks both the order of EmbeddedTemplates and that each entry is reachable through Templates().
// The set's own name "root" is not a template.
TEST(PackagingEngineTest, BuiltInSetHasTheTwelveTemplates) {
  const char* names[] = {"app.desktop.tmpl",          "arch-PKGBUILD.tmpl",    "debian-changelog.tmpl",
                         "debian-control.tmpl",       "debian-copyright.tmpl", "debian-install.tmpl",
                         "debian-rules.tmpl",         "debian-source.format.tmpl", "fedora-rpm.spec.tmpl",
                         "flatpak.json.tmpl",         "metainfo.xml.tmpl",     "opensuse-rpm.spec.tmpl"};
  // ASSERT stops the test before the indexed loop could read past either array.
  ASSERT_EQ(EmbeddedTemplates().size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(EmbeddedTemplates()[i].first, names[i]);
    EXPECT_TRUE(Templates().Has(names[i])) << names[i];
  }
  EXPECT_FALSE(Templates().Has("root"));
  EXPECT_EQ(Templates().name(), "root");
}

// A minimal configuration shared by the last two tests. It leaves the architectures and desktop
// categories empty.
config::AppConfig app() {
  config::AppConfig a;
  a.Package = {"hello", "1.0", "Hi", "", "MIT", "https://h", false};
  a.Maintainer = {"M", "m@x"};
  a.Install = {"hello", "/usr/bin", "hello.png"};
  return a;
}

TEST(PackagingEngineTest, DesktopEntry) {
  config::AppConfig a = app();
  a.Desktop.Categories = {"Utility", "Development"};
  // Exec joins the install directory and the binary, and Icon is the icon file without its
  // extension.
  std::string out = Templates().Execute("app.desktop.tmpl", ContextValue(NewPackaging(a, "debian", Time{})));
  EXPECT_EQ(out,
            "[Desktop Entry]\nType=Application\nName=hello\nComment=Hi\nExec=/usr/bin/hello\nIcon=hello\n"
            "Categories=Utility;Development;\nTerminal=false\n");
  // With no categories, the template still writes "Categories=;".
  a.Desktop = {true, {}, true};
  out = Templates().Execute("app.desktop.tmpl", ContextValue(NewPackaging(a, "debian", Time{})));
  EXPECT_NE(out.find("\nCategories=;\nTerminal=true\n"), std::string::npos) << out;
  // Inside Flatpak the command is found on the sandbox's PATH.
  out = Templates().Execute("app.desktop.tmpl", ContextValue(NewPackaging(a, "flatpak", Time{})));
  EXPECT_NE(out.find("\nExec=hello\n"), std::string::npos) << out;
}

TEST(PackagingEngineTest, EmptyValuesInBuiltInTemplates) {
  // No architectures and no description: "Architecture: " ends with its
  // space, the description line is a single space, arch=() is empty.
  Value v = ContextValue(NewPackaging(app(), "debian", Time{}));
  std::string control = Templates().Execute("debian-control.tmpl", v);
  EXPECT_NE(control.find("\nArchitecture: \n"), std::string::npos) << control;
  // The description is the file's last line, a single space, so the final three bytes are "\n \n".
  EXPECT_EQ(control.substr(control.size() - 3), "\n \n");
  std::string pkgbuild = Templates().Execute("arch-PKGBUILD.tmpl", ContextValue(NewPackaging(app(), "arch", Time{})));
  EXPECT_NE(pkgbuild.find("\narch=()\n"), std::string::npos) << pkgbuild;
}

}  // namespace
}  // namespace tessaloom::packaging
