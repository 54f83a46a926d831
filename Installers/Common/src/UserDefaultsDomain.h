// One preference domain of the user running the process, kept as the
// defaults system keeps it: "~/Library/Preferences/<domain>.plist".
#pragma once

#include <string>
#include <string_view>

#include "platform/plist.h"
#include "platform/result.h"
#include "platform/services.h"

namespace installer {

class UserDefaultsDomain {
 public:
  // A missing file is an empty domain; a file that does not read as a
  // dictionary, or a user without a home, cannot be opened.
  static platform::Result<UserDefaultsDomain> open(const platform::Services& services,
                                                   std::string_view domain);

  const platform::plist::Value* valueForKey(std::string_view key) const;
  void setValue(std::string_view key, platform::plist::Value value);

  // Writes the domain back atomically in its file's format (binary for a
  // new file, as on a Mac). A replaced file keeps its mode and owner.
  platform::Status synchronize() const;

 private:
  UserDefaultsDomain(const platform::Services& services, std::string file,
                     platform::plist::Dictionary values, platform::plist::Format format)
      : services_(&services), file_(std::move(file)), values_(std::move(values)), format_(format) {}

  const platform::Services* services_;
  std::string file_;
  platform::plist::Dictionary values_;
  platform::plist::Format format_;
};

}  // namespace installer
