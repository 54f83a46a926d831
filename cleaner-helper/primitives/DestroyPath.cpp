/*
 * Destroys one path through the workspace after two checks in order: a protected path is refused
 * even when nothing lies there, and a missing one is never handed on.
 */
#include "cleaner-helper/primitives/DestroyPath.h"

#include "cleaner-helper/primitives/ProtectedPaths.h"

PathRemovalOutcome DestroyPath(platform::FileSystem& files, platform::Workspace& workspace,
                               std::string_view path) {
  if (IsProtectedPath(path)) return {PathRemovalOutcome::Kind::Protected, std::nullopt};
  if (!files.exists(path)) return {PathRemovalOutcome::Kind::Missing, std::nullopt};
  platform::Status destroyed = workspace.destroyFile(path);
  if (destroyed) return {PathRemovalOutcome::Kind::Removed, std::nullopt};
  return {PathRemovalOutcome::Kind::Failed, destroyed.error()};
}
