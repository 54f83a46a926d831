#include "cleaner-helper/remover/SealedBundleFiles.h"

#include "platform/path.h"
#include "platform/string_format.h"

SealedBundleFiles::SealedBundleFiles(platform::FileSystem& files,
                                     platform::CodeSigning& codeSigning, std::string bundlePath,
                                     std::optional<platform::BundleSeal> seal)
    : ForwardingFiles(files),
      codeSigning_(codeSigning),
      bundlePath_(platform::path::withoutTrailingSlashes(bundlePath)),
      seal_(std::move(seal)) {}

bool SealedBundleFiles::isBundle(std::string_view path) const {
  return platform::path::withoutTrailingSlashes(path) == bundlePath_;
}

bool SealedBundleFiles::isBelowBundle(std::string_view path) const {
  return path.size() > bundlePath_.size() + 1 && path.starts_with(bundlePath_) &&
         path[bundlePath_.size()] == '/';
}

platform::Result<std::vector<std::uint8_t>> SealedBundleFiles::readBytes(
    std::string_view path, std::uint64_t maximumSize) {
  if (!isBelowBundle(path)) return files_.readBytes(path, maximumSize);
  if (!seal_) {
    return platform::Error(
        platform::ErrorCode::Refused, "read", std::string(path),
        platform::format("“%@” is not read: its bundle's seal does not hold.", path));
  }
  return codeSigning_.readSealedFile(*seal_, path, maximumSize);
}

platform::Result<std::string> SealedBundleFiles::readText(std::string_view path,
                                                          std::uint64_t maximumSize) {
  if (!isBelowBundle(path)) return files_.readText(path, maximumSize);
  return textOf(readBytes(path, maximumSize), path);
}

platform::Result<std::string> SealedBundleFiles::readRegularFileText(std::string_view path,
                                                                     std::uint64_t maximumSize) {
  if (!isBelowBundle(path)) return files_.readRegularFileText(path, maximumSize);
  return textOf(readBytes(path, maximumSize), path);
}
