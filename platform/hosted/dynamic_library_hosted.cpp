// A library is judged and loaded from one sealed in-memory copy
// (sealed_code.h); the loader maps that copy through the name of its
// descriptor.
//
// The loader takes a name it has loaded before for the same library, so no
// two loaded copies may share a descriptor number: each copy stays open
// while its library is loaded, and for good when closing did not unload it.
#include <dlfcn.h>

#include "platform/dynamic_library.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/sealed_code.h"
#include "platform/linux/item_handle.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

constexpr CodeUse kLibraryUse{"open library", "library", "loaded", kMaximumLibrarySize};

std::string loaderNameOf(const UniqueFd& copy) { return linuxos::descriptorPath(copy.get()); }

class HostedDynamicLibrary final : public DynamicLibrary {
 public:
  HostedDynamicLibrary(void* handle, UniqueFd copy, std::string path)
      : handle_(handle), copy_(std::move(copy)), path_(std::move(path)) {}
  ~HostedDynamicLibrary() override {
    ::dlclose(handle_);
    const std::string name = loaderNameOf(copy_);
    if (void* stillLoaded = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
      ::dlclose(stillLoaded);
      (void)copy_.release();
    }
  }
  HostedDynamicLibrary(const HostedDynamicLibrary&) = delete;
  HostedDynamicLibrary& operator=(const HostedDynamicLibrary&) = delete;

  Result<void*> symbolAddress(std::string_view name) override {
    const std::string symbol(name);
    if (void* address = ::dlsym(handle_, symbol.c_str())) return address;
    return Error(ErrorCode::NotFound, "look up symbol", path_,
                 format("The library “%@” exports no symbol “%@”.", path_, symbol));
  }

 private:
  void* handle_;
  UniqueFd copy_;
  std::string path_;
};

class HostedDynamicLibraries final : public DynamicLibraries {
 public:
  explicit HostedDynamicLibraries(const MachineRoot& root) : root_(root) {}

  Result<std::unique_ptr<DynamicLibrary>> openSatisfying(
      std::string_view path, const CodeRequirement& requirement) override {
    QUIL_ASSIGN_OR_RETURN(copy, sealedCopySatisfying(root_, path, requirement, kLibraryUse));

    void* handle = ::dlopen(loaderNameOf(copy).c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
      const char* reason = ::dlerror();
      return Error(ErrorCode::InvalidFormat, std::string(kLibraryUse.operation), std::string(path),
                   format("The library “%@” couldn’t be loaded. (%@)", path,
                          reason ? reason : "unknown reason"));
    }
    return std::unique_ptr<DynamicLibrary>(
        std::make_unique<HostedDynamicLibrary>(handle, std::move(copy), std::string(path)));
  }

 private:
  const MachineRoot& root_;
};

}  // namespace

std::unique_ptr<DynamicLibraries> makeHostedDynamicLibraries(const MachineRoot& root) {
  return std::make_unique<HostedDynamicLibraries>(root);
}

}  // namespace platform::hosted
