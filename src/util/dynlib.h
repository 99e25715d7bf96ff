// The functions of a shared library that only some runs need (libcurl,
// libcrypto). With TESSALOOM_LOAD_AT_RUNTIME (the default) the library is
// opened with dlopen on first use and its functions are looked up by name,
// so a process that never downloads does not pay for loading it. Without it
// the program is linked with the library and the same code takes the
// functions' addresses directly (the sanitizer build does this).
//
// Either way each function pointer has exactly the type of the library's own
// declaration in its header: a table is declared from a list of
// (member, symbol) pairs,
//
//   #define MY_FUNCTIONS(F) F(init, lib_init) F(free, lib_free)
//   struct MyAPI { MY_FUNCTIONS(TESSALOOM_LIBRARY_FUNCTION) };
//
// and filled with TESSALOOM_BIND_FUNCTION, which does not compile when a
// member's type differs from the declaration's.
#pragma once
#include <string>

#ifndef TESSALOOM_LOAD_AT_RUNTIME
#define TESSALOOM_LOAD_AT_RUNTIME 1
#endif

#if TESSALOOM_LOAD_AT_RUNTIME
#include <dlfcn.h>
#endif

namespace tessaloom::util {

// One library, opened for the life of the process (it is never closed).
class Library {
 public:
  explicit Library([[maybe_unused]] const char* soname) {
#if TESSALOOM_LOAD_AT_RUNTIME
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = dlerror();
      error_ = std::string("cannot load ") + soname + ": " + (why ? why : "unknown error");
    }
#endif
  }

  // The first failure: "cannot load <soname>: <reason>" or
  // "missing symbol <name>"; empty when every function bound so far is there.
  const std::string& error() const { return error_; }

  // Sets fn to the function called name: looked up in the opened library, or
  // linked, the address given (at run time linked is only a typed null).
  // fn and linked must have the same type.
  template <class F>
  void Bind(F& fn, const char* name, [[maybe_unused]] F linked) {
#if TESSALOOM_LOAD_AT_RUNTIME
    if (!handle_) return;  // error_ already says why
    fn = reinterpret_cast<F>(dlsym(handle_, name));
    if (!fn && error_.empty()) error_ = std::string("missing symbol ") + name;
#else
    (void)name;
    fn = linked;
#endif
  }

 private:
#if TESSALOOM_LOAD_AT_RUNTIME
  void* handle_ = nullptr;
#endif
  std::string error_;
};

}  // namespace tessaloom::util

// A member of a function table: a pointer of the type of symbol's declaration.
// `&::symbol` is not followed by "(", so a function-like macro of the same
// name (curl.h wraps curl_easy_setopt in one) is not expanded: the type is
// the real function's.
#define TESSALOOM_LIBRARY_FUNCTION(member, symbol) decltype(&::symbol) member;

// Binds table.member to symbol in lib. At run time only the declaration's
// type is used (decltype does not evaluate, so the program holds no reference
// to the symbol and links without the library); linked, its address.
#if TESSALOOM_LOAD_AT_RUNTIME
#define TESSALOOM_BIND_FUNCTION(lib, table, member, symbol) \
  (lib).Bind((table).member, #symbol, decltype(&::symbol){})
#else
#define TESSALOOM_BIND_FUNCTION(lib, table, member, symbol) (lib).Bind((table).member, #symbol, &::symbol)
#endif
