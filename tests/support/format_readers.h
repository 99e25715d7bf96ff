// Small readers of the packaging file formats, strict about everything the
// encoders never write: the tests and the encoders fuzzer read a generated
// file back with them and compare each field with the configured value.
// Header-only, without GoogleTest, so the fuzz harnesses can use it.
#pragma once
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaloom::testing {

using Words = std::vector<std::string>;

// The commands of a shell script in the quoting the encoders write, each
// as its words the way bash would hand them to a program: blanks separate
// words, a line break or ";" ends a command; '...' is literal; "..." takes a
// backslash before $ ` " \ and a line break, and ${name} from vars; an
// unquoted backslash takes the next character; "(" ")" and the words "{"
// "}" are tokens of their own. Anything else bash would expand or treat specially outside quotes (a lone
// $, `, globs, ~, #, !, |, &, < >, other braces) is refused: nullopt.
inline std::optional<std::vector<Words>> ShellCommands(std::string_view s,
                                                       const std::map<std::string, std::string>& vars = {}) {
  static constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@%+=:,./_-";
  std::vector<Words> commands(1);
  std::string word;
  bool inWord = false;
  const auto endWord = [&] {
    if (inWord) commands.back().push_back(word);
    word.clear();
    inWord = false;
  };
  const auto endCommand = [&] {
    endWord();
    if (!commands.back().empty()) commands.emplace_back();
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ' ' || c == '\t') {
      endWord();
    } else if (c == '\n' || c == ';') {
      endCommand();
    } else if (c == '(' || c == ')') {
      endWord();
      commands.back().push_back(std::string(1, c));
    } else if (c == '{' || c == '}') {
      const bool alone = !inWord && (i + 1 == s.size() || std::string_view(" \t\n;").find(s[i + 1]) != std::string_view::npos);
      if (!alone) return std::nullopt;
      commands.back().push_back(std::string(1, c));
    } else if (c == '\'') {
      size_t end = s.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      word.append(s.substr(i + 1, end - i - 1));
      inWord = true;
      i = end;
    } else if (c == '"') {
      inWord = true;
      for (++i;; ++i) {
        if (i >= s.size()) return std::nullopt;
        const char d = s[i];
        if (d == '"') break;
        if (d == '`') return std::nullopt;
        if (d == '\\' && i + 1 < s.size() && std::string_view("$`\"\\\n").find(s[i + 1]) != std::string_view::npos) {
          if (s[++i] != '\n') word += s[i];
        } else if (d == '$') {
          if (i + 1 >= s.size() || s[i + 1] != '{') return std::nullopt;
          size_t close = s.find('}', i);
          if (close == std::string_view::npos) return std::nullopt;
          auto var = vars.find(std::string(s.substr(i + 2, close - i - 2)));
          if (var == vars.end()) return std::nullopt;
          word += var->second;
          i = close;
        } else {
          word += d;
        }
      }
    } else if (c == '\\') {
      if (++i >= s.size()) return std::nullopt;
      if (s[i] != '\n') {
        word += s[i];
        inWord = true;
      }
    } else if (kPlain.find(c) != std::string_view::npos) {
      word += c;
      inWord = true;
    } else {
      return std::nullopt;
    }
  }
  endCommand();
  commands.pop_back();
  return commands;
}

// One field of a Debian control paragraph: the text after "Name:" with the
// blanks around it removed, then each continuation line without its first
// blank.
struct ControlField {
  std::string name;
  std::vector<std::string> lines;
};
using ControlParagraph = std::vector<ControlField>;

// The paragraphs of a deb822 file. A line of blanks ends a paragraph, as the
// Debian policy lets parsers read it; a line starting with # is a comment.
// A line that is neither a field, a continuation nor either of those, and a
// continuation line with no field before it, make the file unreadable.
inline std::optional<std::vector<ControlParagraph>> ControlParagraphs(std::string_view s) {
  std::vector<ControlParagraph> out;
  bool open = false;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) nl = s.size();
    std::string_view line = s.substr(start, nl - start);
    start = nl + 1;
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      open = false;
    } else if (line[0] == '#') {
      continue;
    } else if (line[0] == ' ' || line[0] == '\t') {
      if (!open) return std::nullopt;
      out.back().back().lines.emplace_back(line.substr(1));
    } else {
      size_t colon = line.find(':');
      if (colon == std::string_view::npos || colon == 0) return std::nullopt;
      std::string_view name = line.substr(0, colon);
      if (name.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
      std::string_view value = line.substr(colon + 1);
      size_t b = value.find_first_not_of(" \t");
      value = b == std::string_view::npos ? std::string_view() : value.substr(b);
      value = value.substr(0, value.find_last_not_of(" \t") + 1);
      if (!open) out.emplace_back();
      open = true;
      out.back().push_back({std::string(name), {std::string(value)}});
    }
  }
  return out;
}

// The lines of an extended description: "." stands for an empty line.
inline std::string ExtendedDescription(const std::vector<std::string>& continuation) {
  std::string out;
  for (size_t i = 0; i < continuation.size(); ++i) {
    if (i) out += '\n';
    if (continuation[i] != ".") out += continuation[i];
  }
  return out;
}

