/*
 * Sets up what the removals of one request share. The constructor gives the remover its deadline,
 * the sealed view of the cleaner's bundle and the trust in the copies; keepAllBut adds the copies
 * that stay, and until it is called staying() is null.
 */
#include "cleaner-helper/service/ServedRun.h"

#include "platform/path.h"
#include "platform/string_format.h"

ServedRun::ServedRun(const platform::Services& services, HelperActions& actions,
                     std::string cleanerAppPath, const platform::CodeIdentity& tool,
                     RunDeadline deadline)
    : services_(services),
      actions_(actions),
      cleanerAppPath_(std::move(cleanerAppPath)),
      deadline_(deadline),
      remover_(services),
      trust_(services, [this](std::string_view message) { log().writeLog(message); }),
      trustedFiles_(services.files, trust_) {
  remover_.endProgramsBy(deadline_);
  log().writeLog(platform::format("CleanerHelper: Cleaner AppPath = %@", cleanerAppPath_));
  // Built with or without a seal, because cleanerFiles() dereferences this pointer.
  cleanerFiles_ = std::make_unique<SealedBundleFiles>(services_.files, services_.codeSigning,
                                                      cleanerAppPath_, sealOfCleanerBundle(tool));
  remover_.readCleanerBundleThrough(*cleanerFiles_);
  remover_.trustThrough(trust_, trustedFiles_);
}

std::optional<platform::BundleSeal> ServedRun::sealOfCleanerBundle(
    const platform::CodeIdentity& tool) {
  auto seal =
      services_.codeSigning.sealOfBundle(platform::path::withoutTrailingSlashes(cleanerAppPath_));
  if (!seal) {
    log().writeLog(platform::format("CleanerHelper: Not using the files of [%@]: %@",
                                    cleanerAppPath_, seal.error().localizedDescription()));
    return std::nullopt;
  }
  // Both names must match: a bundle with the tool's identifier but another leaf certificate name
  // is turned down as well.
  if (seal->signer.signingIdentifier != tool.signingIdentifier ||
      seal->signer.leafSubjectCommonName != tool.leafSubjectCommonName) {
    log().writeLog(platform::format(
        "CleanerHelper: Not using the files of [%@]: its seal is signed as “%@”, not as the tool "
        "that sent the request",
        cleanerAppPath_, seal->signer.signingIdentifier));
    return std::nullopt;
  }
  return std::move(*seal);
}

void ServedRun::keepAllBut(const std::vector<StayingCopies::Taken>& taken,
                           const StayingCopies::TrackOf& trackOf) {
  // The run owns this object and the remover is handed a reference to it, so it has to exist
  // first.
  staying_ = std::make_unique<StayingCopies>(services_, taken, trackOf);
  remover_.keepWhatStaysWith(*staying_);
}
