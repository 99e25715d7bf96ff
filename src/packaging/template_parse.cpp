// The template lexer and parser: splits the text into text runs and
// "{{ ... }}" actions, applies the left trim marker and builds the block
// tree. Anything outside the known constructs is a parse error.
#include <cctype>

#include "packaging/template_ast.h"

namespace tessaloom::packaging {

namespace {

struct Token {
  enum Kind { kIdent, kField, kDot, kString, kOpen, kClose };
  Kind kind;
  std::string text;  // identifier, field path ("A.B") or string value
};

// The parser keeps a stack of open block bodies in which the root is never popped, plus a parallel
// stack of the lines where each block opened, so that an unclosed block can be reported at its
// start.
class Parser {
 public:
  Parser(std::string_view name, std::string_view text, const FuncTable& funcs)
      : name_(name), src_(text), funcs_(funcs) {}

  std::vector<Node> run() {
    std::vector<Node> root;
    std::vector<std::vector<Node>*> open{&root};
    std::vector<int> openLines;
    size_t pos = 0;
    while (pos < src_.size()) {
      size_t at = src_.find("{{", pos);
      std::string_view text = src_.substr(pos, at == std::string_view::npos ? at : at - pos);
      // A text node records the line where its text starts. Only afterwards does countLines move
      // line_ past the newlines in the text.
      if (!text.empty()) open.back()->push_back(Node{Node::kText, std::string(text), {}, {}, line_});
      countLines(text);
      if (at == std::string_view::npos) break;
      pos = at + 2;
      // The marker counts only as "{{-" followed by white space. Anything else after "-" reaches
      // lexAction and fails there as an unexpected character.
      if (src_.compare(pos, 1, "-") == 0 && pos + 1 < src_.size() && isSpace(src_[pos + 1])) {
        // Trimming touches only the last node of the innermost open body. Text just before a
        // block's first action is therefore trimmed inside that block, not in its parent.
        trimBefore(*open.back());
        pos += 1;
      }
      // The action's starting line is saved before lexing, because lexAction moves line_ past any
      // newlines inside the action.
      int actionLine = line_;
      std::vector<Token> toks = lexAction(pos);
      if (toks.empty()) fail("missing value for command");
      if (toks[0].kind == Token::kIdent && toks[0].text == "end") {
        if (toks.size() != 1) fail("unexpected words after end");
        if (open.size() == 1) fail("unexpected {{end}}");
        open.pop_back();
        openLines.pop_back();
        continue;
      }
      if (toks[0].kind == Token::kIdent && (toks[0].text == "if" || toks[0].text == "range")) {
        Node block{toks[0].text == "if" ? Node::kIf : Node::kRange, {}, {}, {}, actionLine};
        size_t i = 1;
        block.expr = expression(toks, i, Position::kCommand);
        if (i != toks.size()) fail("unexpected " + describe(toks[i]) + " in " + toks[0].text);
        open.back()->push_back(std::move(block));
        // The pointer to the new body stays valid because, while this block is open, nodes go only
        // into its body and the parent vector does not grow until the matching end pops it.
        open.push_back(&open.back()->back().body);
        openLines.push_back(actionLine);
        continue;
      }
      if (toks[0].kind == Token::kIdent && (toks[0].text == "else" || toks[0].text == "with" ||
                                           toks[0].text == "define" || toks[0].text == "template" ||
                                           toks[0].text == "block")) {
        // These keywords get a clear message of their own. Without this check they would reach
        // expression() and be reported as undefined functions.
        fail("unsupported action: " + toks[0].text);
      }
      size_t i = 0;
      // A plain action must be exactly one command. For example, "{{.A .B}}" fails with
      // "unexpected field .B in operand".
      Node print{Node::kPrint, {}, expression(toks, i, Position::kCommand), {}, actionLine};
      if (i != toks.size()) fail("unexpected " + describe(toks[i]) + " in operand");
      open.back()->push_back(std::move(print));
    }
    if (open.size() > 1) {
      // The error points at the line where the innermost unclosed block was opened, not at the end
      // of the text.
      line_ = openLines.back();
      fail("unexpected EOF: block opened here has no {{end}}");
    }
    return root;
  }

 private:
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  [[noreturn]] void fail(const std::string& msg) const {
    throw TemplateError("template: " + std::string(name_) + ":" + std::to_string(line_) + ": " + msg);
  }

  void countLines(std::string_view s) {
    for (char c : s) line_ += c == '\n';
  }

  // The trim marker removes the white space at the end of the text just before.
  static void trimBefore(std::vector<Node>& nodes) {
    if (nodes.empty() || nodes.back().kind != Node::kText) return;
    std::string& t = nodes.back().text;
    while (!t.empty() && isSpace(t.back())) t.pop_back();
    if (t.empty()) nodes.pop_back();
  }

  // Names a token in error messages. A field is shown with its leading point again, e.g. "field
  // .Package.Name".
  static std::string describe(const Token& t) {
    switch (t.kind) {
      case Token::kIdent: return "identifier " + t.text;
      case Token::kField: return "field ." + t.text;
      case Token::kDot: return "\".\"";
      case Token::kString: return "string";
      case Token::kOpen: return "\"(\"";
      case Token::kClose: return "\")\"";
    }
    return "token";
  }

