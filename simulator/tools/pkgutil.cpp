// pkgutil: the package receipts of a volume.
//
//   pkgutil [--regexp] --forget PATTERN [--volume V]
//   pkgutil [--regexp] --pkg-info PATTERN [--volume V]
//   pkgutil --pkgs [--volume V]
//
// With --regexp, PATTERN is an extended regular expression that must match a
// whole identifier; without it, PATTERN is an identifier.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "simulator/tools/tools.h"

namespace simulator::tools {
namespace {

namespace files = platform::files;
namespace plist = platform::plist;
namespace path = platform::path;

// Seconds from 1970 to the property-list epoch, 2001-01-01.
constexpr double kReferenceDateOffset = 978307200.0;

enum class Command { Forget, PackageInfo, ListPackages };

struct Request {
  Command command;
  std::string pattern;
  bool regexp = false;
  std::string volume = "/";
};

int usage() {
  std::fputs(
      "usage: pkgutil [--regexp] --forget PATTERN [--volume V]\n"
      "       pkgutil [--regexp] --pkg-info PATTERN [--volume V]\n"
      "       pkgutil --pkgs [--volume V]\n",
      stderr);
  return 1;
}

std::optional<Request> parseRequest(const Arguments& arguments) {
  std::optional<Command> command;
  Request request{Command::ListPackages};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--regexp") {
      request.regexp = true;
    } else if (argument == "--volume" && hasValue) {
      request.volume = arguments[++i];
    } else if ((argument == "--forget" || argument == "--pkg-info") && hasValue && !command) {
      command = argument == "--forget" ? Command::Forget : Command::PackageInfo;
      request.pattern = arguments[++i];
    } else if (argument == "--pkgs" && !command) {
      command = Command::ListPackages;
    } else {
      return std::nullopt;
    }
  }
  if (!command || !path::isAbsolute(request.volume)) return std::nullopt;
  request.command = *command;
  return request;
}

std::string receiptsFolder(const std::string& volume) {
  return path::appendingComponent(volume, "private/var/db/receipts");
}

// The identifiers of the volume's receipts, sorted; none when it has no
// receipts folder.
std::vector<std::string> receiptIdentifiers(const platform::Services& services,
                                            const std::string& folder) {
  auto names = services.files.listDirectory(folder);
  if (!names) return {};
  std::vector<std::string> identifiers;
  for (const auto& name : *names)
    if (path::extension(name) == "plist") identifiers.push_back(path::deletingExtension(name));
  std::sort(identifiers.begin(), identifiers.end());
  return identifiers;
}

// The receipts the request names. A plain identifier is compared, never
// joined to a path, so it cannot reach outside the receipts folder.
std::optional<std::vector<std::string>> matchingIdentifiers(const platform::Services& services,
                                                            const Request& request) {
  std::vector<std::string> identifiers =
      receiptIdentifiers(services, receiptsFolder(request.volume));
  if (request.command == Command::ListPackages) return identifiers;
  if (!request.regexp) {
    std::erase_if(identifiers, [&](const std::string& id) { return id != request.pattern; });
    return identifiers;
  }
  // The regex library reports bad patterns, and patterns too costly to
  // match, only by throwing.
  try {
    const std::regex expression(request.pattern, std::regex::extended);
    std::erase_if(identifiers, [&](const std::string& identifier) {
      return !std::regex_match(identifier, expression);
    });
  } catch (const std::regex_error&) {
    std::fprintf(stderr, "Error: invalid regular expression '%s'.\n", request.pattern.c_str());
    return std::nullopt;
  }
  return identifiers;
}

bool forget(const platform::Services& services, const Request& request,
            const std::string& identifier) {
  const std::string base = path::appendingComponent(receiptsFolder(request.volume), identifier);
  if (auto removed = services.files.removeItem(base + ".plist"); !removed) {
    std::fprintf(stderr, "Unable to forget package '%s' on '%s': %s\n", identifier.c_str(),
                 request.volume.c_str(), removed.error().localizedDescription().c_str());
    return false;
  }
  // The bill of materials may have gone already; the receipt is what counts.
  static_cast<void>(services.files.removeItem(base + ".bom"));
  std::printf("Forgot package '%s' on '%s'.\n", identifier.c_str(), request.volume.c_str());
  return true;
}

void printInfo(const platform::Services& services, const Request& request,
               const std::string& identifier) {
  auto receipt = plist::readFile(
      services.files,
      path::appendingComponent(receiptsFolder(request.volume), identifier + ".plist"));
  const plist::Value empty;
  const plist::Value& record = receipt ? receipt->value : empty;
  const plist::Value* installDate = record.find("InstallDate");
  const plist::Date* date = installDate ? installDate->asDate() : nullptr;
  std::printf(
      "package-id: %s\nversion: %s\nvolume: %s\ninstall-time: %lld\n", identifier.c_str(),
      record.stringForKey("PackageVersion").value_or("").c_str(), request.volume.c_str(),
      date ? static_cast<long long>(date->secondsSinceReferenceDate + kReferenceDateOffset) : 0LL);
}

}  // namespace

int pkgutil(const platform::Services& services, const Arguments& arguments) {
  const auto request = parseRequest(arguments);
  if (!request) return usage();
  const auto identifiers = matchingIdentifiers(services, *request);
  if (!identifiers) return 1;
  if (request->command != Command::ListPackages && identifiers->empty()) {
    std::fprintf(stderr, "No receipt for '%s' found at '%s'.\n", request->pattern.c_str(),
                 request->volume.c_str());
    return 1;
  }
  bool succeeded = true;
  for (const auto& identifier : *identifiers) {
    switch (request->command) {
      case Command::Forget:
        succeeded = forget(services, *request, identifier) && succeeded;
        break;
      case Command::PackageInfo:
        printInfo(services, *request, identifier);
        break;
      case Command::ListPackages:
        std::printf("%s\n", identifier.c_str());
        break;
    }
  }
  return succeeded ? 0 : 1;
}

}  // namespace simulator::tools
