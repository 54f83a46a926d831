// pkgutil: the package receipts of a volume.
//
//   pkgutil [--regexp] --forget PATTERN [--volume V]
//   pkgutil [--regexp] --pkg-info PATTERN [--volume V]
//   pkgutil --pkgs [--volume V]
//
// With --regexp, PATTERN is an extended regular expression that must match a
// whole identifier; without it, PATTERN is an identifier.
#include <cstdio>
#include <optional>
#include <regex>
#include <string>

#include "platform/files.h"
#include "platform/hosted/conventions/receipts.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "simulator/tools/tools.h"

namespace simulator::tools {
namespace {

namespace conventions = platform::hosted::conventions;
namespace plist = platform::plist;
namespace path = platform::path;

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

// The receipts the request names. A plain identifier is compared, never
// joined to a path, so it cannot reach outside the receipts folder.
std::optional<std::vector<std::string>> matchingIdentifiers(const platform::Services& services,
                                                            const Request& request) {
  std::vector<std::string> identifiers =
      conventions::receiptIdentifiers(services.files, request.volume);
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
  if (auto removed =
          services.files.removeItem(conventions::receiptPath(request.volume, identifier));
      !removed) {
    std::fprintf(stderr, "Unable to forget package '%s' on '%s': %s\n", identifier.c_str(),
                 request.volume.c_str(), removed.error().localizedDescription().c_str());
    return false;
  }
  // The bill of materials may have gone already; the receipt is what counts.
  static_cast<void>(
      services.files.removeItem(conventions::billOfMaterialsPath(request.volume, identifier)));
  std::printf("Forgot package '%s' on '%s'.\n", identifier.c_str(), request.volume.c_str());
  return true;
}

void printInfo(const platform::Services& services, const Request& request,
               const std::string& identifier) {
  // What cannot be read is left blank, as the identifier was listed.
  const auto receipt = conventions::readReceipt(services.files, request.volume, identifier);
  const std::string version = receipt ? receipt->version : "";
  const std::optional<plist::Date> date = receipt ? receipt->installDate : std::nullopt;
  std::printf("package-id: %s\nversion: %s\nvolume: %s\ninstall-time: %lld\n", identifier.c_str(),
              version.c_str(), request.volume.c_str(),
              date ? static_cast<long long>(date->secondsSinceReferenceDate +
                                            plist::kSecondsFrom1970ToReferenceDate)
                   : 0LL);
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
