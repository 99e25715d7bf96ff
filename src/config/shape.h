// The shape of the configuration records as data, made from fields.h: which
// keys a record has and what each one holds. The readers consult it while
// parsing, so that they keep only the parts of a document a field will read
// and pass over everything else without building it.
#pragma once
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "config/fields.h"

namespace tessaloom::config {

struct Shape {
  enum class Kind { Text, Bool, List, Record, Table, Items };
  Kind kind;
  struct Field {
    std::string key;   // YAML: as written; JSON: in lower case, as members are matched
    const char* name;  // as fields.h writes it in the form, for messages
    const Shape* shape;
  };
  // Record: each field, in declared order.
  std::vector<Field> fields;
  // Table and Items: the shape of every entry (a record).
  const Shape* entry = nullptr;

  // The shape of the field a key selects in a record, or null.
  const Shape* field(std::string_view key) const {
    for (const Field& f : fields) {
      if (f.key == key) return f.shape;
    }
    return nullptr;
  }
};

// Record keys are kept in lower case for the JSON form, whose keys match
// without regard to letter case.
inline std::string LowerASCII(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

template <class R>
const Shape& RecordShape(Form form);

namespace shape_detail {

inline const Shape* scalar(Shape::Kind kind) {
  static const Shape text{Shape::Kind::Text, {}, nullptr};
  static const Shape boolean{Shape::Kind::Bool, {}, nullptr};
  static const Shape list{Shape::Kind::List, {}, nullptr};
  return kind == Shape::Kind::Text ? &text : kind == Shape::Kind::Bool ? &boolean : &list;
}

template <class R>
const Shape& tableShape(Form form) {
  static const Shape yaml{Shape::Kind::Table, {}, &RecordShape<R>(Form::YAML)};
  static const Shape json{Shape::Kind::Table, {}, &RecordShape<R>(Form::JSON)};
  return form == Form::YAML ? yaml : json;
}

template <class R>
const Shape& itemsShape(Form form) {
  static const Shape yaml{Shape::Kind::Items, {}, &RecordShape<R>(Form::YAML)};
  static const Shape json{Shape::Kind::Items, {}, &RecordShape<R>(Form::JSON)};
  return form == Form::YAML ? yaml : json;
}

struct Collect {
  Form form;
  Shape& out;
  void add(const Key& k, const Shape* s) {
    if (form == Form::YAML) {
      out.fields.push_back({k.yaml, k.yaml, s});
    } else {
      out.fields.push_back({LowerASCII(k.json), k.json, s});
    }
  }
  void Text(const Key& k, std::string&) { add(k, scalar(Shape::Kind::Text)); }
  void Bool(const Key& k, bool&) { add(k, scalar(Shape::Kind::Bool)); }
  void List(const Key& k, std::vector<std::string>&) { add(k, scalar(Shape::Kind::List)); }
  template <class S>
  void Record(const Key& k, S&) {
    add(k, &RecordShape<S>(form));
  }
  template <class S>
  void Table(const Key& k, std::map<std::string, S>&) {
    add(k, &tableShape<S>(form));
  }
  template <class S>
  void Items(const Key& k, std::vector<S>&) {
    add(k, &itemsShape<S>(form));
  }
};

template <class R>
Shape make(Form form) {
  Shape s{Shape::Kind::Record, {}, nullptr};
  R r{};
  Collect c{form, s};
  Fields(c, r);
  return s;
}

}  // namespace shape_detail

// The shape of record R in one form, made once.
template <class R>
const Shape& RecordShape(Form form) {
  static const Shape yaml = shape_detail::make<R>(Form::YAML);
  static const Shape json = shape_detail::make<R>(Form::JSON);
  return form == Form::YAML ? yaml : json;
}

}  // namespace tessaloom::config
