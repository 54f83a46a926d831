/*
 * Judges a file in two stages, its attributes from files and then its signature from codeSigning,
 * and turns the first failure into a message. PermissionDenied at either stage gives none rather
 * than a reason.
 */
#include "platform/recording/code_refusal.h"

#include "platform/string_format.h"

namespace platform::recording {

std::optional<std::string> RefusalOf(RecordingFileSystem& files, CodeSigning& codeSigning,
                                     std::string_view path, const CodeRequirement& requirement) {
  const auto item = files.attributes(path);
  if (!item) {
    if (item.error().code() == ErrorCode::PermissionDenied) return std::nullopt;
    return item.error().localizedDescription();
  }
  // Tested before the signature, so a file with a second hard link is refused whoever signed it.
  if (item->type != files::FileType::Regular || item->linkCount != 1)
    return format("“%@” is not a regular file with a single link.", path);
  const auto identity = codeSigning.identityOfFile(path);
  if (!identity) {
    if (identity.error().code() == ErrorCode::PermissionDenied) return std::nullopt;
    return identity.error().localizedDescription();
  }
  if (requirement.isSatisfiedBy(*identity)) return std::nullopt;
  return format("“%@” %@, and it must satisfy “%@”.", path, describeSignature(*identity),
                requirement.text());
}

}  // namespace platform::recording
