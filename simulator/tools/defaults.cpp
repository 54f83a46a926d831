// defaults: preference domains.
//
//   defaults read DOMAIN [KEY]
//   defaults write DOMAIN KEY [-string | -int | -integer | -float | -bool | -boolean] VALUE
//   defaults delete DOMAIN [KEY]
//
// DOMAIN is a name, the running user's "~/Library/Preferences/DOMAIN.plist",
// or an absolute path, given with or without its ".plist" extension. A file
// keeps its binary or XML format; new files are binary, as on a Mac.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "platform/process.h"
#include "platform/users.h"
#include "simulator/tools/plist_description.h"
#include "simulator/tools/tools.h"

namespace simulator::tools {
namespace {

namespace files = platform::files;
namespace plist = platform::plist;
namespace path = platform::path;

// Returns the failure status itself, so a caller can end with "return usage()".
int usage() {
  std::fputs(
      "usage: defaults read DOMAIN [KEY]\n"
      "       defaults write DOMAIN KEY [-string | -int | -float | -bool] VALUE\n"
      "       defaults delete DOMAIN [KEY]\n",
      stderr);
  return 1;
}

// HOME wins over the user database, so under su or sudo, which set HOME to the target user's
// folder, a named domain resolves to that user's preferences. The database is asked only when HOME
// is unset, and "/var/root" serves when the user id has no entry.
std::string homeFolder(const platform::Services& services) {
  const auto environment = services.processes.environment();
  if (const auto home = environment.find("HOME"); home != environment.end()) return home->second;
  const auto user = services.users.userWithId(services.processes.currentUserId());
  return user ? user->home : "/var/root";
}

struct Domain {
  std::string name;  // as given, for messages
  std::string file;
  bool isNamed;  // a name rather than a path
};

// With HOME "/Users/ann", "com.example.app" becomes
// "/Users/ann/Library/Preferences/com.example.app.plist". "/tmp/a" becomes "/tmp/a.plist", while
// "/tmp/a.plist" stays as it is.
Domain domainFor(const platform::Services& services, const std::string& name) {
  if (path::isAbsolute(name)) {
    return {name, path::extension(name) == "plist" ? name : path::appendingExtension(name, "plist"),
            false};
  }
  return {name, homeFolder(services) + "/Library/Preferences/" + name + ".plist", true};
}

// The format read travels with the dictionary, so that store() can write an edited file back in
// the format it had.
struct Contents {
  plist::Dictionary dictionary;
  plist::Format format;
};

// None with the reason printed; `missing` set when the domain does not exist.
std::optional<Contents> load(const platform::Services& services, const Domain& domain,
                             bool& missing) {
  missing = false;
  auto parsed = plist::readFile(services.files, domain.file);
  if (!parsed) {
    missing = parsed.error().code() == platform::ErrorCode::NotFound;
    // A missing domain is left unprinted because the callers differ: read() and remove() each word
    // their own message, and write() starts a new domain instead.
    if (!missing)
      std::fprintf(stderr, "Could not read domain %s: %s\n", domain.name.c_str(),
                   parsed.error().localizedDescription().c_str());
    return std::nullopt;
  }
  // A property list may hold an array or a plain value at its top, but keys can be looked up and
  // set only in a dictionary. `missing` stays false here, so write() stops rather than replace
  // such a file.
  if (!parsed->value.isDictionary()) {
    std::fprintf(stderr, "Could not read domain %s: it does not hold a dictionary\n",
                 domain.name.c_str());
    return std::nullopt;
  }
  return Contents{std::move(*parsed->value.asDictionary()), parsed->format};
}

// Written atomically. A file that was there keeps its permissions and, when
// root writes it for someone else, its owner.
bool store(const platform::Services& services, const Domain& domain, const Contents& contents) {
  const auto fail = [&](const platform::Error& error) {
    std::fprintf(stderr, "Could not write domain %s; exiting (%s)\n", domain.name.c_str(),
                 error.localizedDescription().c_str());
    return false;
  };
  // Serialized before the disk is touched, so a failure here leaves the old file and its folder as
  // they were.
  auto bytes = plist::serialize(plist::Value(contents.dictionary), contents.format);
  if (!bytes) return fail(bytes.error());
  auto previous = services.files.attributes(domain.file);
  // Only a regular file passes on its permissions and owner. When nothing is there, or something
  // of another type, the new file gets 0600.
  const bool replacesFile = previous && previous->type == files::FileType::Regular;
  // Only the preferences folder of a named domain is made on demand, private to its user. For a
  // domain given as a path no folder is created.
  if (!replacesFile && domain.isNamed)
    if (auto made =
            services.files.createDirectories(path::deletingLastComponent(domain.file), 0700);
        !made)
      return fail(made.error());
  if (auto written = services.files.writeAtomically(domain.file, *bytes,
                                                    replacesFile ? previous->permissions : 0600);
      !written)
    return fail(written.error());
  // Comes after the write, since the ids are those the old file had before it was replaced. An old
  // file of owner 501 and group 20 is handed back to them; one of 0 and 0 needs no call. A caller
  // other than root skips this step.
  if (replacesFile && services.processes.currentUserId() == 0 &&
      (previous->ownerId != 0 || previous->groupId != 0))
    if (auto owned = services.files.setOwnerIds(domain.file, previous->ownerId, previous->groupId);
        !owned)
      return fail(owned.error());
  return true;
}

void reportMissingPair(const Domain& domain, const std::string& key) {
  std::fprintf(stderr, "The domain/default pair of (%s, %s) does not exist\n", domain.name.c_str(),
               key.c_str());
}

// The parameter is unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char above 0x7f can give.
std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The whole text must be the number: "12" parses, while "12abc" stops early and is refused. So are
// "+12" and " 12", as from_chars takes no plus sign or leading space, and a value out of range for
// Number.
template <typename Number>
std::optional<Number> parseNumber(const std::string& text) {
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return number;
}

// The value of `write`: VALUE, or a type flag and VALUE.
std::optional<plist::Value> valueToWrite(const Arguments& arguments, std::size_t first) {
  const std::size_t count = arguments.size() - first;
  // Without a flag the value is always a string: 7 is stored as the text "7", not as an integer.
  if (count == 1) return plist::Value(arguments[first]);
  if (count != 2) return std::nullopt;
  const std::string& type = arguments[first];
  const std::string& text = arguments[first + 1];
  if (type == "-string") return plist::Value(text);
  if (type == "-int" || type == "-integer") {
    // A number that does not parse falls through to the final return, as an unknown flag does, so
    // both end in the usage text.
    if (auto number = parseNumber<std::int64_t>(text)) return plist::Value(*number);
  } else if (type == "-float") {
    if (auto number = parseNumber<double>(text)) return plist::Value(*number);
  } else if (type == "-bool" || type == "-boolean") {
    const std::string word = lowercased(text);
    // Case does not matter, so YES and True work. Other words, 1 and 0 among them, are refused.
    if (word == "true" || word == "yes") return plist::Value(true);
    if (word == "false" || word == "no") return plist::Value(false);
  }
  return std::nullopt;
}

int read(const platform::Services& services, const Domain& domain, const Arguments& arguments) {
  bool missing = false;
  const auto contents = load(services, domain, missing);
  if (!contents) {
    if (missing) std::fprintf(stderr, "Domain %s does not exist\n", domain.name.c_str());
    return 1;
  }
  if (arguments.size() == 2) {
    std::printf("%s\n", describe(plist::Value(contents->dictionary)).c_str());
    return 0;
  }
  // One key prints through describeTopLevel(), which leaves a string unquoted; the whole domain
  // above prints through describe(), which quotes where needed.
  const auto member = contents->dictionary.find(arguments[2]);
  if (member == contents->dictionary.end()) {
    reportMissingPair(domain, arguments[2]);
    return 1;
  }
  std::printf("%s\n", describeTopLevel(member->second).c_str());
  return 0;
}

int write(const platform::Services& services, const Domain& domain, const Arguments& arguments) {
  if (arguments.size() < 4) return usage();
  // The value is checked before the domain is loaded, so a malformed command reads and writes
  // nothing.
  auto value = valueToWrite(arguments, 3);
  if (!value) return usage();
  bool missing = false;
  auto contents = load(services, domain, missing);
  // A file that exists but cannot be read or understood ends the command here. Going on with an
  // empty dictionary would wipe out its contents.
  if (!contents && !missing) return 1;
  if (!contents) contents = Contents{{}, plist::Format::Binary};
  // Adds the key or replaces its old value, whatever type that had; the other keys are written
  // back as loaded.
  contents->dictionary[arguments[2]] = std::move(*value);
  return store(services, domain, *contents) ? 0 : 1;
}

int remove(const platform::Services& services, const Domain& domain, const Arguments& arguments) {
  bool missing = false;
  // Loaded even when the whole domain is to go, so a file that is no readable dictionary is
  // reported and not removed.
  auto contents = load(services, domain, missing);
  if (!contents) {
    if (missing)
      std::fprintf(stderr, "Domain (%s) not found.\nDefaults have not been changed.\n",
                   domain.name.c_str());
    return 1;
  }
  if (arguments.size() == 2) {
    if (auto removed = services.files.removeItem(domain.file); !removed) {
      std::fprintf(stderr, "Could not delete domain %s: %s\n", domain.name.c_str(),
                   removed.error().localizedDescription().c_str());
      return 1;
    }
    return 0;
  }
  // Removing the last key leaves a file with an empty dictionary; only the form without KEY
  // removes the file.
  if (contents->dictionary.erase(arguments[2]) == 0) {
    reportMissingPair(domain, arguments[2]);
    return 1;
  }
  return store(services, domain, *contents) ? 0 : 1;
}

}  // namespace

// `arguments` starts at the verb, without the tool's name. The verb and the domain must both be
// there before either is used; "read" and "delete" take at most one more argument, while write()
// checks its own count.
int defaults(const platform::Services& services, const Arguments& arguments) {
  if (arguments.size() < 2) return usage();
  const std::string& verb = arguments[0];
  const Domain domain = domainFor(services, arguments[1]);
  if (verb == "read" && arguments.size() <= 3) return read(services, domain, arguments);
  if (verb == "write") return write(services, domain, arguments);
  if (verb == "delete" && arguments.size() <= 3) return remove(services, domain, arguments);
  return usage();
}

}  // namespace simulator::tools
