/*
 * Parses the text a run added to the shared log into a report of removed, missing and failed
 * items, sorted by the copy they belong to. The text is read line by line: the helper's own lines
 * open and close a copy, and the items in between go to the open copy, or to the others when none
 * is open. Lines without the helper's prefix come from the uninstall log and may hold translated
 * words, so they are matched by StatusWords. The order of lines is therefore essential, and a line
 * that fits no known form is ignored.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalLog.h"

#include <algorithm>

#include "platform/system_folders.h"
#include "protocol/CleanerRequest.h"
#include "protocol/EditorInstallation.h"

namespace {

constexpr std::string_view kHelperPrefix = "CleanerHelper: ";

// "YYYY-dd-MM - ": the start of an entry of the shared log.
std::optional<std::string_view> entryMessage(std::string_view line) {
  // A 0 in the pattern stands for any digit, the other characters for themselves. Only the shape
  // is checked: 99 passes as a month.
  constexpr std::string_view kPattern = "0000-00-00 - ";
  if (line.size() < kPattern.size()) return std::nullopt;
  for (std::size_t i = 0; i < kPattern.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kPattern[i] == '0' ? !digit : line[i] != kPattern[i]) return std::nullopt;
  }
  return line.substr(kPattern.size());
}

// Shortens `text` only on a match, so that after a mismatch the next prefix can be tried on the
// same text.
bool takePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// "<prefix>[<item>]<rest>": the item, up to the last "]".
std::optional<std::string> bracketed(std::string_view text, std::string_view prefix) {
  if (!takePrefix(text, prefix) || !text.starts_with('[')) return std::nullopt;
  // The last bracket is taken because a path may hold one itself: "[/A/x]y]" gives "/A/x]y".
  const auto close = text.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(1, close - 1));
}

// Takes off trailing blanks and carriage returns, then a single full stop, the one that ends the
// sentence: "/A/x.." gives "/A/x.", so a path keeps a dot of its own.
std::string_view withoutFullStop(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  if (text.ends_with('.')) text.remove_suffix(1);
  return text;
}

// Good for one text only: read() moves the report out and does not reset the state.
class LogReader {
 public:
  explicit LogReader(const StatusWords& words) : words_(words) {}

  RemovalLogReport read(std::string_view text) {
    bool previousEntryWasUninstallLog = false;
    // `<=` lets a last line without a line break through; for an empty text or one that ends in a
    // break it yields an empty line, which is skipped.
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      start = end + 1;
      if (const auto message = entryMessage(line)) {
        // An uninstall log is one dated entry with undated lines after it, which leave the flag
        // alone. The next dated entry thus marks its end and closes an open editor copy before its
        // own line is read, so that later items are not put down to that copy. A viewer copy stays
        // open here.
        if (previousEntryWasUninstallLog && currentIsEditor_) current_.reset();
        line = *message;
        previousEntryWasUninstallLog = !line.starts_with(kHelperPrefix);
      }
      if (line.empty()) continue;
      if (line.starts_with(kHelperPrefix)) {
        readHelperLine(line.substr(kHelperPrefix.size()));
      } else {
        readUninstallLogLine(line);
      }
    }
    // A served run ends by trying to remove the helper's files a second
    // time, after they went in the first; that attempt always fails.
    if (report_.requestServed && trailingSelfRemovalFailures_ >= 2)
      report_.others.failed.resize(report_.others.failed.size() - 2);
    return std::move(report_);
  }

 private:
  LoggedItems& items() { return current_ ? report_.copies[*current_].items : report_.others; }

  // A path seen before gets its old record back, so a copy that is named twice is listed once.
  std::size_t indexOfCopy(const std::string& appPath) {
    const auto found = std::find_if(report_.copies.begin(), report_.copies.end(),
                                    [&](const CopyInLog& copy) { return copy.appPath == appPath; });
    if (found != report_.copies.end())
      return static_cast<std::size_t>(found - report_.copies.begin());
    report_.copies.push_back({appPath, {}});
    return report_.copies.size() - 1;
  }

  void open(const std::string& appPath, bool editor) {
    current_ = indexOfCopy(appPath);
    currentIsEditor_ = editor;
  }

  void failed(std::string item, std::string reason) {
    items().failed.push_back({std::move(item), std::move(reason)});
  }

  void readHelperLine(std::string_view message) {
    const bool selfRemoval = message == "Unable to remove launchd plist" ||
                             message == "Unable to remove the privileged helper";
    // Counts the failures in an unbroken row; any other nonempty line sets it back to 0. At the
    // end the last 2 entries of the others' failures are thus sure to be of this kind. With 4 in
    // the row, the first 2 stay in the report.
    trailingSelfRemovalFailures_ = selfRemoval ? trailingSelfRemovalFailures_ + 1 : 0;
    if (selfRemoval) {
      // Put with the others directly, not through failed(), as the helper's files belong to no
      // copy even while one is open.
      report_.others.failed.push_back({message.ends_with("plist")
                                           ? platform::LaunchdPlistPath(cleaner::kHelperLabel)
                                           : platform::PrivilegedHelperPath(cleaner::kHelperLabel),
                                       std::string(message)});
      return;
    }
    if (message.starts_with("Cleaner AppPath = ")) {
      report_.requestServed = true;
    } else if (message.starts_with("No app path received from CleanerTool")) {
      report_.noRequest = true;
    } else if (auto path = bracketed(message, "Start removing Quillar app at ")) {
      // The flag tells read() whether the end of an uninstall log closes this copy.
      open(*path, true);
    } else if (auto path = bracketed(message, "Start removing Perusa app at ")) {
      open(*path, false);
    } else if (bracketed(message, "Done removing Perusa app at ")) {
      current_.reset();
    } else if (auto path = bracketed(message, "Successfully removed Quillar app at ")) {
      items().removed.push_back(*path);
      current_.reset();
    } else if (std::string_view rest = message; takePrefix(rest, "Skipped [")) {
      // A copy the helper would not take; it has no removal of its own.
      const auto close = rest.find("]: ");
      // "Skipped [/A/P.app]: in use" gives the path "/A/P.app" and the reason "in use". Without
      // the separator the whole rest is the path and the reason is empty.
      const std::string path(rest.substr(0, close));
      const std::string reason(close == std::string_view::npos ? "" : rest.substr(close + 3));
      report_.copies[indexOfCopy(path)].items.failed.push_back({path, reason});
    } else if (auto path = bracketed(message, "Removed ")) {
      items().removed.push_back(*path);
    } else if (auto path = bracketed(message, "FileMissing: Could not remove ")) {
      items().missing.push_back(*path);
    } else if (auto path = bracketed(message, "Not able to find UPD uninstaller at path ")) {
      items().missing.push_back(*path);
    } else if (!readHelperFailure(message, "Error removing file [")) {
      readHelperFailure(message, "Error: Could not get list of files from [");
    }
  }

  // "<prefix><item>]. Error=[<reason>]"
  bool readHelperFailure(std::string_view message, std::string_view prefix) {
    // False only when the prefix does not match, which lets the caller try its next one. A match
    // without a separator still counts as a failure, with all the remaining text as its item and
    // no reason.
    if (!takePrefix(message, prefix)) return false;
    const auto separator = message.find("]. Error=[");
    if (separator == std::string_view::npos) {
      failed(std::string(message), "");
      return true;
    }
    // 10 is the length of the separator: "/a/b]. Error=[busy]" gives the item "/a/b" and the
    // reason "busy".
    std::string_view reason = message.substr(separator + 10);
    if (reason.ends_with(']')) reason.remove_suffix(1);
    failed(std::string(message.substr(0, separator)), std::string(reason));
    return true;
  }

  // "<word> " for any spelling of the key.
  bool takeWord(std::string_view& text, std::string_view key) const {
    for (const std::string& word : words_.forKey(key))
      if (takePrefix(text, word + " ")) return true;
    return false;
  }
  // Takes nothing off and asks for no blank after the word, which is enough where the rest of the
  // line is not used.
  bool startsWithWord(std::string_view text, std::string_view key) const {
    for (const std::string& word : words_.forKey(key))
      if (text.starts_with(word)) return true;
    return false;
  }

  void readUninstallLogLine(std::string_view line) {
    trailingSelfRemovalFailures_ = 0;
    // Three of the remover's formats end without a line break, so what
    // follows them on a line is the next line.
    // The editor's remover service, named by its files: a later copy's
    // removal finds them gone already.
    static const struct {
      std::string_view line;
      std::string_view item;
    } kRunOns[] = {
        {"RemoverTool::Quit - Unable to remove launchd plist",
         "/Library/LaunchDaemons/com.korvath.Quillar.RemoverTool.plist"},
        {"RemoverTool::Quit - Unable to remove the privileged helper",
         "/Library/PrivilegedHelperTools/com.korvath.Quillar.RemoverTool"},
    };
    // The message is cut off and the remainder read on: "...launchd plistRemoved /A/x." gives a
    // failure for the plist and then a removed "/A/x". The inner loop takes the same message
    // several times in a row. The items are full paths so that AssessRemoval can drop those no
    // longer on disk.
    for (const auto& runOn : kRunOns) {
      while (takePrefix(line, runOn.line)) failed(std::string(runOn.item), std::string(runOn.line));
    }
    if (line.empty()) return;
    // The tests go from the special to the general. A translation is free text: if the one for
    // KAMUninstallSucceeded began with the word for Removed, a later place in the chain would list
    // its rest as a removed path.
    std::string_view rest = line;
    if (takePrefix(rest, "ERROR Could not get list of files from {")) {
      const auto close = rest.find("}, error: ");
      failed(std::string(rest.substr(0, close)),
             close == std::string_view::npos ? "" : std::string(rest.substr(close + 10)));
    } else if (startsWithWord(rest, "KAMUninstallSucceeded")) {
      // Not a path.
    } else if (takeWord(rest, "KAMUninstallFailed")) {
      failed(std::string(cleaner::kApplicationManagerFolder), std::string(withoutFullStop(rest)));
    } else if (takePrefix(rest, "Cannot remove the image for ")) {
      failed(std::string(withoutFullStop(rest)), "the folder's icon");
    } else if (takePrefix(rest, "Could not remove .DS_Store in ")) {
      // Rebuilds the file's path from its folder: "/A/Q." becomes "/A/Q/.DS_Store", which can then
      // be looked up on disk.
      failed(std::string(withoutFullStop(rest)) + "/.DS_Store", "");
    } else if (takePrefix(rest, "Exception caught: ")) {
      failed("", std::string(withoutFullStop(rest)));
    } else if (takeWord(rest, "ErrorRemovingFile")) {
      readRemovalError(rest);
    } else if (takeWord(rest, "Error") && takePrefix(rest, "processing ")) {
      // Splits at the last colon, since a path may hold one: "/a/b: c: not permitted." gives the
      // item "/a/b: c" and the reason "not permitted".
      const auto colon = rest.rfind(": ");
      failed(std::string(rest.substr(0, colon)),
             colon == std::string_view::npos
                 ? ""
                 : std::string(withoutFullStop(rest.substr(colon + 2))));
    } else if (takeWord(rest, "Removed")) {
      items().removed.emplace_back(withoutFullStop(rest));
    } else if (takeWord(rest, "FileMissing") || takeWord(rest, "MissingDirectory")) {
      items().missing.emplace_back(withoutFullStop(rest));
    } else if (auto path = bracketed(rest, "Not able to find UPD uninstaller at path ")) {
      items().missing.push_back(*path);
    }
  }

  // "<path>, <Error word> <description>."
  void readRemovalError(std::string_view rest) {
    for (const std::string& word : words_.forKey("Error")) {
      // The separator is the word plus 3 characters, a comma and two blanks: "/a/b, Error not
      // found." gives "/a/b" and "not found". If no spelling of the word is there, the whole text
      // becomes the item, without a reason.
      const auto separator = rest.find(", " + word + " ");
      if (separator == std::string_view::npos) continue;
      failed(std::string(rest.substr(0, separator)),
             std::string(withoutFullStop(rest.substr(separator + word.size() + 3))));
      return;
    }
    failed(std::string(withoutFullStop(rest)), "");
  }

  // Only a reference, so the words must outlive the reader; ReadRemovalLog keeps the reader no
  // longer than its own call.
  const StatusWords& words_;
  RemovalLogReport report_;
  // An index and not a pointer, because adding a copy may move the vector's elements. Empty while
  // no copy is open.
  std::optional<std::size_t> current_;
  bool currentIsEditor_ = false;
  int trailingSelfRemovalFailures_ = 0;
};

}  // namespace

// Filters the failures alone; a copy that loses all of its failures stays in the report with its
// removed and missing items.
void RemovalLogReport::keepFailuresThat(
    const std::function<bool(const LoggedFailure&)>& stillCounts) {
  const auto dropped = [&](const LoggedFailure& failure) { return !stillCounts(failure); };
  std::erase_if(others.failed, dropped);
  for (CopyInLog& copy : copies) std::erase_if(copy.items.failed, dropped);
}

std::size_t RemovalLogReport::failureCount() const {
  std::size_t count = others.failed.size();
  for (const CopyInLog& copy : copies) count += copy.items.failed.size();
  return count;
}

StatusWords::StatusWords(const std::optional<platform::Bundle>& toolBundle)
    : toolBundle_(toolBundle) {}

// The translation comes first and the key itself last, so a log is understood in either form. A
// translation equal to the key would only be tried twice. An empty one must not get in:
// startsWithWord would then match every line.
std::vector<std::string> StatusWords::forKey(std::string_view key) const {
  std::vector<std::string> words;
  if (toolBundle_) {
    std::string translation = toolBundle_->localizedString(key);
    if (translation != key && !translation.empty()) words.push_back(std::move(translation));
  }
  words.emplace_back(key);
  return words;
}

RemovalLogReport ReadRemovalLog(std::string_view text, const StatusWords& words) {
  return LogReader(words).read(text);
}

// With "ab" before and "abcd" after, the new text is "cd". If the log no longer starts with the
// old text, because it was replaced or cut, all of it counts as new. The result is a view into
// `after`, which must outlive it.
std::string_view NewLogText(std::string_view before, std::string_view after) {
  return after.starts_with(before) ? after.substr(before.size()) : after;
}