  // Tokens of one action; pos moves past its closing braces.
  std::vector<Token> lexAction(size_t& pos) {
    std::vector<Token> toks;
    for (;;) {
      if (pos >= src_.size()) fail("unclosed action");
      char c = src_[pos];
      if (isSpace(c)) {
        line_ += c == '\n';
        ++pos;
      } else if (src_.compare(pos, 2, "}}") == 0) {
        pos += 2;
        return toks;
      } else if (c == '(' || c == ')') {
        toks.push_back({c == '(' ? Token::kOpen : Token::kClose, {}});
        ++pos;
      } else if (c == '"') {
        toks.push_back({Token::kString, lexString(pos)});
      } else if (c == '.') {
        ++pos;
        if (pos < src_.size() && isIdentStart(src_[pos])) {
          std::string path = lexIdent(pos);
          // A trailing point is not folded into the path. For example, ".A." lexes as field "A"
          // followed by a separate dot token.
          while (pos + 1 < src_.size() && src_[pos] == '.' && isIdentStart(src_[pos + 1])) {
            ++pos;
            path += "." + lexIdent(pos);
          }
          toks.push_back({Token::kField, path});
        } else {
          toks.push_back({Token::kDot, {}});
        }
      } else if (isIdentStart(c)) {
        toks.push_back({Token::kIdent, lexIdent(pos)});
      } else {
        fail(std::string("unexpected \"") + c + "\" in action");
      }
    }
  }

  static bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

  std::string lexIdent(size_t& pos) {
    size_t start = pos;
    while (pos < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos])) || src_[pos] == '_')) ++pos;
    return std::string(src_.substr(start, pos - start));
  }

  std::string lexString(size_t& pos) {
    std::string out;
    for (++pos; pos < src_.size(); ++pos) {
      char c = src_[pos];
      if (c == '"') {
        ++pos;
        return out;
      }
      if (c == '\n') break;
      if (c == '\\') {
        if (++pos >= src_.size()) break;
        switch (src_[pos]) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          default: fail(std::string("unknown escape \\") + src_[pos] + " in string");
        }
      } else {
        out += c;
      }
    }
    fail("unterminated quoted string");
  }

  // A command (a function call with its arguments) when allowed, else one operand.
  // A command (a whole action or parenthesised call) takes the arguments
  // that follow a function name; an argument position takes none.
  enum class Position { kCommand, kArgument };

  // A function name in argument position takes no arguments, so functions with arguments must be
  // parenthesised there. For example, "json join .L" fails with "wrong number of args for join:
  // want 2 got 0", while "json (join .L \" \")" parses. A command stops at ")" so that the
  // enclosing parenthesis can close it.
  Expr expression(const std::vector<Token>& toks, size_t& i, Position position) {
    if (i >= toks.size()) fail("missing value for command");
    const Token& t = toks[i];
    if (t.kind == Token::kIdent) {
      auto f = funcs_.find(t.text);
      if (f == funcs_.end()) fail("function \"" + t.text + "\" not defined");
      Expr call{Expr::kCall, {}, t.text, {}};
      ++i;
      if (position == Position::kCommand) {
        while (i < toks.size() && toks[i].kind != Token::kClose) call.args.push_back(expression(toks, i, Position::kArgument));
      }
      // Checking arity here lets the executor and the functions index their arguments without
      // bounds checks.
      if (call.args.size() != f->second.arity) {
        fail("wrong number of args for " + t.text + ": want " + std::to_string(f->second.arity) +
             " got " + std::to_string(call.args.size()));
      }
      return call;
    }
    ++i;
    switch (t.kind) {
      case Token::kField: {
        Expr e{Expr::kField, {}, {}, {}};
        size_t start = 0;
        // The stored path is split at its points. For example, "Package.Name" becomes ["Package",
        // "Name"].
        for (size_t dot; (dot = t.text.find('.', start)) != std::string::npos; start = dot + 1) {
          e.path.push_back(t.text.substr(start, dot - start));
        }
        e.path.push_back(t.text.substr(start));
        return e;
      }
      case Token::kDot: return Expr{Expr::kDot, {}, {}, {}};
      case Token::kString: return Expr{Expr::kLiteral, {}, t.text, {}};
      case Token::kOpen: {
        Expr inner = expression(toks, i, Position::kCommand);
        // The inner command must be followed by ")". An empty "()" instead fails earlier, at the
        // close token, as an unexpected ")".
        if (i >= toks.size() || toks[i].kind != Token::kClose) fail("unclosed left paren");
        ++i;
        return inner;
      }
      default: fail("unexpected " + describe(t));
    }
  }

  std::string_view name_;
  std::string_view src_;
  const FuncTable& funcs_;
  int line_ = 1;
};

}  // namespace

std::vector<Node> parseTemplate(std::string_view name, std::string_view text, const FuncTable& funcs) {
  return Parser(name, text, funcs).run();
}

std::string exprString(const Expr& e) {
  switch (e.kind) {
    case Expr::kDot: return ".";
    case Expr::kLiteral: return "\"" + e.text + "\"";
    case Expr::kField: {
      std::string s;
      for (const auto& p : e.path) s += "." + p;
      return s;
    }
    case Expr::kCall: {
      std::string s = e.text;
      // A nested call is parenthesised so that the message reads as template source. For example,
      // "json (join .L \" \")" is rendered with its parentheses.
      for (const auto& a : e.args) s += " " + (a.kind == Expr::kCall ? "(" + exprString(a) + ")" : exprString(a));
      return s;
    }
  }
  return "";
}

}  // namespace tessaloom::packaging
