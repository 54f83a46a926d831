// The real helper removing two editor copies of different tracks for the
// signed stand-in tool, on a machine that also holds a viewer copy and two
// users: every item of the two copies goes, and nothing else that was
// there before, except what the other removal steps own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "cleaner-helper/TFRemoverTool.h"
#include "cleaner-helper/protocol/EditorInstallation.h"
#include "platform/hosted/conventions/receipts.h"
#include "platform/path.h"
#include "simulator/machine/editor_copies.h"
#include "simulator/machine/product_layout.h"
#include "simulator/products/product_layout.h"
#include "tests/e2e/helper_run.h"
#include "tests/helper/remover_fixture.h"

namespace quiltest {
namespace {

namespace conventions = platform::hosted::conventions;
namespace stand_ins = simulator::stand_ins;
using platform::files::FileType;
using simulator::ProductCopySpec;
using simulator::RemoverToolSpec;
using testing::Contains;
using testing::HasSubstr;

using Manifest = std::map<std::string, FileType>;

// What lies below each of these changes while the machine runs.
constexpr std::string_view kVolatile[] = {
    "/private/tmp",
    "/private/var/log",
    "/private/var/run",
    "/private/var/folders",
    "/private/var/db/quil-stand-ins",
};

// What the shared-component, Office and end-of-run steps own, by the
// beginning of its path: theirs to take, whether they are built yet or not.
constexpr std::string_view kOwnedByOtherSteps[] = {
    "/Library/Internet Plug-",
    "/Library/Preferences/com.korvath.quillar.pdfviewer.plist",
    "/Library/Google",
    "/Library/Automator",
    "/Library/PDF Services",
    "/Library/Application Support/Korvath/WebExtnUtils",
    "/Library/Application Support/Korvath/MACPGSM",
    "/Library/Application Support/Korvath/Korvath PDF",
    "/Library/Application Support/Korvath/Quillar",
    "/Library/Application Support/Mozilla",
    "/Library/Application Support/Microsoft",
    "/Applications/Microsoft",
};
// Paths relative to a home folder, with no leading slash; the test puts "/Users/alice/" and
// "/Users/bob/" before them. They are matched as plain beginnings, so "Library/Caches/Quillar"
// also covers a name such as "Library/Caches/Quillar.x".
constexpr std::string_view kOwnedByOtherStepsInHomes[] = {
    "Library/Application Support/Google",
    "Library/Application Support/Korvath/Quillar",
    "Library/Application Support/Korvath/com.korvath.UPDKXHelper",
    "Library/Group Containers",
    "Library/Application Scripts",
    "Library/Caches/Quillar",
    "Library/Preferences/com.korvath.quillar_webcapture.plist",
    "Library/Preferences/com.korvath.Quillar.Pro.plist",
    "Library/Preferences/com.korvath.Quillar.Uninstaller.plist",
    "Library/Preferences/com.korvath.KorvathQuilCEFHelper.plist",
    "Library/Preferences/com.korvath.refinexKX.plist",
    "Library/Preferences/com.korvath.Synchronizer.KX.plist",
};

// Matches whole path components: the root "/private/tmp" takes "/private/tmp/x" but not
// "/private/tmpx". The index stays inside the path, because a path that begins with the root and
// is not equal to it is longer than the root.
bool isAtOrBelowAny(std::string_view path, const std::vector<std::string>& roots) {
  return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
    return path == root || (path.starts_with(root) && path[root.size()] == '/');
  });
}
// A plain text comparison with no component boundary, unlike isAtOrBelowAny, so a list entry may
// stop in the middle of a name, as "/Library/Internet Plug-" does.
bool startsWithAny(std::string_view path, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& prefix) { return path.starts_with(prefix); });
}

// The walk yields paths relative to the root, and the added slash makes the keys comparable with
// the absolute paths in the lists. A failed walk throws, since an empty manifest would let the
// removal checks pass without having looked at anything.
Manifest manifestOf(TestMachine& machine) {
  Manifest manifest;
  const auto entries = machine.files().walk("/");
  if (!entries) throw std::runtime_error(entries.error().localizedDescription());
  for (const auto& entry : *entries) manifest["/" + entry.relativePath] = entry.type;
  return manifest;
}

// The volume decides where the receipts of packages bound to the copy's own volume are expected;
// the test leaves it at "/" for both copies.
struct RemovedCopy {
  std::string app;
  std::string track;
  std::string volume = "/";
};

