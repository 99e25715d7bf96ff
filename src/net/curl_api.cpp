// Loads libcurl with dlopen the first time a download starts (see curl_api.h).
#include "net/curl_api.h"

#include "util/dynlib.h"

namespace tessaloom::net {
namespace {

struct Loaded {
  CurlAPI api{};
  std::string error;
  bool ok = false;
};

template <class F>
void bind(void* lib, const char* name, F& fn, std::string& error) {
  util::BindSymbol(lib, name, fn, error);
}

Loaded load() {
  Loaded l;
  void* lib = util::OpenLibrary("libcurl.so.4", l.error);
  if (!lib) return l;
  CurlAPI& a = l.api;
  bind(lib, "curl_global_init", a.global_init, l.error);
  bind(lib, "curl_easy_init", a.easy_init, l.error);
  bind(lib, "curl_easy_setopt", a.easy_setopt, l.error);
  bind(lib, "curl_easy_getinfo", a.easy_getinfo, l.error);
  bind(lib, "curl_easy_strerror", a.easy_strerror, l.error);
  bind(lib, "curl_easy_cleanup", a.easy_cleanup, l.error);
  bind(lib, "curl_easy_pause", a.easy_pause, l.error);
  bind(lib, "curl_multi_init", a.multi_init, l.error);
  bind(lib, "curl_multi_add_handle", a.multi_add_handle, l.error);
  bind(lib, "curl_multi_remove_handle", a.multi_remove_handle, l.error);
  bind(lib, "curl_multi_perform", a.multi_perform, l.error);
  bind(lib, "curl_multi_poll", a.multi_poll, l.error);
  bind(lib, "curl_multi_info_read", a.multi_info_read, l.error);
  bind(lib, "curl_multi_strerror", a.multi_strerror, l.error);
  bind(lib, "curl_multi_cleanup", a.multi_cleanup, l.error);
  if (!l.error.empty()) return l;
  if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    l.error = "cannot initialise libcurl";
    return l;
  }
  l.ok = true;
  return l;  // the library stays loaded for the life of the process
}

}  // namespace

const CurlAPI* Curl(std::string& error) {
  static const Loaded loaded = load();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace tessaloom::net
