// Reading one SPDX list file: a JSON object whose member "licenses" (or
// "exceptions") is an array of objects, from each of which only the
// identifier member is taken. Member names match without regard to letter
// case; a null counts as absent; when the list member is given twice, the
// last one wins. Everything else is checked for JSON syntax by nlohmann-json's
// event parser and skipped without being built, which keeps loading the lists
// cheap.
#pragma once
#include <string>
#include <string_view>
#include <unordered_set>

#include "util/result.h"

namespace tessaloom::license {

// Which list a file holds: the array member and the identifier member.
struct ListShape {
  std::string_view arrayMember;  // "licenses" or "exceptions"
  std::string_view idMember;     // "licenseId" or "licenseExceptionId"
};
inline constexpr ListShape kLicenseShape{"licenses", "licenseId"};
inline constexpr ListShape kExceptionShape{"exceptions", "licenseExceptionId"};

struct ListScan {
  util::Error ioError;   // reading the file failed ("open <path>: ...", "read <path>: ...")
  util::Error error;     // the JSON syntax or type problem, if any
  bool hasArray = false; // the array member was present (not null)
};

// Parses json as a list of the given shape, adding every identifier to ids
// (null: only check). An entry without the identifier adds the empty text.
// A syntax error anywhere outranks a wrong JSON type met earlier.
ListScan scanSPDXList(std::string_view json, const ListShape& shape,
                      std::unordered_set<std::string>* ids);
// The same over the file at path, read through a small buffer.
ListScan scanSPDXListFile(const std::string& path, const ListShape& shape,
                          std::unordered_set<std::string>* ids);

}  // namespace tessaloom::license
