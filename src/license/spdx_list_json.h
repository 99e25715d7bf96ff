// Reading one SPDX list file: a JSON object whose member "licenses" (or
// "exceptions") is an array of objects, from each of which only the
// identifier member is taken. Member names match without regard to letter
// case; a null counts as absent. Everything else is checked for JSON syntax
// and skipped without being built, which keeps loading the lists cheap.
#pragma once
#include <string>
#include <string_view>
#include <unordered_set>

#include "util/result.h"

namespace tessaloom::license {

// Which list a file holds: the array member and the identifier member.
struct listShape {
  std::string_view arrayMember;  // "licenses" or "exceptions"
  std::string_view idMember;     // "licenseId" or "licenseExceptionId"
};
inline constexpr listShape kLicenseShape{"licenses", "licenseId"};
inline constexpr listShape kExceptionShape{"exceptions", "licenseExceptionId"};

struct listScan {
  util::Error ioError;   // reading the file failed ("read <path>: ...")
  util::Error error;     // the JSON reader's problem, if any
  bool hasArray = false; // the array member was present (not null)
};

// Parses json as a list of the given shape, adding every identifier to ids
// (null: only check). An entry without the identifier adds the empty text.
listScan scanSPDXList(std::string_view json, const listShape& shape,
                      std::unordered_set<std::string>* ids);
// The same over an open file, read through a buffer of bufferSize bytes (at
// least 8) that is refilled as the scan goes; path names the file in read
// errors.
listScan scanSPDXListFile(int fd, std::string_view path, const listShape& shape,
                          std::unordered_set<std::string>* ids, size_t bufferSize = 32 * 1024);

}  // namespace tessaloom::license
