/*
 * Copies two feature switches from the editor's lockdown property list into the console user's
 * Word preferences. The values are read first, then the target folder and file are checked, then
 * each value found is written by a "defaults" child process, and last the file is given the user's
 * attributes. The result is kAddInInstalled or kAddInNotInstalled; a switch that could not be
 * written is only logged and does not change it.
 */
#include "cleaner-helper/office/FeatureLockdownKeys.h"

#include <array>
#include <cctype>
#include <limits>

#include "cleaner-helper/office/OfficeConsoleUser.h"
#include "cleaner-helper/office/OfficeFileSteps.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "platform/process.h"
#include "platform/string_format.h"
#include "platform/system_log.h"

std::string wordPrefFilePath =
    "/Users/<currentUserName>/Library/Containers/com.microsoft.Word/Data/Library/Preferences/"
    "com.microsoft.Word.plist";

namespace {

namespace plist = platform::plist;

// Fills the "%@" of the key paths below, giving for example
// "KX.FeatureLockdown.cServices.bToggleServiceConversion".
constexpr std::string_view kLockdownTrack = "KX";

// Reads blanks, one optional sign, then digits up to the first other character: " -7x" gives -7,
// and "abc" gives 0 because no digit is read.
std::int64_t leadingInteger(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  std::int64_t number = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    // Stops before the next step could overflow. The largest number let through is
    // 922337203685477579, which with a final 9 becomes 9223372036854775799, still within 64 bits.
    if (number > std::numeric_limits<std::int64_t>::max() / 10 - 1) break;
    number = number * 10 + (text[at] - '0');
  }
  return negative ? -number : number;
}

// One switch: where its value is found in the lockdown file, the key it gets in Word's
// preferences, and the log line for a failed write.
struct LockdownSwitch {
  std::string_view sourceKeyPathFormat;
  std::string_view wordKey;
  std::string_view notUpdatedFormat;
};

constexpr std::array<LockdownSwitch, 2> kSwitches{{
    {"%@.FeatureLockdown.cServices.bToggleKorvathDocumentServices", "ToggleKorvathDocumentServices",
     "ERROR: Couldn't update the ToggleKorvathDocumentServices key in [%@]."},
    {"%@.FeatureLockdown.cServices.bToggleServiceConversion", "ToggleServiceConversion",
     "ERROR: Couldn't update the ToggleServiceConversion key in [%@]."},
}};

// As NSNumber's and NSString's intValue read it: a boolean is 0 or 1, a real
// is cut to its integer part, a text counts by its leading digits (after
// blanks and a sign); anything else is 0.
std::int64_t integerValue(const plist::Value& value) {
  switch (value.type()) {
    case plist::Type::Boolean:
      return *value.numberBoolValue() ? 1 : 0;
    case plist::Type::Integer:
      return *value.asInteger();
    case plist::Type::Real: {
      const double real = *value.asReal();
      // Converting a real outside the range of the integer type is undefined in C++, so such
      // values become 0. NaN fails both comparisons and becomes 0 too.
      return real > -9.2e18 && real < 9.2e18 ? static_cast<std::int64_t>(real) : 0;
    }
    case plist::Type::String:
      return leadingInteger(*value.asString());
    default:
      return 0;
  }
}

// Root writes the file through a child; nothing a user put at the path may
// turn that write elsewhere: only a plain file of one link, or nothing.
platform::Status checkWritablePreferences(platform::FileSystem& files, std::string_view path) {
  auto item = files.attributes(path);
  if (!item) {
    // A missing file passes, since the write then creates it. Any other error is handed back, as
    // the item could not be judged.
    if (item.error().code() == platform::ErrorCode::NotFound) return platform::Status::success();
    return item.error();
  }
  // A link count above one means that the same file has another name elsewhere, which the write
  // would change too.
  if (item->type == platform::files::FileType::Regular && item->linkCount == 1)
    return platform::Status::success();
  return platform::Error(platform::ErrorCode::Refused, "write preferences", std::string(path),
                         platform::format("“%@” is not a plain file of its own.",
                                          platform::path::lastComponent(path)));
}

}  // namespace

