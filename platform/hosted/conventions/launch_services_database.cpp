/*
 * Turns the list of registered bundle paths into a property list array and back, and loads or
 * replaces the database file that holds it. No list is kept between calls and nothing is merged,
 * so a change to one registration means reading the list, editing it and writing all of it back.
 */
#include "platform/hosted/conventions/launch_services_database.h"

#include "platform/hosted/conventions/paths.h"

namespace platform::hosted::conventions {

std::optional<std::vector<std::string>> registrationsFromValue(const plist::Value& database) {
  const plist::Array* entries = database.asArray();
  if (!entries) return std::nullopt;
  std::vector<std::string> bundlePaths;
  bundlePaths.reserve(entries->size());
  for (const plist::Value& entry : *entries) {
    // One entry of another type rejects the whole array, so a caller never goes on with a partial
    // list.
    if (!entry.isString()) return std::nullopt;
    bundlePaths.push_back(*entry.asString());
  }
  return bundlePaths;
}

plist::Value registrationsValue(const std::vector<std::string>& bundlePaths) {
  return plist::Array(bundlePaths.begin(), bundlePaths.end());
}

Result<std::vector<std::string>> readRegistrations(FileSystem& files) {
  const std::string database = launchServicesRegistrationsPath();
  // Absence is settled before the read, so a failure of the read itself can be passed on as an
  // error.
  if (!files.existsNoFollow(database)) return std::vector<std::string>{};
  auto parsed = plist::readFile(files, database);
  if (!parsed) return parsed.error();
  auto bundlePaths = registrationsFromValue(parsed->value);
  if (!bundlePaths)
    return Error(ErrorCode::InvalidFormat, "read launch services database", database,
                 "The launch services database is not a list of bundle paths.");
  return *bundlePaths;
}

Status writeRegistrations(FileSystem& files, const std::vector<std::string>& bundlePaths) {
  // The folder comes first because the file is written into it; if it cannot be made, the write is
  // not tried.
  QUIL_RETURN_IF_ERROR(files.createDirectories(kLaunchServicesFolder, 0755));
  return plist::writeFile(files, launchServicesRegistrationsPath(), registrationsValue(bundlePaths),
                          plist::Format::Xml);
}

}  // namespace platform::hosted::conventions
