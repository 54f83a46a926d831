// Libraries loaded at run time (dlopen, dlsym, dlclose), and only once their
// code signature satisfies the caller's requirement: what the library runs,
// it runs with the caller's rights.
#pragma once

#include <memory>
#include <string_view>

#include "platform/code_signing.h"
#include "platform/result.h"

namespace platform {

// An open library; destroying the handle closes it (dlclose), after which
// nothing looked up in it may be used.
class DynamicLibrary {
 public:
  virtual ~DynamicLibrary() = default;

  // dlsym: the address of the symbol the library exports as `name`.
  virtual Result<void*> symbolAddress(std::string_view name) = 0;

  // The exported function `name`, typed as the caller declares it, e.g.
  // `library.function<int(int*)>("entry")`.
  template <typename Signature>
  Result<Signature*> function(std::string_view name) {
    Result<void*> address = symbolAddress(name);
    if (!address) return address.error();
    return reinterpret_cast<Signature*>(*address);
  }
};

class DynamicLibraries {
 public:
  virtual ~DynamicLibraries() = default;

  // Opens the library at `path` with lazy binding (RTLD_LAZY). Refused,
  // with ErrorCode::Refused, unless the path names a regular file with one
  // link (never a symbolic link) whose signature satisfies `requirement`;
  // the bytes that were judged are the bytes loaded, whatever happens to the
  // file meanwhile. A file that is no loadable library is InvalidFormat.
  virtual Result<std::unique_ptr<DynamicLibrary>> openSatisfying(
      std::string_view path, const CodeRequirement& requirement) = 0;
};

}  // namespace platform
