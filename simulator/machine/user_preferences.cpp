// A person's preference domains, as their applications would have written them.
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

using platform::ErrorCode;
namespace plist = platform::plist;

}  // namespace

// Turns the user name into an account and leaves the domain check and the writing to
// setPreferenceOf. An unknown user fails before any folder or file is made.
platform::Status MachineBuilder::setUserPreference(std::string_view userName,
                                                   std::string_view domain, std::string_view key,
                                                   const plist::Value& value,
                                                   std::optional<plist::Format> format) {
  const auto person = user(userName);
  if (!person)
    return platform::Error(ErrorCode::NotFound, "user-pref", std::string(userName),
                           "No such user on this machine.");
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  return setPreferenceOf(*machine, *person, domain, key, value, format);
}

// Reads the whole domain, sets one key and writes everything back, so the other keys keep their
// values. With home /Users/ann and domain com.example.app the file is
// /Users/ann/Library/Preferences/com.example.app.plist.
platform::Status MachineBuilder::setPreferenceOf(MachineFiles& machine, const MachineUser& person,
                                                 std::string_view domain, std::string_view key,
                                                 const plist::Value& value,
                                                 std::optional<plist::Format> format) {
  // A slash would put the file in another folder, and an empty domain would name it just ".plist".
  if (domain.empty() || domain.find('/') != std::string_view::npos)
    return platform::Error(ErrorCode::InvalidArgument, "user-pref", std::string(domain),
                           "A preference domain is a name, not a path.");
  const Owner owner{person.uid, person.gid};
  const std::string folder = person.home + "/Library/Preferences";
  QUIL_RETURN_IF_ERROR(machine.makeFolder(folder, 0700, owner));
  const std::string file = folder + "/" + std::string(domain) + ".plist";

  // A domain with no file yet starts as an empty XML dictionary.
  plist::Parsed contents{plist::Value(plist::Dictionary{}), plist::Format::Xml};
  if (machine.files().exists(file)) {
    QUIL_ASSIGN_OR_RETURN(parsed, plist::readFile(machine.files(), file));
    // The dereference of asDictionary() below relies on this check.
    if (!parsed.value.isDictionary())
      return platform::Error(ErrorCode::InvalidFormat, "user-pref", file,
                             "The preference file does not hold a dictionary.");
    contents = std::move(parsed);
  }
  (*contents.value.asDictionary())[std::string(key)] = value;
  // Without a chosen `format` an existing file keeps the one it was read in.
  return machine.writePlist(file, contents.value, format.value_or(contents.format), 0600, owner);
}

}  // namespace simulator
