// A bundle's seal as it lies on disk: "Contents/_CodeSignature/CodeResources"
// holds an XML property list, {"files": {"Contents/...": <SHA-256>}}, of
// every file under Contents/ but itself, and ends in a signature block, as a
// signed program does, whose code is the property list.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_signing.h"
#include "platform/files.h"
#include "platform/hosted/digest.h"
#include "platform/hosted/machine_root.h"
#include "platform/result.h"

namespace platform::hosted {

// A seal names a few hundred files at most.
inline constexpr std::uint64_t kMaximumSealSize = 1024 * 1024;

// The property list of a seal of these files.
Result<std::string> encodeSealManifest(const std::map<std::string, Sha256Digest>& digests);

Result<BundleSeal> verifyBundleSeal(const MachineRoot& root, FileSystem& files,
                                    std::string_view bundlePath);

// The most a file of a sealed bundle may hold to be judged in memory, as a
// program or a library may.
inline constexpr std::uint64_t kMaximumOpenedSealedFileSize = 64 * 1024 * 1024;

// The same judgment of what the opened bundle holds, its manifest
// included, each file bounded by its size before it is read: nothing is
// read by path, so a bundle swapped in at its path meanwhile changes
// nothing.
Result<BundleSeal> verifyOpenedBundleSeal(const MachineRoot& root, files::OpenedFolder& bundle);

Result<std::vector<std::uint8_t>> readSealedFile(const MachineRoot& root, const BundleSeal& seal,
                                                 std::string_view path, std::uint64_t maximumSize);

}  // namespace platform::hosted
