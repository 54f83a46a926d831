// A person's preference domains, as their applications would have written them.
#include <filesystem>

#include "simulator/machine/host_files.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

using platform::ErrorCode;
namespace plist = platform::plist;

}  // namespace

platform::Status MachineBuilder::setUserPreference(std::string_view userName,
                                                   std::string_view domain, std::string_view key,
                                                   const plist::Value& value,
                                                   std::optional<plist::Format> format) {
  const auto person = user(userName);
  if (!person)
    return platform::Error(ErrorCode::NotFound, "user-pref", std::string(userName),
                           "No such user on this machine.");
  if (domain.empty() || domain.find('/') != std::string_view::npos)
    return platform::Error(ErrorCode::InvalidArgument, "user-pref", std::string(domain),
                           "A preference domain is a name, not a path.");

  const host::Owner owner{person->uid, person->gid};
  const std::string folder = host(person->home + "/Library/Preferences");
  if (auto status = host::makeFolder(folder, 0700, owner); !status) return status;
  const std::string file = folder + "/" + std::string(domain) + ".plist";

  plist::Parsed contents{plist::Value(plist::Dictionary{}), plist::Format::Xml};
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    auto bytes = host::readFile(file);
    if (!bytes) return bytes.error();
    auto parsed = plist::parse(*bytes);
    if (!parsed) return parsed.error();
    if (!parsed->value.isDictionary())
      return platform::Error(ErrorCode::InvalidFormat, "user-pref", file,
                             "The preference file does not hold a dictionary.");
    contents = std::move(*parsed);
  }
  (*contents.value.asDictionary())[std::string(key)] = value;
  auto bytes = plist::serialize(contents.value, format.value_or(contents.format));
  if (!bytes) return bytes.error();
  return host::writeFile(file, *bytes, 0600, owner);
}

}  // namespace simulator
