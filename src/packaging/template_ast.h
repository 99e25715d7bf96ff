// The parsed form of a template, shared by the parser and the executor.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "packaging/template.h"

namespace tessaloom::packaging {

struct Expr {
  enum Kind { kField, kDot, kLiteral, kCall };
  Kind kind = kDot;
  std::vector<std::string> path;  // kField: the names after each point
  std::string text;               // kLiteral: the text; kCall: the function name
  std::vector<Expr> args;         // kCall
};

struct Node {
  enum Kind { kText, kPrint, kIf, kRange };
  Kind kind = kText;
  std::string text;  // kText
  Expr expr;         // kPrint, kIf, kRange
  std::vector<Node> body;
  int line = 1;
};

// Parses one template; throws TemplateError "template: <name>:<line>: ...".
std::vector<Node> parseTemplate(std::string_view name, std::string_view text,
                                const FuncTable& funcs);

// How an expression reads in messages (".Package.Name", "join .X \" \"").
std::string exprString(const Expr& e);

}  // namespace tessaloom::packaging
