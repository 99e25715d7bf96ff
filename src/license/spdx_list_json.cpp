// A targeted reader for the SPDX list files (see spdx_list_json.h). The whole
// text is checked for JSON syntax, but only the path top-level object ->
// list array -> entry object -> identifier is decoded; every other value is
// skipped without being built.
#include "license/spdx_list_json.h"

#include "license/json_scanner.h"

namespace tessaloom::license {

namespace {

bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

class listReader {
 public:
  listReader(jsonScanner& in, const listShape& shape, std::unordered_set<std::string>* ids)
      : in_(in), shape_(shape), ids_(ids) {}

  listScan scan() {
    in_.ws();
    if (in_.atEnd()) {
      in_.failChar("");
    } else if (in_.peek() == 'n') {
      in_.literal("null");  // a null document holds no list
    } else if (in_.peek() != '{') {
      mistyped("the top-level value", "an object");
    } else {
      topObject();
    }
    if (in_.syntaxError().empty()) {
      in_.ws();
      if (in_.has()) in_.failChar("after top-level value");
    }
    listScan result;
    result.hasArray = hasArray_;
    if (!in_.readError().empty()) {
      result.ioError = in_.readError();
    } else if (!in_.syntaxError().empty()) {
      result.error = in_.syntaxError();
    } else if (!type_.empty()) {
      result.error = type_;
    }
    return result;
  }

 private:
  // A value of the wrong JSON type: noted (a later syntax error still wins)
  // and skipped.
  bool mistyped(const std::string& what, const char* expected) {
    const char* kind = nullptr;
    switch (in_.peek()) {
      case '{': kind = "an object"; break;
      case '[': kind = "an array"; break;
      case '"': kind = "a string"; break;
      case 't': case 'f': kind = "a boolean"; break;
      case 'n': kind = "null"; break;
      default:
        if (in_.peek() == '-' || (in_.peek() >= '0' && in_.peek() <= '9')) kind = "a number";
    }
    if (kind && type_.empty()) type_ = what + " is " + kind + ", not " + expected;
    return in_.skipValue();
  }

  bool topObject() {
    return in_.members([&](const std::string& key) {
      if (!equalFoldASCII(key, shape_.arrayMember)) return in_.skipValue();
      return listArray();
    });
  }

  std::string quotedMember(std::string_view name) const { return "\"" + std::string(name) + "\""; }

  bool listArray() {
    in_.ws();
    if (in_.atEnd()) return in_.failChar("");
    if (in_.peek() == 'n') return in_.literal("null");
    if (in_.peek() != '[') return mistyped(quotedMember(shape_.arrayMember), "an array");
    // A later member of the same name replaces an earlier one.
    hasArray_ = true;
    if (ids_) ids_->clear();
    in_.skip();
    in_.ws();
    if (in_.has() && in_.peek() == ']') {
      in_.skip();
      return true;
    }
    for (;;) {
      if (!entry()) return false;
      in_.ws();
      if (in_.atEnd()) return in_.failChar("");
      if (in_.peek() == ']') {
        in_.skip();
        return true;
      }
      if (in_.peek() != ',') return in_.failChar("after array element");
      in_.skip();
    }
  }

  bool entry() {
    in_.ws();
    if (in_.atEnd()) return in_.failChar("");
    std::string id;  // an entry without the identifier gives the empty text
    if (in_.peek() == 'n') {
      if (!in_.literal("null")) return false;
    } else if (in_.peek() != '{') {
      return mistyped("an entry of " + quotedMember(shape_.arrayMember), "an object");
    } else {
      bool ok = in_.members([&](const std::string& key) {
        if (!equalFoldASCII(key, shape_.idMember)) return in_.skipValue();
        in_.ws();
        if (in_.atEnd()) return in_.failChar("");
        if (in_.peek() == 'n') return in_.literal("null");
        if (in_.peek() != '"') return mistyped(quotedMember(shape_.idMember), "a string");
        id.clear();
        return in_.string(&id);
      });
      if (!ok) return false;
    }
    if (ids_) ids_->insert(std::move(id));
    return true;
  }

  jsonScanner& in_;
  const listShape& shape_;
  std::unordered_set<std::string>* ids_;
  bool hasArray_ = false;
  std::string type_;
};

}  // namespace

listScan scanSPDXList(std::string_view json, const listShape& shape,
                      std::unordered_set<std::string>* ids) {
  jsonScanner in(json);
  return listReader(in, shape, ids).scan();
}

listScan scanSPDXListFile(int fd, std::string_view path, const listShape& shape,
                          std::unordered_set<std::string>* ids, size_t bufferSize) {
  jsonScanner in(fd, path, bufferSize);
  return listReader(in, shape, ids).scan();
}

}  // namespace tessaloom::license
