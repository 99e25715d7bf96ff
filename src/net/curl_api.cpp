// Binds libcurl the first time a download starts (see curl_api.h).
#include "net/curl_api.h"

namespace tessaloom::net {
namespace {

struct Loaded {
  CurlAPI api{};
  std::string error;
};

// Binds each listed symbol into api; global_init runs only when the library reported no binding
// error.
Loaded load() {
  Loaded l;
  util::Library lib("libcurl.so.4");
#define TESSALOOM_BIND_CURL(member, symbol) TESSALOOM_BIND_FUNCTION(lib, l.api, member, symbol);
  TESSALOOM_CURL_FUNCTIONS(TESSALOOM_BIND_CURL)
#undef TESSALOOM_BIND_CURL
  l.error = lib.error();
  if (!l.error.empty()) return l;
  if (l.api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) l.error = "cannot initialise libcurl";
  return l;
}

}  // namespace

const CurlAPI* Curl(std::string& error) {
  // Loaded once, at the first call; a failure is kept and returned to every later caller, never
  // retried.
  static const Loaded loaded = load();
  if (!loaded.error.empty()) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace tessaloom::net
