#include "cleaner-helper/RemovePath.h"

PathRemovalOutcome RemovePath(platform::FileSystem& files, std::string_view path) {
  if (!files.exists(path)) return {PathRemovalOutcome::Kind::Missing, std::nullopt};
  platform::Status removed = files.removeItem(path);
  if (removed) return {PathRemovalOutcome::Kind::Removed, std::nullopt};
  return {PathRemovalOutcome::Kind::Failed, removed.error()};
}
