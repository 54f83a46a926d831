/*
 * Loads a preference file into a dictionary in memory, answers and changes values there, and
 * writes the whole dictionary back on request. A caller goes through open(), then setValue(), then
 * synchronize(); a change that is not followed by synchronize() never reaches the disk. The file
 * is not read again before it is written, so what counts is its content at the time of open().
 */
#include "Installers/Common/src/UserDefaultsDomain.h"

#include <optional>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/users.h"

namespace installer {
namespace {

namespace plist = platform::plist;

// HOME first, as the defaults system does; the user database otherwise.
std::optional<std::string> homeFolder(const platform::Services& services) {
  const auto environment = services.processes.environment();
  // An empty HOME counts as unset; otherwise the preference path would begin at the root folder.
  if (const auto home = environment.find("HOME"); home != environment.end() && !home->second.empty())
    return home->second;
  if (const auto user = services.users.userWithId(services.processes.currentUserId()))
    return user->home;
  return std::nullopt;
}

}  // namespace

platform::Result<UserDefaultsDomain> UserDefaultsDomain::open(const platform::Services& services,
                                                              std::string_view domain) {
  const std::optional<std::string> home = homeFolder(services);
  if (!home)
    return platform::Error(platform::ErrorCode::NotFound, "open user defaults",
                           std::string(domain), "The current user has no home folder.");
  std::string file = *home + "/Library/Preferences/" + std::string(domain) + ".plist";
  // The link itself is looked at, not its target: a link that points nowhere goes on to readFile()
  // and is not taken for an empty domain.
  if (!services.files.existsNoFollow(file))
    return UserDefaultsDomain(services, std::move(file), {}, plist::Format::Binary);

  platform::Result<plist::Parsed> parsed = plist::readFile(services.files, file);
  if (!parsed) return parsed.error();
  if (!parsed->value.isDictionary())
    return platform::Error(platform::ErrorCode::InvalidFormat, "open user defaults", file,
                           "The preference file does not hold a dictionary.");
  return UserDefaultsDomain(services, std::move(file), std::move(*parsed->value.asDictionary()),
                            parsed->format);
}

// The result points at the stored value and is no copy, so it must not be used after the domain is
// gone.
const plist::Value* UserDefaultsDomain::valueForKey(std::string_view key) const {
  const auto found = values_.find(std::string(key));
  return found == values_.end() ? nullptr : &found->second;
}

void UserDefaultsDomain::setValue(std::string_view key, plist::Value value) {
  values_[std::string(key)] = std::move(value);
}

platform::Status UserDefaultsDomain::synchronize() const {
  const platform::Services& services = *services_;
  // Serialized before the disk is touched, so values that cannot be serialized leave folder and
  // file unchanged.
  platform::Result<std::string> bytes = plist::serialize(plist::Value(values_), format_);
  if (!bytes) return bytes.error();

  // Read before the write, because the atomic write puts a new file in the old one's place and the
  // old mode and owner could not be asked for afterwards.
  const auto previous = services.files.attributes(file_);
  const bool replacesFile = previous && previous->type == platform::files::FileType::Regular;
  if (!replacesFile)
    if (platform::Status made =
            services.files.createDirectories(platform::path::deletingLastComponent(file_), 0700);
        !made)
      return made;
  // A file with mode 0644 stays 0644; a new one gets 0600, readable and writable by its owner
  // alone.
  if (platform::Status written = services.files.writeAtomically(
          file_, *bytes, replacesFile ? previous->permissions : 0600);
      !written)
    return written;
  // Root writing a person's preferences must not leave them a file they
  // cannot change.
  if (replacesFile && services.processes.currentUserId() == 0 &&
      (previous->ownerId != 0 || previous->groupId != 0))
    return services.files.setOwnerIds(file_, previous->ownerId, previous->groupId);
  return platform::Status::success();
}

}  // namespace installer
