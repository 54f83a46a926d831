#include "cleaner-helper/RemovePath.h"

#include "cleaner-helper/ProtectedPaths.h"

std::string PathRemovalOutcome::description() const {
  if (kind == Kind::Protected) return std::string(kProtectedPathDescription);
  return error ? error->localizedDescription() : std::string();
}

PathRemovalOutcome RemovePath(platform::FileSystem& files, std::string_view path) {
  if (IsProtectedPath(path)) return {PathRemovalOutcome::Kind::Protected, std::nullopt};
  if (!files.exists(path)) return {PathRemovalOutcome::Kind::Missing, std::nullopt};
  platform::Status removed = files.removeItem(path);
  if (removed) return {PathRemovalOutcome::Kind::Removed, std::nullopt};
  return {PathRemovalOutcome::Kind::Failed, removed.error()};
}
