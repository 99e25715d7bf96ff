// libcurl, loaded on first use (util/dynlib.h). Linking it directly would
// make every run pay for loading it and the thirty libraries it pulls in,
// although most runs (validate with a warm cache, init, a local build) never
// touch the network.
#pragma once
#include <curl/curl.h>

#include <string>
#include <type_traits>

#include "util/dynlib.h"

namespace tessaloom::net {

// The functions the tool calls, as (member, libcurl symbol).
#define TESSALOOM_CURL_FUNCTIONS(F)                \
  F(global_init, curl_global_init)                 \
  F(easy_init, curl_easy_init)                     \
  F(easy_setopt, curl_easy_setopt)                 \
  F(easy_getinfo, curl_easy_getinfo)               \
  F(easy_strerror, curl_easy_strerror)             \
  F(easy_cleanup, curl_easy_cleanup)               \
  F(easy_pause, curl_easy_pause)                   \
  F(multi_init, curl_multi_init)                   \
  F(multi_add_handle, curl_multi_add_handle)       \
  F(multi_remove_handle, curl_multi_remove_handle) \
  F(multi_perform, curl_multi_perform)             \
  F(multi_poll, curl_multi_poll)                   \
  F(multi_info_read, curl_multi_info_read)         \
  F(multi_strerror, curl_multi_strerror)           \
  F(multi_cleanup, curl_multi_cleanup)

struct CurlAPI {
  TESSALOOM_CURL_FUNCTIONS(TESSALOOM_LIBRARY_FUNCTION)

  // curl_easy_setopt and curl_easy_getinfo are variadic: their prototypes are
  // checked like the others', their third argument cannot be. curl.h wraps
  // direct calls in macros that demand exactly three arguments (its type
  // checks are for C only), which calls through a pointer would escape. These
  // take exactly three, and only the kinds libcurl reads back: a long, a
  // curl_off_t, or a pointer (data or callback).
  template <class T>
  CURLcode setopt(CURL* easy, CURLoption option, T value) const {
    static_assert(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> || std::is_pointer_v<T>,
                  "curl_easy_setopt reads a long, a curl_off_t or a pointer");
    return easy_setopt(easy, option, value);
  }
  template <class T>
  CURLcode getinfo(CURL* easy, CURLINFO info, T* out) const {
    return easy_getinfo(easy, info, out);
  }
};

// The loaded library (initialised once), or nullptr with error set.
const CurlAPI* Curl(std::string& error);

}  // namespace tessaloom::net
