// A library is judged and loaded from one sealed in-memory copy: the file
// itself stays writable by whoever owns it, and the loader's private mapping
// of a file still shows writes to pages it has not copied yet. The copy is
// sealed against every change before its signature is checked, and the
// loader maps that copy through its name "/proc/self/fd/<n>".
//
// The loader takes a name it has loaded before for the same library, so no
// two loaded copies may share a descriptor number: each copy stays open
// while its library is loaded, and for good when closing did not unload it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dynamic_library.h"
#include "platform/hosted/code_identity.h"
#include "platform/hosted/descriptor_io.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

constexpr std::string_view kOperation = "open library";
constexpr unsigned kAllSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

Error refused(std::string_view path, std::string description) {
  return Error(ErrorCode::Refused, std::string(kOperation), std::string(path),
               std::move(description));
}

Error notASingleFile(std::string_view path) {
  return refused(path, format("The library “%@” is not loaded because it is not a regular file "
                              "with a single link.",
                              path));
}

// A sealed copy of the open file `source`.
Result<UniqueFd> sealedCopy(int source, std::string_view path) {
  UniqueFd copy(::memfd_create("quil-library", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy.valid()) return systemError(errno, kOperation, path);
  if (const int failure = copyAll(source, copy.get()))
    return systemError(failure, kOperation, path);
  if (::fcntl(copy.get(), F_ADD_SEALS, kAllSeals) != 0) return systemError(errno, kOperation, path);
  return copy;
}

std::string loaderNameOf(const UniqueFd& copy) {
  return "/proc/self/fd/" + std::to_string(copy.get());
}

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
    // O_NONBLOCK: a FIFO planted at the path must not hang the caller.
    auto file = root_.open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, kOperation);
    if (!file) return file.error().systemCode() == ELOOP ? notASingleFile(path) : file.error();
    struct stat status;
    if (::fstat(file->get(), &status) != 0) return systemError(errno, kOperation, path);
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) return notASingleFile(path);

    QUIL_ASSIGN_OR_RETURN(copy, sealedCopy(file->get(), path));
    QUIL_ASSIGN_OR_RETURN(identity, codeIdentityOfDescriptor(root_, copy.get(), std::string(path)));
    if (!requirement.isSatisfiedBy(identity)) {
      return refused(path, format("The library “%@” is not loaded because it %@, and it must "
                                  "satisfy “%@”.",
                                  path, describeSignature(identity), requirement.text()));
    }

    void* handle = ::dlopen(loaderNameOf(copy).c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
      const char* reason = ::dlerror();
      return Error(ErrorCode::InvalidFormat, std::string(kOperation), std::string(path),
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
