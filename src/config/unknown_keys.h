// Keys of a configuration that name no field. The readers report each one
// as they meet it; the loader hands the warning lines to the command, which
// prints them. Only the first few are kept, so a file of a million unknown
// keys costs no more memory than one of twenty.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/shape.h"

namespace tessaloom::config {

class UnknownKeys {
 public:
  // Warnings told per file; one more line says that there are more.
  static constexpr size_t kShown = 20;

  // Keys of a document in form (the JSON form matches keys in any letter case).
  explicit UnknownKeys(Form form) : form_(form) {}

  // A key as written, the line it is on, and the shape of the record its
  // mapping is read as: the suggestion is one of that record's keys.
  void add(std::string_view key, uint32_t line, const Shape& record);

  // The warning lines, without line feeds: the first kShown keys by line
  // (keys on one line in the order reported), then one line if there were
  // more. No control character or stray byte of a key reaches them.
  std::vector<std::string> lines() const;

 private:
  struct Found {
    uint32_t line;
    std::string key;
    const Shape* record;
  };
  std::string suggestion(const Found& f) const;

  Form form_;
  std::vector<Found> first_;  // by line, at most kShown
  size_t count_ = 0;
};

}  // namespace tessaloom::config
