// Reading JSON text for the decoder of json_decode.cpp: nlohmann-json's event
// (SAX) parser checks the whole text in one pass, and only the members the
// record's fields select are built into a value. Everything else is checked
// and passed over without being stored; a value of the wrong kind is kept as
// an empty value of its kind, which is all the decoder says about it. A key
// given twice in any object is refused. A key of an object read as a record
// that names no field is reported with its line.
#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

#include "config/shape.h"
#include "config/unknown_keys.h"
#include "util/result.h"

namespace tessaloom::config {

struct JSONRead {
  nlohmann::json value;  // the parts of the document the fields read
  size_t built = 0;      // values stored in it: the work done, which tests bound
};

// The text read as a record of the given shape. Errors start with "json: ".
// The keys that name no field go to unknown, when given.
util::Result<JSONRead> ReadJSON(std::string_view text, const Shape& record, UnknownKeys* unknown = nullptr);

}  // namespace tessaloom::config
