/*
 * Turns the SMAuthorizedClients array of an Info dictionary into parsed code requirements. Entries
 * that fail are logged and dropped, and a missing or non-array value gives an empty result, which
 * names no permitted sender.
 */
#include "cleaner-helper/service/AuthorizedClients.h"

#include "platform/system_log.h"

std::vector<platform::CodeRequirement> AuthorizedClientRequirements(
    const platform::plist::Value& infoDictionary, platform::SystemLog& systemLog) {
  std::vector<platform::CodeRequirement> requirements;
  const auto* clients = infoDictionary.find("SMAuthorizedClients");
  const auto* list = clients ? clients->asArray() : nullptr;
  if (!list) {
    systemLog.write("CleanerHelper: No SMAuthorizedClients in the helper's Info dictionary");
    return requirements;
  }
  for (const auto& entry : *list) {
    const auto* text = entry.asString();
    // An entry that is not a string becomes an error result, so that it takes the same logging
    // branch as text that does not parse.
    auto requirement = text ? platform::CodeRequirement::parse(*text)
                            : platform::Result<platform::CodeRequirement>(platform::Error(
                                  platform::ErrorCode::InvalidFormat, "parse requirement", {},
                                  "The requirement is not a string."));
    if (requirement) {
      requirements.push_back(std::move(requirement.value()));
    } else {
      systemLog.writeFormat("CleanerHelper: Unusable authorized-client requirement: %@",
                            requirement.error().localizedDescription());
    }
  }
  return requirements;
}
