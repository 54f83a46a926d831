// What serving one request holds from its first removal to the end of the
// run: the cleaner tool's bundle as its seal vouches for it, what root
// trusts of the copies, the copies that stay, the product remover, and the
// time its removals have.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cleaner-helper/remover/CopyTrust.h"
#include "cleaner-helper/remover/MakersProgram.h"
#include "cleaner-helper/remover/SealedBundleFiles.h"
#include "cleaner-helper/remover/StayingCopies.h"
#include "cleaner-helper/remover/TFRemoverTool.h"
#include "cleaner-helper/remover/TrustedFiles.h"
#include "cleaner-helper/service/HelperActions.h"
#include "platform/code_signing.h"
#include "platform/files.h"
#include "platform/services.h"

class ServedRun {
 public:
  // `tool` is who sent the request, whose seal the bundle at
  // `cleanerAppPath` must carry for its files to be read.
  ServedRun(const platform::Services& services, HelperActions& actions, std::string cleanerAppPath,
            const platform::CodeIdentity& tool, RunDeadline deadline);
  ServedRun(const ServedRun&) = delete;
  ServedRun& operator=(const ServedRun&) = delete;

  // The copies the request takes are removed; every other copy of the
  // products stays, with the track that `trackOf` gives it.
  void keepAllBut(const std::vector<StayingCopies::Taken>& taken,
                  const StayingCopies::TrackOf& trackOf);

  const platform::Services& services() const { return services_; }
  HelperActions& actions() { return actions_; }
  HelperLog& log() { return actions_.log(); }
  const std::string& cleanerAppPath() const { return cleanerAppPath_; }
  // kServedRunTimeLimit after the request window: the removals end by then.
  // None for a plan, which runs no window.
  RunDeadline deadline() const { return deadline_; }
  TFRemoverTool& remover() { return remover_; }
  CopyTrust& trust() { return trust_; }
  // None before the run knows them.
  const StayingCopies* staying() const { return staying_.get(); }
  // Where copies are read: as root judged them.
  platform::FileSystem& copyFiles() { return trustedFiles_; }
  // Where the cleaner tool's bundle is read: as its seal names it.
  platform::FileSystem& cleanerFiles() { return *cleanerFiles_; }

 private:
  // The cleaner bundle's seal, when `tool` signed it; else none, logged.
  std::optional<platform::BundleSeal> sealOfCleanerBundle(const platform::CodeIdentity& tool);

  const platform::Services& services_;
  HelperActions& actions_;
  const std::string cleanerAppPath_;
  const RunDeadline deadline_;
  TFRemoverTool remover_;
  std::unique_ptr<SealedBundleFiles> cleanerFiles_;
  CopyTrust trust_;
  TrustedFiles trustedFiles_;
  std::unique_ptr<StayingCopies> staying_;
};
