/*
 * Tells from an executable's path and arguments which receipts, preferences, owners or
 * registration a command would change, without running it. ChildChangeOf() picks the parser by the
 * tool's exact path; sudo and su are unwrapped first, and the command inside is judged for the
 * user they name. Two answers must be kept apart: none() is for a command taken to change nothing
 * of these, unknown() for one whose arguments are not understood. ReceiptFilesMatching() lists the
 * files on a volume that a receipt pattern covers.
 */
#include "platform/journaling/child_changes.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <regex>

#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::journaling {
namespace {

using Kind = ChildChange::Kind;
using Arguments = std::vector<std::string>;

constexpr std::string_view kPkgutil = "/usr/sbin/pkgutil";
constexpr std::string_view kDefaults = "/usr/bin/defaults";
constexpr std::string_view kSudo = "/usr/bin/sudo";
constexpr std::string_view kSu = "/usr/bin/su";
constexpr std::string_view kKillall = "/usr/bin/killall";
constexpr std::string_view kChown = "/usr/sbin/chown";
constexpr std::string_view kLsregister =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
    "Support/lsregister";

// On every volume, as the installer leaves them.
constexpr std::string_view kReceiptsFolder = "private/var/db/receipts";

ChildChange unknown() { return {}; }
ChildChange none() { return {Kind::None}; }

// A plain identifier as the pattern that matches it alone.
std::string literalPattern(std::string_view identifier) {
  std::string pattern;
  for (const char c : identifier) {
    // These are the special characters of the extended syntax that ReceiptFilesMatching()
    // compiles: "com.example" becomes "com\.example", whose dot matches only a dot.
    if (std::strchr(".[]()*+?{}|^$\\", c)) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

ChildChange pkgutil(const Arguments& arguments) {
  ChildChange change{Kind::Receipts};
  change.volume = "/";
  bool regexp = false;
  std::optional<std::string> forgotten;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--regexp") {
      regexp = true;
    } else if (argument == "--volume" && hasValue) {
      change.volume = arguments[++i];
    } else if (argument == "--forget" && hasValue && !forgotten) {
      forgotten = arguments[++i];
    } else if ((argument == "--pkg-info" || argument == "--files") && hasValue) {
      ++i;
    } else if (argument != "--pkgs") {
      // Also reached by a second "--forget" and by an option whose value is missing, since the
      // conditions above then fail.
      return unknown();
    }
  }
  // The other options accepted above only query or qualify, so without "--forget" nothing changes.
  if (!forgotten) return none();
  if (!path::isAbsolute(change.volume)) return unknown();
  // Decided after the loop because "--regexp" may stand before or after "--forget".
  change.pattern = regexp ? *forgotten : literalPattern(*forgotten);
  return change;
}

ChildChange defaults(const Arguments& arguments, const std::string& userName,
                     UserDatabase& users) {
  if (arguments.empty()) return unknown();
  const std::string& verb = arguments[0];
  if (verb == "read" || verb == "read-type" || verb == "domains") return none();
  if ((verb != "write" && verb != "delete") || arguments.size() < 2) return unknown();
  // Verb, domain, key and at least one value make four words. A write of a whole domain in one
  // text has three and is not understood.
  if (verb == "write" && arguments.size() < 4) return unknown();
  ChildChange change{Kind::Preferences};
  change.user = userName;
  const std::string& domain = arguments[1];
  if (path::isAbsolute(domain)) {
    // An absolute domain names a file with or without its extension: "/tmp/a" and "/tmp/a.plist"
    // both give "/tmp/a.plist".
    change.file = path::extension(domain) == "plist" ? domain : domain + ".plist";
  } else {
    const auto user = users.userNamed(userName);
    // A leading dash would be an option such as "-g" in the domain's place, and a slash would lead
    // to a file outside the Preferences folder itself. Without a user record there is no home to
    // build the path from.
    if (!user || domain.empty() || domain.starts_with('-') ||
        domain.find('/') != std::string::npos)
      return unknown();
    change.file = user->home + "/Library/Preferences/" + domain + ".plist";
  }
  // A delete may name the domain alone; `key` is then left unset.
  if (arguments.size() > 2) change.key = arguments[2];
  return change;
}

// Inside double quotes a shell expands "$" and "`", and takes a backslash
// before "$", "`", "\"", "\\" or a line feed as an escape; any other
// backslash is itself.
bool isLiteralInDoubleQuotes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' || text[i] == '`') return false;
    // One before the closing quote would escape it.
    if (text[i] == '\\' && (i + 1 == text.size() || std::strchr("$`\"\\\n", text[i + 1])))
      return false;
  }
  return true;
}