// The "Key=Value" entries of a desktop entry file in order (values as
// written, blanks around "=" removed); group headers and comments skipped.
// A line that is none of these makes the file unreadable.
inline std::optional<std::vector<std::pair<std::string, std::string>>> DesktopEntries(std::string_view s) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) nl = s.size();
    std::string_view line = s.substr(start, nl - start);
    start = nl + 1;
    if (line.empty() || line[0] == '#' || line[0] == '[') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    std::string_view key = line.substr(0, line.find_last_not_of(" \t", eq - 1) + 1);
    std::string_view value = line.substr(eq + 1);
    value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
    value = value.substr(0, value.find_last_not_of(" \t") + 1);
    out.emplace_back(std::string(key), std::string(value));
  }
  return out;
}

// The items of a desktop entry value: a string is one item, a list splits
// at each ";" without a backslash (the one after the last item ends it).
// Escapes \s \n \t \r \\ (and \; in a list) are undone; any other is refused.
inline std::optional<Words> DesktopValues(std::string_view raw, bool list) {
  Words items(1);
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == ';' && list) {
      items.emplace_back();
      continue;
    }
    if (c == '\\') {
      if (++i == raw.size()) return std::nullopt;
      switch (raw[i]) {
        case 's': c = ' '; break;
        case 'n': c = '\n'; break;
        case 't': c = '\t'; break;
        case 'r': c = '\r'; break;
        case '\\': c = '\\'; break;
        case ';':
          if (!list) return std::nullopt;
          c = ';';
          break;
        default: return std::nullopt;
      }
    }
    items.back() += c;
  }
  if (list) items.pop_back();  // after the final ";"
  return items;
}

// The arguments of a desktop entry's Exec value (its string escapes already
// undone): blanks separate arguments, "..." quotes one with \ before " ` $ \,
// %% is a percent sign. Field codes and reserved characters outside quotes
// are refused.
inline std::optional<Words> DesktopExecArgs(std::string_view exec) {
  static constexpr std::string_view kReserved = "\t\n\"'\\><~|&;$*?#()`";
  Words args;
  std::string arg;
  bool inArg = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (c == '%') {
      if (i + 1 == exec.size() || exec[i + 1] != '%') return std::nullopt;
      ++i;
      arg += '%';
      inArg = true;
    } else if (c == ' ') {
      if (inArg) args.push_back(arg);
      arg.clear();
      inArg = false;
    } else if (c == '"') {
      if (inArg) return std::nullopt;  // quotes enclose a whole argument
      inArg = true;
      for (++i;; ++i) {
        if (i >= exec.size()) return std::nullopt;
        char d = exec[i];
        if (d == '"') break;
        if (d == '\\') {
          if (++i >= exec.size() || std::string_view("\"`$\\").find(exec[i]) == std::string_view::npos) {
            return std::nullopt;
          }
          d = exec[i];
        } else if (d == '`' || d == '$') {
          return std::nullopt;
        } else if (d == '%') {
          if (i + 1 == exec.size() || exec[i + 1] != '%') return std::nullopt;
          ++i;
        }
        arg += d;
      }
      if (i + 1 < exec.size() && exec[i + 1] != ' ') return std::nullopt;
    } else if (kReserved.find(c) != std::string_view::npos) {
      return std::nullopt;
    } else {
      arg += c;
      inArg = true;
    }
  }
  if (inArg) args.push_back(arg);
  return args;
}

// The text rpm keeps from the body of a spec section (%description), under a
// stricter rule than rpm's own: %% reads as %, any other % would expand a
// macro, and a line whose first mark after blanks is % or # (a section, a
// conditional, an include, a comment) is refused even when rpm would let it
// pass. The line breaks stay.
inline std::optional<std::string> RpmSectionText(std::string_view body) {
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '%') {
      if (i + 1 == body.size() || body[i + 1] != '%') return std::nullopt;
      ++i;
    }
    if (lineStart && (c == '%' || c == '#')) return std::nullopt;
    if (c == '\n') {
      lineStart = true;
    } else if (std::string_view(" \t\v\f\r").find(c) == std::string_view::npos) {
      lineStart = false;
    }
    out += c;
  }
  return out;
}

// The description written by rpmBodyText, from the text rpm keeps: the
// zero-width space (U+200B) that starts a line after its blanks is taken
// away when a %, a # or another such space follows it.
inline std::string WithoutRpmMarks(std::string_view kept) {
  static constexpr std::string_view kMark = "\u200b";
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < kept.size(); ++i) {
    const char c = kept[i];
    if (lineStart && std::string_view(" \t\v\f\r").find(c) == std::string_view::npos) {
      lineStart = false;
      std::string_view rest = kept.substr(i);
      if (rest.starts_with(kMark) && rest.size() > kMark.size() &&
          (rest[kMark.size()] == '%' || rest[kMark.size()] == '#' || rest.substr(kMark.size()).starts_with(kMark))) {
        i += kMark.size() - 1;
        continue;
      }
    }
    if (c == '\n') lineStart = true;
    out += c;
  }
  return out;
}

}  // namespace tessaloom::testing
