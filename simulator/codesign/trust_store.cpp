/*
 * Installs an anchor by writing its key into the machine's anchors folder. Name and key are both
 * checked before the first write, so a refused anchor leaves the machine's files as they were.
 */
#include "simulator/codesign/trust_store.h"

#include "platform/files.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/signing_anchor.h"
#include "platform/string_format.h"

namespace quilsim {

platform::Status trustAnchor(platform::FileSystem& files, std::string_view anchorName,
                             std::string_view keyBytes) {
  using namespace platform::hosted;
  // Checked first because anchorKeyPath builds a path from the name; this error therefore carries
  // no path.
  if (!isValidAnchorName(anchorName)) {
    return platform::Error(platform::ErrorCode::InvalidArgument, "trustAnchor", "",
                           platform::format("“%@” is not a valid anchor name.", anchorName));
  }
  if (!isValidAnchorKey(keyBytes)) {
    return platform::Error(
        platform::ErrorCode::InvalidArgument, "trustAnchor", anchorKeyPath(anchorName),
        platform::format("The key of anchor “%@” must hold %d to %d bytes.", anchorName,
                         kMinimumAnchorKeySize, kMaximumAnchorKeySize));
  }
  // writeAtomically needs the folder to be there, and a new machine may not have it yet.
  if (auto created = files.createDirectories(conventions::kCodeSigningAnchorsFolder, 0755);
      !created)
    return created;
  return files.writeAtomically(anchorKeyPath(anchorName), keyBytes, 0600);
}

}  // namespace quilsim
