// The copies of a product the tool offers to remove: those launch services
// knows, then those in the users' trash.
#include "Installers/Common/src/ProductDiscovery.h"

#include <algorithm>
#include <array>
#include <optional>
#include <regex>

#include "platform/bundle.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "products/ProductRegistry.h"

namespace installer {
namespace {

constexpr std::string_view kUsersFolder = "/Users";
constexpr std::string_view kUserNamePlaceholder = "<username>";
constexpr std::string_view kTrashFormat = "/Users/%@/.Trash";

// The regular-expression engine of the system breaks lines at more
// characters than this one's (vertical tab, form feed, next line, line and
// paragraph separators); they become line feeds, which both break at.
std::string withLineBreaksAsLineFeeds(std::string_view name) {
  constexpr std::array<std::string_view, 5> kOtherLineBreaks = {"\v", "\f", "\xC2\x85",
                                                                "\xE2\x80\xA8", "\xE2\x80\xA9"};
  std::string text(name);
  for (const std::string_view lineBreak : kOtherLineBreaks)
    text = platform::replacingOccurrences(text, lineBreak, "\n");
  return text;
}

std::vector<std::string> entriesOf(platform::FileSystem& files, std::string_view folder) {
  auto entries = files.listDirectory(folder);
  return entries ? std::move(*entries) : std::vector<std::string>();
}

// Every name in "/Users" is tried, a real home or not; each trash is listed
// once, whichever products are looked for in it by name.
std::vector<std::vector<std::string>> trashedCopies(
    platform::FileSystem& files, const std::vector<const products::Product*>& products) {
  std::vector<std::regex> trashedNames;
  for (const products::Product* product : products)
    trashedNames.emplace_back(std::string(product->trashedNamePattern),
                              std::regex::ECMAScript | std::regex::multiline);
  std::vector<std::vector<std::string>> copies(products.size());
  for (const std::string& name : entriesOf(files, kUsersFolder)) {
    const std::string trash = platform::format(kTrashFormat, name);
    std::optional<std::vector<std::string>> entries;
    for (std::size_t row = 0; row < products.size(); ++row) {
      for (const std::string_view pathTemplate : products[row]->trashedCopies) {
        std::string trashed =
            platform::replacingOccurrences(pathTemplate, kUserNamePlaceholder, name);
        if (files.exists(trashed)) copies[row].push_back(std::move(trashed));
      }
      if (products[row]->trashedNamePattern.empty()) continue;
      // The name alone decides: a file named like a copy counts too.
      if (!entries) entries = entriesOf(files, trash);
      for (const std::string& entry : *entries)
        if (std::regex_search(withLineBreaksAsLineFeeds(entry), trashedNames[row]))
          copies[row].push_back(platform::path::appendingComponent(trash, entry));
    }
  }
  return copies;
}

// A copy registered where it lies in a trash is found both ways; it is one
// copy, listed, confirmed and sent once, at its first place.
std::vector<FoundCopy> oneEntryPerCopy(std::vector<std::string> registered,
                                       std::vector<std::string> trashed) {
  std::vector<FoundCopy> copies;
  const auto add = [&copies](std::string path, bool isRegistered) {
    const auto same = std::find_if(copies.begin(), copies.end(), [&](const FoundCopy& copy) {
      return platform::path::withoutTrailingSlashes(copy.path) ==
             platform::path::withoutTrailingSlashes(path);
    });
    FoundCopy& copy = same != copies.end() ? *same : copies.emplace_back(FoundCopy{std::move(path)});
    (isRegistered ? copy.registered : copy.inTrash) = true;
  };
  for (std::string& path : registered) add(std::move(path), true);
  for (std::string& path : trashed) add(std::move(path), false);
  return copies;
}

}  // namespace

platform::Result<std::vector<std::vector<FoundCopy>>> InstalledCopiesOfProducts(
    const platform::Services& services, const std::vector<std::string_view>& bundleIdentifiers,
    const DiscoveryDiagnostics& diagnostics) {
  if (bundleIdentifiers.empty()) return std::vector<std::vector<FoundCopy>>();
  QUIL_ASSIGN_OR_RETURN(editors, ApplicationsEditingPdfDocuments(services, diagnostics));
  std::vector<std::vector<std::string>> registered(bundleIdentifiers.size());
  for (const std::string& application : editors) {
    const auto bundle = platform::Bundle::open(services.files, application);
    const auto identifier = bundle ? bundle->bundleIdentifier() : std::nullopt;
    if (!identifier) continue;
    for (std::size_t row = 0; row < bundleIdentifiers.size(); ++row)
      if (*identifier == bundleIdentifiers[row]) registered[row].push_back(application);
  }
  // An identifier the registry lacks is looked for in the trash as the
  // viewer.
  std::vector<const products::Product*> rows;
  for (const std::string_view identifier : bundleIdentifiers) {
    const products::Product* product = products::ProductWithIdentifier(identifier);
    rows.push_back(product ? product : &products::kPerusa);
  }
  auto trashed = trashedCopies(services.files, rows);
  std::vector<std::vector<FoundCopy>> copies;
  for (std::size_t row = 0; row < bundleIdentifiers.size(); ++row)
    copies.push_back(oneEntryPerCopy(std::move(registered[row]), std::move(trashed[row])));
  return copies;
}

platform::Result<std::vector<FoundCopy>> InstalledProductCopies(
    const platform::Services& services, std::string_view bundleIdentifier,
    const DiscoveryDiagnostics& diagnostics) {
  QUIL_ASSIGN_OR_RETURN(copies,
                        InstalledCopiesOfProducts(services, {bundleIdentifier}, diagnostics));
  return std::move(copies.front());
}

std::vector<std::string> PathsOf(const std::vector<FoundCopy>& copies) {
  std::vector<std::string> paths;
  for (const FoundCopy& copy : copies) paths.push_back(copy.path);
  return paths;
}

}  // namespace installer
