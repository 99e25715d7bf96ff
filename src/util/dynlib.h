// Loading a shared library at run time, for libraries that only some runs
// need: a process that never downloads should not pay for loading them.
#pragma once
#include <dlfcn.h>

#include <string>

namespace tessaloom::util {

// dlopen with an error text ("cannot load <soname>: <reason>").
inline void* OpenLibrary(const char* soname, std::string& error) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    error = std::string("cannot load ") + soname + ": " + (why ? why : "unknown error");
  }
  return lib;
}

// Binds fn to the symbol; the first missing symbol is named in error.
template <class F>
bool BindSymbol(void* lib, const char* name, F& fn, std::string& error) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  if (!fn && error.empty()) error = std::string("missing symbol ") + name;
  return fn != nullptr;
}

}  // namespace tessaloom::util
