#include "cleaner-helper/primitives/RemovePath.h"

#include "cleaner-helper/primitives/ProtectedPaths.h"

std::string PathRemovalOutcome::description() const {
  if (kind == Kind::Protected) return std::string(kProtectedPathDescription);
  return error ? error->localizedDescription() : std::string();
}

PathRemovalOutcome RemovePath(platform::FileSystem& files, std::string_view path) {
  if (IsProtectedPath(path)) return {PathRemovalOutcome::Kind::Protected, std::nullopt};
  if (!files.exists(path)) {
    // Where not even a link lies, the removal is asked for all the same: it
    // fails, and a plan of the run names the place as missing.
    if (!files.existsNoFollow(path) && files.removeItem(path))
      return {PathRemovalOutcome::Kind::Removed, std::nullopt};
    return {PathRemovalOutcome::Kind::Missing, std::nullopt};
  }
  platform::Status removed = files.removeItem(path);
  if (removed) return {PathRemovalOutcome::Kind::Removed, std::nullopt};
  return {PathRemovalOutcome::Kind::Failed, removed.error()};
}
