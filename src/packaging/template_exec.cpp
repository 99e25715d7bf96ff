// The template executor and the TemplateSet collection: walks the parsed
// tree over the data, writing into a text; field lookups that the data cannot
// answer are execution errors naming the template and line.
#include "packaging/template_ast.h"

namespace tessaloom::packaging {

namespace {

// One Executor runs one template. It holds only a view of the name and a reference to the function
// table, so it must not outlive the Execute call that makes it.
class Executor {
 public:
  Executor(std::string_view name, const FuncTable& funcs) : name_(name), funcs_(funcs) {}

  void run(const std::vector<Node>& nodes, const Value& dot, std::string& out) {
    for (const Node& n : nodes) {
      // line_ follows the node being run, so an error reports the line of the innermost failing
      // node. Each following node sets line_ afresh after a nested body returns.
      line_ = n.line;
      switch (n.kind) {
        case Node::kText: out += n.text; break;
        case Node::kPrint: print(eval(n.expr, dot), n.expr, out); break;
        case Node::kIf:
          if (truth(eval(n.expr, dot))) run(n.body, dot, out);
          break;
        case Node::kRange: {
          Value v = eval(n.expr, dot);
          // A list of records runs the body once per record with that record as the dot, which is
          // how the "items" function's output is iterated. A list of texts runs it once per text.
          // Any other value fails.
          if (const Records* rows = v.records()) {
            for (const Record& row : *rows) run(n.body, Value(row), out);
            break;
          }
          const List* list = v.list();
          if (!list) fail(n.expr, "range can't iterate over a non-list value");
          for (const auto& item : *list) run(n.body, Value(item), out);
          break;
        }
      }
    }
  }

 private:
  // The message repeats the template name twice and renders the failing expression with
  // exprString, e.g. "template: spec:12: executing \"spec\" at <.Package.Name>: ...".
  [[noreturn]] void fail(const Expr& e, const std::string& msg) const {
    throw TemplateError("template: " + std::string(name_) + ":" + std::to_string(line_) +
                        ": executing \"" + std::string(name_) + "\" at <" + exprString(e) +
                        ">: " + msg);
  }

  Value eval(const Expr& e, const Value& dot) {
    switch (e.kind) {
      case Expr::kDot: return dot;
      case Expr::kLiteral: return Value(e.text);
      case Expr::kField: {
        Value v = dot;
        // Each name in the path descends one record level from the current dot. For example,
        // ".Package.Name" looks up "Package", then "Name" inside it. A missing name or a
        // non-record value on the way is an error.
        for (const auto& name : e.path) {
          const Record* r = v.record();
          if (!r) fail(e, "can't evaluate field " + name + " in a non-record value");
          auto it = r->find(name);
          if (it == r->end()) fail(e, "can't evaluate field " + name);
          // The value is copied out before it is assigned to v, because it->second lives inside a
          // record that v may be the only owner of. Assigning straight from it could free the
          // source during the assignment.
          Value next = it->second;
          v = std::move(next);
        }
        return v;
      }
      case Expr::kCall: {
        std::vector<Value> args;
        for (const auto& a : e.args) args.push_back(eval(a, dot));
        // The parser has already rejected unknown names and wrong argument counts, so the lookup
        // cannot miss and the functions may index their arguments directly.
        const Func& f = funcs_.find(e.text)->second;
        try {
          return f.call(args);
        } catch (const std::exception& ex) {
          fail(e, "error calling " + e.text + ": " + ex.what());
        }
      }
    }
    return Value();
  }

  // Truth is emptiness for texts, lists and record collections, and the value itself for booleans.
  // The variant has only five alternatives, so when the first four fail the value is a record and
  // record() is not null.
  static bool truth(const Value& v) {
    if (auto b = v.boolean()) return *b;
    if (auto s = v.text()) return !s->empty();
    if (auto l = v.list()) return !l->empty();
    if (auto rows = v.records()) return !rows->empty();
    return !v.record()->empty();
  }

  void print(const Value& v, const Expr& e, std::string& out) {
    if (auto s = v.text()) {
      out += *s;
    } else if (auto b = v.boolean()) {
      out += *b ? "true" : "false";
    } else if (auto l = v.list()) {
      out += "[";
      // A list prints bracketed and space-separated, e.g. ["a", "b"] gives "[a b]". Records and
      // lists of records cannot be printed at all.
      for (size_t i = 0; i < l->size(); ++i) out += (i ? " " : "") + (*l)[i];
      out += "]";
    } else if (v.records()) {
      fail(e, "can't print a list of records");
    } else {
      fail(e, "can't print a record");
    }
  }

  std::string_view name_;
  const FuncTable& funcs_;
  int line_ = 1;
};

}  // namespace

TemplateSet::TemplateSet(std::string name, FuncTable funcs) : name_(std::move(name)), funcs_(std::move(funcs)) {}
TemplateSet::~TemplateSet() = default;
TemplateSet::TemplateSet(TemplateSet&&) noexcept = default;
TemplateSet& TemplateSet::operator=(TemplateSet&&) noexcept = default;

// In C++17 the right side of the assignment is evaluated first, so a parse error throws before any
// entry is created and leaves an older template of that name in place.
void TemplateSet::Parse(const std::string& name, std::string_view text) {
  templates_[name] = std::make_shared<const std::vector<Node>>(parseTemplate(name, text, funcs_));
}

bool TemplateSet::Has(std::string_view name) const { return templates_.find(name) != templates_.end(); }

std::string TemplateSet::Execute(std::string_view name, const Value& data) const {
  auto it = templates_.find(name);
  if (it == templates_.end()) {
    throw TemplateError("template: no template \"" + std::string(name) + "\" associated with template \"" + name_ + "\"");
  }
  std::string out;
  // Execution writes into a local string and returns it only when the run succeeds, so a failure
  // yields no partial output.
  Executor(name, funcs_).run(*it->second, data, out);
  return out;
}

}  // namespace tessaloom::packaging
