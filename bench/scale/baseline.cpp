/*
 * Finds what was removed by comparing a tree from before with one from after, then times find and
 * rm at the same reading and removing. The removed items are named by their paths in the before
 * tree, and it is there that timeFindAndRemove deletes them, so a tree serves for one timing.
 */
#include "bench/scale/baseline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "bench/scale/host_process.h"
#include "platform/hosted/conventions/paths.h"

namespace quilbench {
namespace {

namespace fs = std::filesystem;

// Counts the top itself: a folder of three files gives 4. A link gives 1 even if it leads to a
// folder, as symlink_status does not follow it.
std::size_t entriesOf(const fs::path& top) {
  std::size_t entries = 1;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(top, error))) return entries;
  for (auto it = fs::recursive_directory_iterator(top, error);
       it != fs::recursive_directory_iterator(); it.increment(error))
    ++entries;
  return entries;
}

void compare(const fs::path& before, const fs::path& after, RemovedItems& removed) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(before, error)) {
    const fs::path there = after / entry.path().filename();
    const fs::file_status status = fs::symlink_status(there, error);
    if (!fs::exists(status)) {
      // A missing folder is listed once and not entered, while its whole content is counted: a
      // lost folder of three files adds one top item and four entries.
      removed.topItems.push_back(entry.path().string());
      removed.entries += entriesOf(entry.path());
      continue;
    }
    // Goes deeper only where both sides are real folders. The entry's is_directory follows links,
    // hence the extra is_symlink test; an item whose type changed counts as kept.
    if (fs::is_directory(status) && entry.is_directory(error) && !entry.is_symlink(error))
      compare(entry.path(), there, removed);
  }
}

}  // namespace

RemovedItems removedBetween(const std::string& beforeRoot, const std::string& afterRoot) {
  RemovedItems removed;
  compare(beforeRoot, afterRoot, removed);
  return removed;
}

// The first list is walked to its full depth by the timing, the second just one level down.
HelperFolders foldersTheHelperReads(const std::string& root) {
  // The uninstall logs are looked for in "/Library/Application Support"
  // and root's temporary folder; the people's names come from "/Users".
  return {{root + "/Library/Application Support",
           root + platform::hosted::conventions::temporaryFolderOf(0)},
          {root + "/Users"}};
}

double timeFindAndRemove(const HelperFolders& folders, const RemovedItems& removed) {
  // Written before the clock starts, so its cost is not timed. NUL cannot occur in a path, so
  // names with spaces or line breaks reach rm whole.
  const std::string list = writeNulSeparated(removed.topItems);
  std::vector<std::string> walk{"find"}, listing{"find"};
  walk.insert(walk.end(), folders.walked.begin(), folders.walked.end());
  listing.insert(listing.end(), folders.listed.begin(), folders.listed.end());
  listing.insert(listing.end(), {"-maxdepth", "1"});
  const auto start = std::chrono::steady_clock::now();
  const HostProcessRun walked = runHostProcess(walk);
  const HostProcessRun listed = runHostProcess(listing);
  // xargs splits a list too long for one command line among several rm runs.
  const HostProcessRun gone =
      runHostProcess({"xargs", "-0", "rm", "-rf", "--"}, {.standardInput = list});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Deleted before the check, so a command that failed does not leave the list behind.
  unlink(list.c_str());
  if (walked.exitStatus != 0 || listed.exitStatus != 0 || gone.exitStatus != 0)
    throw std::runtime_error("the baseline's find or rm failed");
  return seconds;
}

}  // namespace quilbench