// Every item the removal of `copy` takes: what its installer laid beside
// the file list, the list's items, the application and its folder.
std::vector<std::string> itemsOf(const RemovedCopy& copy) {
  // The folder enters the list itself, and isAtOrBelowAny then covers whatever lies in it. The
  // relative layout entries added below are therefore covered twice, the absolute ones outside the
  // folder just once.
  const std::string folder = platform::path::deletingLastComponent(copy.app);
  std::vector<std::string> items = {
      copy.app,
      folder,
      platform::format(cleaner::kApplicationManagerReferenceFormat, copy.track),
  };
  // Packages of another kind than Always are passed over, so this list demands nothing about their
  // receipts. For the rest both the receipt and the bill of materials must go, from the copy's
  // volume or from "/" as the package says.
  for (const auto& package : cleaner::kEditorPackages) {
    if (package.kind != cleaner::EditorPackageKind::Always) continue;
    const std::string id = simulator::InstalledPackageIdentifier(package, copy.track);
    const std::string volume = package.onCopyVolume ? copy.volume : "/";
    items.push_back(conventions::receiptPath(volume, id));
    items.push_back(conventions::billOfMaterialsPath(volume, id));
  }
  // Track "11" has a layout of its own whose paths are used as written. The other tracks share one
  // layout, and withTrackName adapts its paths to the track.
  const bool version11 = copy.track == "11";
  const auto layout = simulator::readProductLayout(version11 ? simulator::kVersion11EditorLayout
                                                             : simulator::kEditorLayout);
  for (const auto& entry : layout.value()) {
    const std::string path =
        version11 ? entry.path : simulator::withTrackName(entry.path, copy.track);
    // A relative entry is counted from the folder that holds the application, not from inside the
    // application.
    items.push_back(
        platform::path::isAbsolute(path) ? path : platform::path::appendingComponent(folder, path));
  }
  return items;
}

// What every editor copy shares, gone with the last of them.
const std::vector<std::string> kSharedEditorItems = {
    cleaner::ProductInstallerLogPath("com.korvath.Quillar.Pro"),
    cleaner::ProductInstallerLogPath(cleaner::kRefinexBundleIdentifier),
    std::string(stand_ins::kApplicationManagerFolder),
    std::string(stand_ins::kApplicationManagerSupportFolder),
    std::string(stand_ins::kUpdaterFolder),
    "/Library/LaunchDaemons/com.korvath.Quillar.RemoverTool.plist",
    "/Library/PrivilegedHelperTools/com.korvath.Quillar.RemoverTool",
};

// The track is given beside the copy because the version 11 spec sets none, while the checks need
// "11" as a preference key and in the expected log text.
struct SecondCopyCase {
  const char* name;
  ProductCopySpec copy;
  const char* track;
  friend void PrintTo(const SecondCopyCase& c, std::ostream* out) { *out << c.name; }
};

class EditorCopiesEndToEnd : public testing::TestWithParam<SecondCopyCase> {
 protected:
  EditorCopiesEndToEnd()
      : machine_(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}, .trustTestSigning = true}) {}

  // A missing file answers false before readPlist is tried, so a deleted preferences file counts
  // as the key being gone. For a key that must stay, the same answer makes the check fail.
  bool hasPreference(std::string_view user, std::string_view domain, const char* key) {
    const std::string file =
        "/Users/" + std::string(user) + "/Library/Preferences/" + std::string(domain) + ".plist";
    return machine_.exists(file) && machine_.readPlist(file).value.find(key) != nullptr;
  }

  TestMachine machine_;
};

