// The console user on whose behalf the add-in manager, running as root,
// writes per-user Office folders: the user paths made from the name and the
// two attribute sets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/result.h"
#include "platform/services.h"

inline constexpr std::string_view kCurrentUserNamePlaceholder = "<currentUserName>";

class OfficeConsoleUser {
 public:
  // Asks for the name once, as an operation starts.
  explicit OfficeConsoleUser(const platform::Services& services);

  // Per-user paths need a person's short name whose folder is in "/Users":
  // no name, an empty one, root's, or one that is no folder name counts as
  // no console user.
  bool isKnown() const { return name_.has_value(); }
  // Only when known.
  const std::string& name() const { return *name_; }

  // `userPathTemplate` with every "<currentUserName>" filled in. None
  // without a console user, saying in the system log what is left alone.
  std::optional<std::string> userPath(std::string_view userPathTemplate) const;

  // The user attributes: the user's, group "staff", octal 755. The item
  // itself only; a link is refused. Only when known.
  platform::Status applyUserAttributes(std::string_view path) const;
  // The folder and its missing parents; every folder made gets the user
  // attributes. Only when known.
  platform::Status createFoldersWithUserAttributes(std::string_view folder) const;

 private:
  const platform::Services& services_;
  std::optional<std::string> name_;
};

// The folder permissions: the folder and its missing parents, octal 755;
// root keeps them.
platform::Status CreateFoldersWithFolderPermissions(platform::FileSystem& files,
                                                    std::string_view folder);
