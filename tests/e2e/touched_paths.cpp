/*
 * Works out which paths a run of the tool dealt with and which of them a given user could have put
 * something at. PathsARunTouched gathers the paths from the manifests before and after and from
 * the run's log. UserCanPlantAt decides from owners, groups and mode bits on the machine as it
 * stands at the call, and the two functions after it apply that to whole sets.
 * OnePlacePerTreatment then thins a list of places down to one for each way the run treated them.
 */
#include "tests/e2e/touched_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/conventions/user_database.h"
#include "platform/path.h"

namespace quiltest {
namespace {

namespace conventions = platform::hosted::conventions;

// "[path]" in the helper's lines; "Removed path." and "Not found: path." in
// the remover's.
const std::regex kBracketedPath(R"(\[(/[^\]]*)\])");
// The last full stop belongs to the sentence, not to the path: "Removed /a/b.plist." gives
// /a/b.plist.
const std::regex kRemoverLine(R"((?:Removed|Not found:) (/.*)\.$)");

// The log's lines without the dates that start its entries; a remover's
// first line follows the date of the entry it starts.
std::vector<std::string> linesOf(std::string_view log) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(log)};
  for (std::string line; std::getline(in, line);) {
    // Only a dash near the start ends a date; a later " - " may be part of a path. In "01/02/24 -
    // Removed /x." it is at index 8, and the line becomes "Removed /x.", which kRemoverLine can
    // then match as a whole.
    if (const auto dash = line.find(" - "); dash != std::string::npos && dash < 12)
      line = line.substr(dash + 3);
    lines.push_back(std::move(line));
  }
  return lines;
}

// A line may hold several bracketed paths, but the remover's form has to be the entire line.
// Duplicates stay in the list.
std::vector<std::string> pathsNamedIn(std::string_view log) {
  std::vector<std::string> named;
  for (const std::string& line : linesOf(log)) {
    for (std::sregex_iterator it(line.begin(), line.end(), kBracketedPath), end; it != end; ++it)
      named.push_back((*it)[1]);
    std::smatch match;
    if (std::regex_match(line, match, kRemoverLine)) named.push_back(match[1]);
  }
  return named;
}

bool hasGroup(const TestMachine& machine, const simulator::MachineUser& user, gid_t group) {
  // The user's primary group is checked first, as the group file need not list the user as a
  // member of it.
  if (group == user.gid) return true;
  for (const auto& entry :
       conventions::parseGroup(machine.readFile(std::string(conventions::kGroupPath)))) {
    if (entry.gid == group &&
        std::find(entry.members.begin(), entry.members.end(), user.name) != entry.members.end())
      return true;
  }
  return false;
}

// Whether `user` has the `access` bits (read, write, search: 4, 2, 1) on
// the item.
bool userMay(const TestMachine& machine, const struct stat& item,
             const simulator::MachineUser& user, unsigned access) {
  // Just one class of bits applies, as in the system's own check: an owner who asks to write to an
  // item of mode 0577 is refused, although everyone else may.
  if (item.st_uid == user.uid) return ((item.st_mode >> 6) & access) == access;
  if (hasGroup(machine, user, item.st_gid)) return ((item.st_mode >> 3) & access) == access;
  return (item.st_mode & access) == access;
}

