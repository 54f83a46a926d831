// The removal of one viewer copy, which the helper makes itself: the copy's
// receipts, every user's preference key and support folder of its track,
// the application, the Chrome extension when nothing else needs it, the
// viewer's file list and the updater. What the track's copies share stays
// while another copy of the track stays, the updater while a copy it
// serves does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cleaner-helper/remover/BoundedChildren.h"
#include "cleaner-helper/service/ProductRemover.h"
#include "cleaner-helper/service/ServedRun.h"

class PerusaRemoval final : public ProductRemover {
 public:
  // At most `preferenceEditsAtOnce` of the users' preference edits run at
  // once (BoundedChildren.h).
  PerusaRemoval(ServedRun& run, std::size_t preferenceEditsAtOnce)
      : run_(run), preferenceEdits_(run.services().processes, preferenceEditsAtOnce) {}

  std::string_view bundleIdentifier() const override;
  // None when the copy has no plain one.
  std::optional<std::string> trackOf(const std::string& appPath) override;
  // removePerusaApp
  void remove(const std::string& appPath) override;

 private:
  // "/" for the start-up volume, else "/Volumes/<name>" of `path`.
  std::string obtainVolume(const std::string& path) const;
  // Forgets the receipts on the start-up volume that match `pattern`.
  void forgetPkgId(const std::string& pattern);
  // Every entry of the file list; "<TrackName>" becomes `track` ("11.0" for
  // "11"). Without a track the entries that need one are skipped.
  void listToDelete(const std::string& listPath, const std::optional<std::string>& track);
  // Deletes the key named `track` from the preference file, as its owner;
  // the deletion has ended once waitForPreferenceEdits() returns.
  void deleteApplicationPreferencesHiveFromPlist(const std::string& plistPath,
                                                 const std::string& track);
  void waitForPreferenceEdits();

  ServedRun& run_;
  cleaner::BoundedChildren preferenceEdits_;
};