std::int32_t UpdateFeatureLockdownKeysForWordAddin(const platform::Services& services) {
  platform::FileSystem& files = services.files;
  platform::SystemLog& log = services.systemLog;
  if (!files.exists(featureLockdownFilePath)) {
    log.write("Feature Lockdown file not found for Quillar. Exiting...");
    return kAddInNotInstalled;
  }

  const OfficeConsoleUser user(services);
  const auto preferences = user.userPath(wordPrefFilePath);
  if (!preferences) return kAddInNotInstalled;
  wordPrefFilePath = *preferences;

  // Same order as kSwitches; an empty slot means the lockdown file does not set that switch, and
  // its Word key is then left as it is.
  std::array<std::optional<plist::Value>, kSwitches.size()> values;
  // A file that cannot be read leaves both slots empty, so the call goes on as if there were
  // nothing to write.
  if (auto lockdown = plist::readFile(files, featureLockdownFilePath); !lockdown) {
    log.writeFormat("Unable to read the Feature Lockdown file at [%@], error=[%@]",
                    featureLockdownFilePath, lockdown.error().localizedDescription());
  } else {
    for (std::size_t i = 0; i < kSwitches.size(); ++i) {
      const std::string keyPath =
          platform::format(kSwitches[i].sourceKeyPathFormat, kLockdownTrack);
      if (const plist::Value* value = lockdown->value.findKeyPath(keyPath)) values[i] = *value;
    }
  }
  // Names both slots by index, so a switch added to kSwitches must be added here as well.
  const bool nothingToWrite = !values[0] && !values[1];

  const std::string folder = platform::path::deletingLastComponent(wordPrefFilePath);
  if (!files.isDirectory(folder)) {
    // Asked before the folder is made, so that no container folders appear for a user when there
    // is nothing to put in them.
    if (nothingToWrite) return kAddInInstalled;
    if (auto made = user.createFoldersWithUserAttributes(folder); !made) {
      log.writeFormat("Unable to create dir at [%@], error=[%@]", folder,
                      made.error().localizedDescription());
      return kAddInNotInstalled;
    }
  }
  if (nothingToWrite) return kAddInInstalled;

  // Must come before the first write, and a refusal leaves the preferences untouched.
  if (auto writable = checkWritablePreferences(files, wordPrefFilePath); !writable) {
    log.writeFormat("Not updating the Word preferences at [%@]. Error = [%@]", wordPrefFilePath,
                    writable.error().localizedDescription());
    return kAddInNotInstalled;
  }
  for (std::size_t i = 0; i < kSwitches.size(); ++i) {
    if (!values[i]) continue;
    // Only a value that reads as exactly 1 is written as true: a boolean true, 1, 1.5 or the text
    // "1". A 2 or the text "true" is written as false.
    const auto finished = services.processes.run(
        "/usr/bin/defaults", {"write", wordPrefFilePath, std::string(kSwitches[i].wordKey), "-bool",
                              integerValue(*values[i]) == 1 ? "true" : "false"});
    // A child that did not start, was ended by a signal or exited with another status than 0 is
    // logged, and the next switch is still tried.
    if (!finished || finished->reason != platform::TerminationReason::Exit || finished->status != 0)
      log.writeFormat(kSwitches[i].notUpdatedFormat, wordPrefFilePath);
  }

  // Comes after the writes because they are made as root, and the file has to end up with the
  // user's attributes. A failure here does fail the call, though the keys may already be written.
  if (auto given = user.applyUserAttributes(wordPrefFilePath); !given) {
    log.writeFormat("Error in setting the file attributes at path [%@]. Error = [%@]",
                    wordPrefFilePath, given.error().localizedDescription());
    return kAddInNotInstalled;
  }
  return kAddInInstalled;
}
