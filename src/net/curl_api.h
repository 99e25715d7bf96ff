// libcurl, loaded on first use. Linking it directly would make every run pay
// for loading it and the thirty libraries it pulls in, although most runs
// (validate with a warm cache, init, a local build) never touch the network.
#pragma once
#include <curl/curl.h>

#include <string>

namespace tessaloom::net {

struct CurlAPI {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_pause)(CURL*, int);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd[], unsigned int, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  const char* (*multi_strerror)(CURLMcode);
  CURLMcode (*multi_cleanup)(CURLM*);
};

// The loaded library (initialised once), or nullptr with error set.
const CurlAPI* Curl(std::string& error);

}  // namespace tessaloom::net
