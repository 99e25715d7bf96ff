// The extraction's ledger (see ledger.h).
#include "archive/ledger.h"

#include <functional>

#include "util/printable.h"

namespace tessaloom::archive {
namespace {

// Rough cost of one remembered item beyond its text: the node, the hash
// bucket and the allocator's header.
constexpr size_t kItemCost = 64;

size_t hashOf(std::string_view rel) { return std::hash<std::string_view>()(rel); }

}  // namespace

bool SymlinkStaysInside(std::string_view rel, std::string_view target) {
  if (target.empty() || target[0] == '/') return false;
  // Levels below the root: the link's directory, then the target's walk.
  long depth = 0;
  for (char c : rel) depth += c == '/';
  bool named = false;
  while (!target.empty()) {
    const size_t slash = target.find('/');
    const std::string_view e = target.substr(0, slash);
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      if (named || --depth < 0) return false;
    } else {
      named = true;
      ++depth;
    }
  }
  return true;
}

util::Error Ledger::checkPath(const std::string& rel, std::string_view name) const {
  if (links_.empty()) return std::nullopt;
  for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
    auto it = links_.find(rel.substr(0, slash));
    if (it != links_.end()) {
      return "tar: " + util::Printable(name) + " goes through the symbolic link " + util::Printable(it->second);
    }
  }
  return std::nullopt;
}

util::Error Ledger::checkSymlink(const std::string& rel, std::string_view name, std::string_view target) const {
  // A NUL would end the target early for the system, after another text
  // than the one judged here.
  if (target.find('\0') != std::string_view::npos || !SymlinkStaysInside(rel, target)) {
    return "tar: link " + util::Printable(name) + " -> " + util::Printable(target) + " leads outside the archive";
  }
  return std::nullopt;
}

util::Error Ledger::checkHardLink(std::string_view name, std::string_view target, const std::string* targetRel) const {
  if (targetRel && files_.count(hashOf(*targetRel)) && !links_.count(*targetRel)) return std::nullopt;
  return "tar: hard link " + util::Printable(name) + " -> " + util::Printable(target) +
         " names no earlier file of the archive";
}

util::Error Ledger::spend(size_t bytes) {
  bytes_ += bytes;
  if (bytes_ > maxBytes_) return "tar: too many entries to keep track of";
  return std::nullopt;
}

util::Error Ledger::file(const std::string& rel) {
  links_.erase(rel);  // a file takes the place of a link of that name
  if (files_.insert(hashOf(rel)).second) return spend(kItemCost);
  return std::nullopt;
}

util::Error Ledger::symlink(const std::string& rel, std::string_view name) {
  files_.erase(hashOf(rel));
  auto [it, added] = links_.insert_or_assign(rel, std::string(name));
  if (added) return spend(rel.size() + name.size() + kItemCost);
  return std::nullopt;
}

util::Error Ledger::dir(const std::string& rel, const struct timespec& mtime) {
  dirs_.push_back({rel, mtime});
  return spend(rel.size() + kItemCost);
}

}  // namespace tessaloom::archive