// Whether `user` can make and remove items in `folder`, reached from "/".
bool canWriteIn(const TestMachine& machine, const std::string& folder,
                const simulator::MachineUser& user) {
  namespace path = platform::path;
  struct stat status;
  // 3 is write and search together, both needed to make or remove an entry. lstat does not follow
  // a link, so a link to a folder is not taken for one.
  if (::lstat(machine.host(folder).c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      !userMay(machine, status, user, 3))
    return false;
  // Each folder above needs search alone. For /a/b that means /a and then /; for / itself the loop
  // does not run.
  for (std::string above = folder; above != "/";) {
    above = path::deletingLastComponent(above);
    if (::lstat(machine.host(above).c_str(), &status) != 0 || !userMay(machine, status, user, 1))
      return false;
  }
  return true;
}

// "folder", "file" (anything else) or "none", as the manifest has it.
std::string typeIn(const MachineManifest& manifest, const std::string& macPath) {
  const auto found = manifest.items().find(macPath);
  if (found == manifest.items().end()) return "none";
  // The manifest keeps the mode as octal text, type bits included, so "040755" is a folder.
  return S_ISDIR(std::stoul(found->second, nullptr, 8)) ? "folder" : "file";
}

// The log's lines that name `macPath` itself, with the path taken out.
std::vector<std::string> linesNaming(std::string_view log, const std::string& macPath) {
  std::vector<std::string> lines;
  for (const std::string& line : linesOf(log)) {
    for (const std::string& form : {"[" + macPath + "]", " " + macPath + "."}) {
      // The bracketed form may stand anywhere in a line, the bare one only at its end. Otherwise
      // /a/b would be found in "Removed /a/b.plist.".
      if (const auto at = line.find(form);
          at != std::string::npos && (form[0] == '[' || at + form.size() == line.size())) {
        // With the path replaced, lines about different items can be compared: "Removed /a/b." and
        // "Removed /a/c." both become "Removed<>".
        lines.push_back(line.substr(0, at) + "<>" + line.substr(at + form.size()));
      }
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

std::set<std::string> PathsARunTouched(const MachineManifest& before, const MachineManifest& after,
                                       std::string_view runLog) {
  std::set<std::string> touched;
  // The manifests show only lasting differences. The log adds paths that look the same before and
  // after, for instance one the remover reported as not found.
  for (const std::string& path : before.goneIn(after)) touched.insert(path);
  for (const std::string& path : before.differingPaths(after))
    if (after.holds(path)) touched.insert(path);
  for (std::string path : pathsNamedIn(runLog)) {
    // Names with a pattern in them stand for no path.
    if (path.find('<') == std::string::npos) touched.insert(std::move(path));
  }
  return touched;
}

bool UserCanPlantAt(const TestMachine& machine, const std::string& macPath,
                    const simulator::MachineUser& user) {
  namespace path = platform::path;
  struct stat item;
  // Looks at the item itself even if it is a link, because replacing it depends on the link's
  // owner and not on its target's.
  const bool present = ::lstat(machine.host(macPath).c_str(), &item) == 0;
  // The nearest folder there is: missing ones the user makes.
  std::string folder = path::deletingLastComponent(macPath);
  struct stat status;
  // If only /a exists, /a/b/c/d ends up at /a. `status` then describes the folder found, which the
  // sticky check below reads; for an item that is present, this is its direct parent.
  while (::lstat(machine.host(folder).c_str(), &status) != 0) {
    if (folder == "/") return false;
    folder = path::deletingLastComponent(folder);
  }
  if (!canWriteIn(machine, folder, user)) return false;
  // In a sticky folder only the owners of an item, or of the folder, may
  // replace it.
  return !(present && (status.st_mode & S_ISVTX) && item.st_uid != user.uid &&
           status.st_uid != user.uid);
}

std::vector<std::string> TouchedUserWritablePaths(const TestMachine& machine,
                                                  const std::set<std::string>& touched,
                                                  const simulator::MachineUser& user) {
  namespace path = platform::path;
  std::set<std::string> plantable;
  for (const std::string& item : touched) {
    // Goes through the folders above as well, since whoever can replace a folder decides what is
    // found under it. "/" itself is left out. The set makes the result sorted and free of
    // duplicates.
    for (std::string place = item; place != "/"; place = path::deletingLastComponent(place)) {
      if (UserCanPlantAt(machine, place, user)) plantable.insert(place);
    }
  }
  return {plantable.begin(), plantable.end()};
}

std::vector<std::string> UnplannedUserWritablePaths(const TestMachine& machine,
                                                    const std::set<std::string>& reached,
                                                    const std::set<std::string>& planned,
                                                    const simulator::MachineUser& user) {
  namespace path = platform::path;
  // A planned folder covers what is below it: with /a/b planned, /a/b/c counts as planned too.
  const auto isPlanned = [&](const std::string& place) {
    for (std::string item = place; item != "/"; item = path::deletingLastComponent(item))
      if (planned.contains(item)) return true;
    return false;
  };
  std::vector<std::string> unplanned;
  // Tests only the reached places themselves, not the folders above them.
  for (const std::string& place : reached)
    if (UserCanPlantAt(machine, place, user) && !isPlanned(place)) unplanned.push_back(place);
  return unplanned;
}

// Two files of one folder that were both removed and logged in the same words share a treatment,
// and only the first in the order of `places` is kept. A place the run did not touch itself, such
// as a folder above a touched item, is always kept.
std::vector<std::string> OnePlacePerTreatment(const std::vector<std::string>& places,
                                              const std::set<std::string>& touched,
                                              const MachineManifest& before,
                                              const MachineManifest& after,
                                              std::string_view runLog) {
  const auto changed = before.differingPaths(after);
  std::set<std::string> treatments;
  std::vector<std::string> chosen;
  for (const std::string& place : places) {
    if (touched.contains(place)) {
      // The parts are joined by line breaks, and linesNaming returns its lines sorted, so the
      // order in which the log mentions an item makes no difference.
      std::string treatment = platform::path::deletingLastComponent(place) + "\n" +
                              typeIn(before, place) + "\n" + typeIn(after, place) + "\n" +
                              (changed.contains(place) ? "changed" : "same");
      for (const std::string& line : linesNaming(runLog, place)) treatment += "\n" + line;
      if (!treatments.insert(treatment).second) continue;
    }
    chosen.push_back(place);
  }
  return chosen;
}

}  // namespace quiltest