// The words of the one text "su -c" is given: bare ones, or double-quoted
// ones in which no shell would expand or unescape anything.
std::optional<Arguments> wordsOf(std::string_view text) {
  Arguments words;
  while (!text.empty()) {
    std::string_view word;
    if (text.front() == '"') {
      // An escaped quote ends the search too early, but harmlessly: the word then ends in a
      // backslash, which isLiteralInDoubleQuotes() refuses.
      const auto close = text.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      word = text.substr(1, close - 1);
      if (!isLiteralInDoubleQuotes(word)) return std::nullopt;
      text.remove_prefix(close + 1);
    } else {
      const auto end = std::min(text.find(' '), text.size());
      word = text.substr(0, end);
      // Anything a shell might treat specially, such as ";", "*" or "~", falls outside this set.
      // NUL is tested apart because strchr would find it as the end of its own list.
      const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr("._/-", c));
      });
      if (word.empty() || !plain) return std::nullopt;
      text.remove_prefix(end);
    }
    words.emplace_back(word);
    if (text.empty()) break;
    // Text stuck to a closing quote, as in "a"b, would be one word to the shell, so it is refused.
    if (text.front() != ' ') return std::nullopt;
    // Takes exactly one space; a second one makes the next word empty, which is refused above.
    text.remove_prefix(1);
  }
  return words;
}

ChildChange chown(const Arguments& arguments) {
  ChildChange change{Kind::Owners};
  change.followsLinks = true;
  std::size_t first = 0;
  if (!arguments.empty() && arguments[0] == "-h") {
    change.followsLinks = false;
    first = 1;
  }
  // The owner, then at least one path; no other option is told.
  if (arguments.size() < first + 2 || arguments[first].starts_with('-')) return unknown();
  // Skips the owner: for "-h", "root", "/a", `first` is 1 and the paths start at index 2. They
  // must be absolute because the child's working directory is not known here.
  change.paths.assign(arguments.begin() + static_cast<std::ptrdiff_t>(first) + 1, arguments.end());
  if (!std::all_of(change.paths.begin(), change.paths.end(),
                   [](const std::string& item) { return path::isAbsolute(item); }))
    return unknown();
  return change;
}

}  // namespace

ChildChange ChildChangeOf(std::string_view executable, const Arguments& arguments,
                          const std::string& userName, UserDatabase& users) {
  if (executable == kPkgutil) return pkgutil(arguments);
  if (executable == kDefaults) return defaults(arguments, userName, users);
  // It signals processes and touches none of the things a ChildChange tells of.
  if (executable == kKillall) return none();
  if (executable == kChown) return chown(arguments);
  if (executable == kLsregister) {
    if (arguments.size() != 2 || arguments[0] != "-u" || !path::isAbsolute(arguments[1]))
      return unknown();
    ChildChange change{Kind::Registration};
    change.bundle = arguments[1];
    return change;
  }
  if (executable == kSudo) {
    if (arguments.size() < 3 || arguments[0] != "-u") return unknown();
    // The words after "-u" and the user are a command of their own, judged again from the top with
    // that user in place of `userName`. Each level drops at least three words, so nested sudo
    // calls come to an end.
    return ChildChangeOf(arguments[2], Arguments(arguments.begin() + 3, arguments.end()),
                         arguments[1], users);
  }
  if (executable == kSu) {
    if (arguments.size() != 3 || arguments[1] != "-c") return unknown();
    const auto words = wordsOf(arguments[2]);
    // Only the bare name is accepted here, not the full path; the words after it are parsed as for
    // a direct call, with su's first argument as the user.
    if (!words || words->empty() || (*words)[0] != "defaults") return unknown();
    return defaults(Arguments(words->begin() + 1, words->end()), arguments[0], users);
  }
  return unknown();
}

Result<std::vector<std::string>> ReceiptFilesMatching(FileSystem& files, std::string_view volume,
                                                      const std::string& pattern) {
  const std::string folder = path::appendingComponent(volume, kReceiptsFolder);
  auto names = files.listDirectory(folder);
  if (!names) {
    // A volume without the receipts folder has no receipts, which is an empty answer; any other
    // failure is passed on.
    if (names.error().code() == ErrorCode::NotFound) return std::vector<std::string>();
    return names.error();
  }
  std::vector<std::string> matching;
  try {
    // The pattern may be a caller's own expression, so compiling it can throw, as can matching;
    // the try covers both.
    const std::regex identifiers(pattern, std::regex::extended);
    for (const std::string& name : *names) {
      // Only the last extension is dropped, and the whole remaining name must match:
      // "com.example.app.plist" is tested as "com.example.app", which the pattern "com\.example"
      // does not match.
      const std::string extension = path::extension(name);
      if ((extension == "plist" || extension == "bom") &&
          std::regex_match(path::deletingExtension(name), identifiers))
        matching.push_back(path::appendingComponent(folder, name));
    }
  } catch (const std::regex_error&) {
    return Error(ErrorCode::InvalidArgument, "match receipts", pattern,
                 format("Which receipts “%@” matches cannot be told.", pattern));
  }
  return matching;
}

}  // namespace platform::journaling