TEST_P(EditorCopiesEndToEnd, TakeEveryItemOfBothCopiesAndNothingElse) {
  installToolBundle(machine_, SenderKind::SignedTool);
  // The first copy's own tool fails, the second has none: the uninstall
  // sequence removes both.
  const std::string kx = machine_.installQuillar(
      {.track = "KX",
       .version = "21.001.20145",
       .removerTool = RemoverToolSpec{.behaviour = {.exitStatus = 3, .removes = false}}});
  const std::string second = machine_.installQuillar(GetParam().copy);
  const std::string viewer = machine_.installPerusa({.track = "KX", .version = "21.001.20145"});
  // Taken after the last installation and before the run. The tool bundle is thus among the things
  // that must survive, while what the run itself installs is not in the snapshot.
  const Manifest before = manifestOf(machine_);

  const auto run =
      runHelper(machine_, SenderKind::SignedTool,
                {{"--delay", "2", "--quillar", kx, "--quillar", second, "--cleaner", kToolBundle}});
  ASSERT_EQ(run.helperExitStatus, 0);
  const Manifest after = manifestOf(machine_);

  std::vector<std::string> mustGo = kSharedEditorItems;
  for (const RemovedCopy& copy : {RemovedCopy{kx, "KX"}, RemovedCopy{second, GetParam().track}}) {
    const auto items = itemsOf(copy);
    mustGo.insert(mustGo.end(), items.begin(), items.end());
  }
  std::vector<std::string> mayGo(std::begin(kOwnedByOtherSteps), std::end(kOwnedByOtherSteps));
  for (const char* user : {"alice", "bob"})
    for (const auto item : kOwnedByOtherStepsInHomes)
      mayGo.push_back("/Users/" + std::string(user) + "/" + std::string(item));
  const std::vector<std::string> notJudged(std::begin(kVolatile), std::end(kVolatile));

  // The loop goes over the first snapshot, so files that the run creates are not judged. Required
  // removals are tested before tolerated ones: a path that fits both lists must still be gone.
  for (const auto& [path, type] : before) {
    if (isAtOrBelowAny(path, notJudged)) continue;
    if (isAtOrBelowAny(path, mustGo)) {
      EXPECT_EQ(after.count(path), 0u) << "left behind: " << path;
    } else if (!startsWithAny(path, mayGo)) {
      EXPECT_EQ(after.count(path), 1u) << "removed: " << path;
    }
  }
  // The loop would stay silent about a viewer that was absent from the first snapshot as well;
  // this asks for it outright.
  EXPECT_TRUE(after.count(viewer));

  // The editor copies' keys go from every user's preferences (unless the
  // whole file went), the viewer's stay.
  for (const char* user : {"alice", "bob"}) {
    // Polled, so that a preference change may still show up after the helper has exited. The
    // viewer's key is looked at after this wait, once the editor keys are gone, so that a removal
    // that took too much would be seen.
    EXPECT_TRUE(eventually([&] {
      return !hasPreference(user, "com.korvath.Quillar.Pro", "KX") &&
             !hasPreference(user, "com.korvath.Quillar.Pro", GetParam().track);
    })) << user;
    EXPECT_TRUE(hasPreference(user, "com.korvath.Perusa", "KX")) << user;
  }

  // Both uninstall logs are in the shared log, after the dispatch's lines.
  const auto log = readSharedLog(machine_);
  // Counts messages, not occurrences: a folded uninstall log is one message, however many of its
  // lines hold the text.
  const auto entryWith = [&](const std::string& text) {
    return std::count_if(log.messages.begin(), log.messages.end(),
                         [&](const std::string& m) { return m.find(text) != std::string::npos; });
  };
  // Exactly one message for each track: none would mean that a copy's reference was left out, two
  // that it was reported by both removals.
  for (const char* track : {"KX", GetParam().track}) {
    EXPECT_EQ(entryWith("Removed " +
                        platform::format(cleaner::kApplicationManagerReferenceFormat, track) + "."),
              1)
        << log.raw;
  }
  // The 1 in brackets is the termination reason, not the exit status, which this copy's tool was
  // told to make 3.
  EXPECT_THAT(log.messages,
              Contains(HasSubstr("CleanerHelper: Launch of RemoverTool [" + kx +
                                 "/Contents/Helpers/Quillar Uninstaller.app/Contents/MacOS/"
                                 "RemoverTool] terminated unexpectedly. Termination Reason=[1]")));
  EXPECT_THAT(log.messages, Contains(HasSubstr("CleanerHelper: RemoverTool doesn't exist at [" +
                                               second + "/Contents/")));
  // The manager is shared, so the first removal has to leave it for the copy that remains. One
  // entry across both logs shows that it was not taken twice.
  EXPECT_EQ(entryWith("Removed the application manager."), 1) << "with the second copy";
}

// The two cases take the two branches of itemsOf: version 11 with its own layout, Beta with the
// common one adapted to its track. The lambda's result becomes part of the test's name, where
// GoogleTest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    SecondCopies, EditorCopiesEndToEnd,
    testing::Values(SecondCopyCase{"Version11", {.version = "11.0.10"}, "11"},
                    SecondCopyCase{
                        "BetaTrack", {.track = "Beta", .version = "22.001.20001"}, "Beta"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quiltest
