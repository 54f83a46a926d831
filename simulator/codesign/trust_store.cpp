/*
 * Turns the text of a signing key into its public key and stores that as a named anchor file of
 * the machine. Name and key are both checked before anything is written, so a refused call changes
 * no files.
 */
#include "simulator/codesign/trust_store.h"

#include "platform/files.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/signing_anchor.h"
#include "platform/string_format.h"
#include "simulator/codesign/signing_key.h"

namespace quilsim {

platform::Status trustAnchor(platform::FileSystem& files, std::string_view anchorName,
                             std::string_view signingKey) {
  using namespace platform::hosted;
  // Checked first because anchorPath builds a file path from the name, for the error below as well
  // as for the write.
  if (!isValidAnchorName(anchorName)) {
    return platform::Error(platform::ErrorCode::InvalidArgument, "trustAnchor", "",
                           platform::format("“%@” is not a valid anchor name.", anchorName));
  }
  auto key = signingKeyOfText(signingKey);
  if (!key) {
    return platform::Error(platform::ErrorCode::InvalidArgument, "trustAnchor",
                           anchorPath(anchorName), key.error().localizedDescription());
  }
  QUIL_ASSIGN_OR_RETURN(publicKey, publicKeyOf(*key));
  if (auto created = files.createDirectories(conventions::kCodeSigningAnchorsFolder, 0755);
      !created)
    return created;
  return files.writeAtomically(anchorPath(anchorName), anchorFileText(publicKey), 0644);
}

}  // namespace quilsim
