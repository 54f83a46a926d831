// What every step of an editor copy's removal works on. The run's part is
// set once, before its removals: how the cleaner tool's bundle and the
// copies are read, what stays, when the maker's programs must have ended.
// The copy's part is taken afresh by each removal and still describes the
// last copy removed afterwards, as the later questions about other copies
// compare with it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cleaner-helper/remover/BoundedChildren.h"
#include "cleaner-helper/remover/CopyTrust.h"
#include "cleaner-helper/remover/MakersProgram.h"
#include "cleaner-helper/remover/RemovalTarget.h"
#include "cleaner-helper/remover/SealedBundleFiles.h"
#include "cleaner-helper/remover/StayingCopies.h"
#include "cleaner-helper/remover/UninstallLog.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/services.h"
#include "protocol/EditorInstallation.h"

// The copy one removal is about, as its first step takes it.
struct CopyBeingRemoved {
  // Its application and the folder that holds it.
  RemovalTarget target;
  // Of its bundle as root read it; none without one.
  std::optional<std::string> bundleIdentifier;
  // "11" for major version 11, else its "TrackName" when that is a plain
  // name; none otherwise. Package patterns, preference keys, file-list
  // entries, the product folder and the Office add-ins' blanks take it.
  std::optional<std::string> track;
  // A copy that stays and keeps what the track shares; none when none does.
  std::optional<std::string> trackKeptBy;
  cleaner::EditorBundleKind kind;
  // The cleaner tool's bundle, whose file lists name the copy's items.
  std::string cleanerPath;

  // The track when it is known and not empty.
  std::optional<std::string> knownTrack() const;
  bool isOfTrack(std::string_view name) const { return track == name; }
};

class RemovalContext {
 public:
  explicit RemovalContext(const platform::Services& services)
      : services_(services),
        log_(services, cleanerBundle_),
        preferenceEdits_(services.processes, cleaner::kChildrenAtOnce) {}
  RemovalContext(const RemovalContext&) = delete;
  RemovalContext& operator=(const RemovalContext&) = delete;

  // --- The run's

  // From now on the cleaner tool's bundle is read through `files`, its seal:
  // a bundle whose seal does not hold counts as missing.
  void readCleanerBundleThrough(SealedBundleFiles& files) { cleanerFiles_ = &files; }
  // The maker's programs the removal runs end at `deadline` at the latest.
  void endProgramsBy(RunDeadline deadline) { runDeadline_ = deadline; }
  // From now on the copy being removed is read through `files`, the new
  // owner is one that `trust` lets own the shared components, and the
  // hand-over reads and installs through `files` (TrustedFiles.h).
  void trustThrough(CopyTrust& trust, platform::FileSystem& files);
  // From now on what a track's copies share stays while `staying` holds one
  // of its track.
  void keepWhatStaysWith(const StayingCopies& staying) { staying_ = &staying; }

  // The machine.
  const platform::Services& services() const { return services_; }
  // The services through which the copy being removed is read and the
  // shared components are handed over.
  const platform::Services& trustedServices() const { return trusted_ ? *trusted_ : services_; }
  platform::FileSystem& cleanerFiles() const;
  // None until the run trusts copies.
  CopyTrust* trust() const { return trust_; }
  // None until the run knows them.
  const StayingCopies* staying() const { return staying_; }
  RunDeadline runDeadline() const { return runDeadline_; }
  // Children that edit a person's preferences, not waited for.
  cleaner::BoundedChildren& preferenceEdits() { return preferenceEdits_; }

  // --- The copy's

  // Keeps the parent folder in step; the path already held changes nothing.
  void setAppPath(const std::string& path);
  // The cleaner tool's bundle at `cleanerPath`, none when nothing is there:
  // the source of the status words, the file lists and the deployment
  // library.
  void setUninstallerAppBundle(const std::string& cleanerPath);
  const std::optional<platform::Bundle>& uninstallerAppBundle() const { return cleanerBundle_; }
  // A copy that stays of the track of the copy being removed; none when none
  // does.
  std::optional<std::string> stayingCopyOfTheTrack() const;

  // Its uninstall log, in the cleaner tool's words.
  UninstallLog& log() { return log_; }
  const UninstallLog& log() const { return log_; }

  CopyBeingRemoved copy;

 private:
  const platform::Services& services_;
  std::optional<platform::Bundle> cleanerBundle_;
  UninstallLog log_;
  SealedBundleFiles* cleanerFiles_ = nullptr;
  CopyTrust* trust_ = nullptr;
  std::unique_ptr<platform::Services> trusted_;
  const StayingCopies* staying_ = nullptr;
  RunDeadline runDeadline_;
  cleaner::BoundedChildren preferenceEdits_;
};
