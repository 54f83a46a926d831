/*
 * Copies chosen entries of one dictionary-valued preference from one domain to another. Both
 * domains are opened and the entries merged in memory; the single write comes at the end, so the
 * refusals before it leave both files unchanged. The source is only read.
 */
#include <algorithm>
#include <array>

#include "Installers/Common/src/InstallerUtils.h"
#include "Installers/Common/src/UserDefaultsDomain.h"
#include "platform/plist.h"
#include "platform/system_log.h"

namespace {

namespace plist = platform::plist;
using installer::UserDefaultsDomain;

constexpr std::array<std::string_view, 2> kMigratableDomains = {"com.korvath.Perusa",
                                                                 "com.korvath.Quillar.Pro"};

// The whole name has to match, including case; a longer name that begins with a listed one is
// refused.
bool isMigratable(std::string_view domain) {
  return std::find(kMigratableDomains.begin(), kMigratableDomains.end(), domain) !=
         kMigratableDomains.end();
}

}  // namespace

bool MigrateUserPrefs(const platform::Services& services, std::string_view sourceDomain,
                      std::string_view destinationDomain, std::string_view prefKey,
                      const std::vector<std::string>& subKeys) {
  if (!isMigratable(sourceDomain) || !isMigratable(destinationDomain)) {
    services.systemLog.write("Invalid bundle IDs provided for pref migration");
    return false;
  }

  platform::Result<UserDefaultsDomain> source = UserDefaultsDomain::open(services, sourceDomain);
  // A source that cannot be opened and one without the key both give null here, and end in the
  // same warning.
  const plist::Value* sourceValue = source ? source->valueForKey(prefKey) : nullptr;
  if (!sourceValue || !sourceValue->isDictionary()) {
    services.systemLog.write(
        "WARNING: Cannot do user pref migation operation. Source preferences do not exist");
    return false;
  }
  // This refers into `source`, which therefore has to stay alive and unchanged until the merge is
  // done.
  const plist::Dictionary& sourcePrefs = *sourceValue->asDictionary();

  platform::Result<UserDefaultsDomain> destination =
      UserDefaultsDomain::open(services, destinationDomain);
  if (!destination) {
    // Rewriting a file we cannot read would lose what it holds.
    services.systemLog.writeFormat("Cannot open user preferences %@, error : %@", destinationDomain,
                                   destination.error().localizedDescription());
    return false;
  }
  // Starts from what the destination holds under the key; a value there that is no dictionary is
  // not merged but replaced.
  plist::Dictionary merged;
  if (const plist::Value* existing = destination->valueForKey(prefKey);
      existing && existing->isDictionary())
    merged = *existing->asDictionary();

  // With sub-keys A and B, a source of A=1, B=2 and a destination of A=5, the result is A=5, B=2.
  // Sub-keys the source lacks are passed over.
  for (const std::string& subKey : subKeys)
    if (const auto value = sourcePrefs.find(subKey); value != sourcePrefs.end())
      merged.emplace(subKey, value->second);  // never replaces the destination's value

  // Replaces the whole value of the key, which is why the merge had to begin with the
  // destination's own entries.
  destination->setValue(prefKey, plist::Value(std::move(merged)));
  if (platform::Status saved = destination->synchronize(); !saved) {
    services.systemLog.writeFormat("Unable to save user preferences %@, error : %@",
                                   destinationDomain, saved.error().localizedDescription());
    return true;
  }
  services.systemLog.writeFormat(" Copied user preferences from %@  to %@", sourceDomain,
                                 destinationDomain);
  return true;
}
