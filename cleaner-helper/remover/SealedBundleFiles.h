// The files service as the remover reads the cleaner tool's bundle through
// it: below the bundle a read answers only what the bundle's seal names, as
// it names it, and without a seal nothing at all; everything else passes on.
#pragma once

#include <optional>
#include <string>

#include "cleaner-helper/remover/ForwardingFiles.h"
#include "platform/code_signing.h"

class SealedBundleFiles final : public ForwardingFiles {
 public:
  // `seal`, when given, is the bundle's at `bundlePath`.
  SealedBundleFiles(platform::FileSystem& files, platform::CodeSigning& codeSigning,
                    std::string bundlePath, std::optional<platform::BundleSeal> seal);

  bool isSealed() const { return seal_.has_value(); }
  bool isBundle(std::string_view path) const;

  platform::Result<std::vector<std::uint8_t>> readBytes(std::string_view path,
                                                        std::uint64_t maximumSize) override;
  platform::Result<std::string> readText(std::string_view path, std::uint64_t maximumSize) override;
  platform::Result<std::string> readRegularFileText(std::string_view path,
                                                    std::uint64_t maximumSize) override;

 private:
  bool isBelowBundle(std::string_view path) const;

  platform::CodeSigning& codeSigning_;
  std::string bundlePath_;
  std::optional<platform::BundleSeal> seal_;
};
