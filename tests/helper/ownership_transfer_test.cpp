// Handing the shared components to the copy that stays: what lands where,
// from which copy, and the system-log line of every outcome.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "cleaner-helper/remover/TFRemoverTool.h"
#include "platform/hosted/conventions/paths.h"
#include "protocol/HandedOverComponents.h"
#include "simulator/testing/test_machine.h"

namespace {

namespace components = shared_components;
using namespace handed_over;
using quiltest::TestMachine;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Matcher;
using testing::MatchesRegex;

// Calls the remover's hand-over operations on a simulated machine and compares the files in place
// with their sources, then the exact lines of the system log. The fixture installs an editor and a
// viewer copy and removes the pieces in place, since a copy onto an existing item fails. From
// there the cases change the set-up, for example with a missing source, an unusable track or a
// planted link, and state what must arrive and what is logged. Browser plug-ins stop at the first
// failure, while the Firefox companions go on.
const std::string kEditorKX = "/Applications/Korvath Quillar KX/Korvath Quillar Pro.app";
const std::string kEditor11 = "/Applications/Korvath Quillar XI Pro/Korvath Quillar Pro.app";
const std::string kViewer = "/Applications/Korvath Perusa.app";

using ProductCopySpecOrNone = std::optional<simulator::ProductCopySpec>;

std::string firefoxStaged(const FirefoxPiece& piece, std::string_view track = "KX") {
  return StagedPath(piece, track);
}
// The index matters: manifest, host and library are copied and logged in this order after the
// packed extension, and the expected log lines of the cases rely on it.
const FirefoxPiece& kManifest = kPackedExtensionCompanions[0];
const FirefoxPiece& kHost = kPackedExtensionCompanions[1];
const FirefoxPiece& kLibrary = kPackedExtensionCompanions[2];

const std::string kSuccessKX =
    "RemoverTool: Successfully transfered the firefox extension ownership to [" + kEditorKX + "]";
std::string notStaged(const std::string& staged) {
  return "RemoverTool: Not able to transfer ownership of firefox extension as the extension is "
         "not present at [" +
         staged + "]";
}

// A machine with an editor copy of track "KX" and a viewer copy, whose other
// copies' removal took the browser plug-ins, their preference, the print
// components and the Firefox pieces in place away.
class OwnershipTransferTest : public testing::Test {
 public:  // for the set-ups of the case tables
  OwnershipTransferTest() : remover(machine.services()) {
    machine.installQuillar({.track = "KX", .version = "21.0.1"});
    machine.installPerusa({.track = "KX", .version = "21.0.1"});
    for (const auto& item : components::kBrowserPlugins) remove(item.path);
    for (const auto& item : components::kPrintComponents) remove(item.path);
    takeAwayTheFirefoxPiecesInPlace();
  }

  // Just the active places are emptied; the staged originals stay, as they are what the hand-over
  // copies from.
  void takeAwayTheFirefoxPiecesInPlace() {
    for (const FirefoxPiece* piece : kFirefoxPieces) remove(ActivePath(*piece));
  }

  // remove_all takes a link itself and not its target, and a path that is not there is no error,
  // so set-ups can call it without checking.
  void remove(std::string_view macPath) { std::filesystem::remove_all(machine.host(macPath)); }

  // What the operations under test wrote to the system log.
  std::vector<std::string> systemLog() const {
    // A log that does not exist yet counts as empty, which lets a case expect silence. Of a line,
    // the part after the first "]: " is kept, so brackets later in the message stay.
    std::vector<std::string> messages;
    if (!machine.exists(platform::hosted::conventions::kSystemLogPath)) return messages;
    std::istringstream log(machine.readFile(platform::hosted::conventions::kSystemLogPath));
    for (std::string line; std::getline(log, line);)
      messages.push_back(line.substr(line.find("]: ") + 3));
    return messages;
  }

  // The item at `active` is the very one at `source`, marker and all.
  void expectCopyOf(const std::string& source, std::string_view active, PieceKind kind) {
    // For a bundle the Info.plist stands for the whole: it must exist in place and equal the
    // source's. A single file has an empty marker and is compared itself.
    const std::string marker = kind == PieceKind::Folder ? "/Contents/Info.plist" : "";
    ASSERT_TRUE(machine.exists(std::string(active) + marker)) << active;
    EXPECT_EQ(machine.readFile(std::string(active) + marker), machine.readFile(source + marker))
        << active;
  }

  std::string webBrowserUsePath() const {
    const auto preferences = machine.readPlist(kPluginPreferences);
    const auto* value = preferences.value.asDictionary();
    // An absent key and a value that is no text both read as "", so a comparison with the expected
    // URL fails plainly for either.
    const auto entry = value->find(std::string(kWebBrowserUsePathKey));
    return entry == value->end() || !entry->second.asString() ? "" : *entry->second.asString();
  }

  // Declared before the remover because members are built in this order, and the remover takes its
  // services from the machine.
  TestMachine machine;
  TFRemoverTool remover;
};

// ---- Browser plug-ins

TEST_F(OwnershipTransferTest, BothPluginsComeFromTheOwnersBundleAndThePreferenceNamesIt) {
  remover.transferOwnershipOfBrowserPlugins(kViewer);

  for (const Relocation& plugin : kBrowserPluginSources)
    expectCopyOf(kViewer + "/" + std::string(plugin.source), plugin.destination, PieceKind::Folder);
  // The preference is a file URL and not a path: the space becomes %20 and a slash closes the
  // bundle's name.
  EXPECT_EQ(webBrowserUsePath(), "file://localhost/Applications/Korvath%20Perusa.app/");
  EXPECT_THAT(systemLog(),
              ElementsAreArray({"RemoverTool: Successfully transfered the ownership of pdfviewer "
                                "browser pluings to [" +
                                kViewer + "]"}));
}

// One way to make the plug-in hand-over fail. The set-up gets the whole fixture, which is why its
// helpers are public, and the lines are matchers so that a case can use a fixed text or a pattern.
struct PluginCase {
  const char* name;
  std::function<void(OwnershipTransferTest&)> setUp;
  bool firstCopied;
  std::vector<Matcher<std::string>> lines;
  friend void PrintTo(const PluginCase& test, std::ostream* out) { *out << test.name; }
};

class PluginTransfer : public OwnershipTransferTest,
                       public testing::WithParamInterface<PluginCase> {};

TEST_P(PluginTransfer, StopsAtItsFirstFailureAndThenLeavesThePreference) {
  GetParam().setUp(*this);
  // Taken before the call so that the check holds whether or not the installs left a preference
  // file behind.
  const bool preferenceBefore = machine.exists(kPluginPreferences);

  remover.transferOwnershipOfBrowserPlugins(kEditorKX);

  // What was copied before the failure stays; nothing is rolled back when the second plug-in is
  // missing.
  if (GetParam().firstCopied)
    expectCopyOf(kEditorKX + "/" + std::string(kBrowserPluginSources[0].source),
                 kBrowserPluginSources[0].destination, PieceKind::Folder);
  EXPECT_FALSE(
      machine.exists(std::string(kBrowserPluginSources[1].destination) + "/Contents/Info.plist"));
  EXPECT_EQ(machine.exists(kPluginPreferences), preferenceBefore) << "not written";
  EXPECT_THAT(systemLog(), ElementsAreArray(GetParam().lines));
}

// Built from kEditorKX, so it has to come after it: constants of one file are initialised from top
// to bottom.
const std::string kFirstSource = kEditorKX + "/" + std::string(kBrowserPluginSources[0].source);
const std::string kSecondSource = kEditorKX + "/" + std::string(kBrowserPluginSources[1].source);

// The two messages for a missing plug-in differ slightly, "plugin's not" for the first and "plugin
// is not" for the second, and both are matched exactly. In the pattern the brackets are escaped,
// and the system's own reason is left open.
INSTANTIATE_TEST_SUITE_P(
    Cases, PluginTransfer,
    testing::Values(
        PluginCase{"FirstCopiedSecondMissing",
                   [](auto& test) { test.remove(kSecondSource); },
                   true,
                   {"RemoverTool: Not able to transfer owenership of pdfviewer browser plugin as "
                    "plugin is not present at [" +
                    kSecondSource + "]"}},
        PluginCase{"FirstMissing",
                   [](auto& test) { test.remove(kFirstSource); },
                   false,
                   {"RemoverTool: Not able to transfer owenership of pdfviewer browser plugin as "
                    "plugin's not present at [" +
                    kFirstSource + "]"}},
        // The copy never replaces what is there.
        PluginCase{
            "FirstInPlaceAlready",
            [](auto& test) { test.machine.makeFolder(kBrowserPluginSources[0].destination); },
            false,
            {MatchesRegex("RemoverTool: Error in copying the plugin \\[" + kFirstSource +
                          "\\] to /Library/Internet Plug-Ins/ Error = \\[.+\\]")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnershipTransferTest, APreferenceThatCannotBeWrittenIsLogged) {
  // A folder under the file's name makes the write fail even for root, which a permission bit
  // would not.
  machine.makeFolder(kPluginPreferences);

  remover.transferOwnershipOfBrowserPlugins(kEditorKX);

  EXPECT_THAT(systemLog(), ElementsAreArray({"RemoverTool: Could not update the WebBrowserUsePath "
                                             "in [" +
                                             std::string(kPluginPreferences) + "]"}));
}

TEST_F(OwnershipTransferTest, NoOwnerOrAMissingOneGetsNothingAndNothingIsLogged) {
  for (const std::optional<std::string>& owner :
       {std::optional<std::string>(), std::optional<std::string>("/Applications/Gone.app")}) {
    remover.transferOwnershipOfBrowserPlugins(owner);
    remover.transferOwnershipOfFirefoxExtension(owner);
    remover.transferOwnershipOfPrintComponents(owner);
  }
  EXPECT_THAT(systemLog(), IsEmpty());
  EXPECT_FALSE(machine.exists(kBrowserPluginSources[0].destination));
}

// ---- Firefox extension and print components

// A viewer owner gets its own native messaging host in place, staged under
// the track its file list names, and no other Firefox piece nor print
// component.
TEST_F(OwnershipTransferTest, AViewerOwnerReceivesOnlyItsOwnNativeMessagingHost) {
  // Version 11 shows that viewers have staging names of their own: 11.0.10 is looked up under
  // "11.0", while an editor of that version uses "Q11".
  const struct Case {
    const char* name;
    ProductCopySpecOrNone viewer;  // none: the fixture's of track KX
    const char* stagedUnder;
    bool staged;
  } cases[] = {
      {"TrackKX", std::nullopt, "KX", true},
      {"Version11", ProductCopySpecOrNone({.version = "11.0.10", .place = "/Applications/XI"}),
       "11.0", true},
      {"HostNotStaged", std::nullopt, "KX", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string viewer = kViewer;
    if (test.viewer) viewer = machine.installPerusa(*test.viewer);
    const std::string staged = ViewerStagedHostPath(test.stagedUnder);
    if (!test.staged) remove(staged);
    // After the install and not before it, since an install or the previous case may have left a
    // host in place, and a copy does not replace one.
    remove(ActivePath(kHost));
    machine.writeFile(platform::hosted::conventions::kSystemLogPath, "");

    remover.transferOwnershipOfFirefoxExtension(viewer);
    remover.transferOwnershipOfPrintComponents(viewer);

    if (test.staged) {
      expectCopyOf(staged, ActivePath(kHost), PieceKind::Folder);
      // The print call adds no line for a viewer, so one Firefox line is all the log may hold.
      EXPECT_THAT(systemLog(), ElementsAreArray({"RemoverTool: Successfully transfered the firefox "
                                                 "extension ownership to [" +
                                                 viewer + "]"}));
    } else {
      EXPECT_FALSE(machine.exists(ActivePath(kHost)));
      EXPECT_THAT(systemLog(), ElementsAreArray({notStaged(staged)}));
    }
    EXPECT_FALSE(machine.exists(ActivePath(kPackedExtension)));
    for (const auto& item : components::kPrintComponents) EXPECT_FALSE(machine.exists(item.path));
  }
}

TEST_F(OwnershipTransferTest, TheOwnersTrackStagedEveryPieceWithThePackedExtension) {
  remover.transferOwnershipOfFirefoxExtension(kEditorKX);

  expectCopyOf(firefoxStaged(kPackedExtension), ActivePath(kPackedExtension), PieceKind::File);
  for (const FirefoxPiece& piece : kPackedExtensionCompanions)
    expectCopyOf(firefoxStaged(piece), ActivePath(piece), piece.kind);
  // Four pieces give four identical lines: the message names the owner and not the piece, so the
  // count is what shows that none was left out.
  EXPECT_THAT(systemLog(), ElementsAreArray({kSuccessKX, kSuccessKX, kSuccessKX, kSuccessKX}));
}

TEST_F(OwnershipTransferTest, AVersion11OwnerTakesThePiecesStagedForQ11) {
  machine.installQuillar({.version = "11.0.10"});
  takeAwayTheFirefoxPiecesInPlace();
  // With KX's packed extension gone, a hand-over that looked there by mistake could not pass.
  remove(StagedPath(kPackedExtension, "KX"));

  remover.transferOwnershipOfFirefoxExtension(kEditor11);

  expectCopyOf(StagedPath(kPackedExtension, "Q11"), ActivePath(kPackedExtension), PieceKind::File);
  // Written out in full to pin the layout: the manifest's folder is hidden, ".Q11", while the
  // host's is plain "Q11".
  EXPECT_EQ(StagedPath(kManifest, "Q11"),
            "/Library/Application Support/Mozilla/NativeMessagingHosts/.Q11/"
            "com.korvath.quillar.firefox_webcapture.json");
  expectCopyOf(StagedPath(kManifest, "Q11"), ActivePath(kManifest), PieceKind::File);
  EXPECT_EQ(StagedPath(kHost, "Q11"),
            "/Library/Application Support/Korvath/WebExtnUtils/Q11/NativeMessagingHost.app");
  expectCopyOf(StagedPath(kHost, "Q11"), ActivePath(kHost), PieceKind::Folder);
}

struct FirefoxCase {
  const char* name;
  std::function<void(OwnershipTransferTest&)> setUp;
  std::vector<const FirefoxPiece*> copied;
  std::vector<Matcher<std::string>> lines;
  friend void PrintTo(const FirefoxCase& test, std::ostream* out) { *out << test.name; }
};

class FirefoxTransfer : public OwnershipTransferTest,
                        public testing::WithParamInterface<FirefoxCase> {};

TEST_P(FirefoxTransfer, CopiesWhatIsStagedAndLogsEveryPiece) {
  GetParam().setUp(*this);

  remover.transferOwnershipOfFirefoxExtension(kEditorKX);

  for (const FirefoxPiece* piece : GetParam().copied)
    expectCopyOf(firefoxStaged(*piece), ActivePath(*piece), piece->kind);
  EXPECT_THAT(systemLog(), ElementsAreArray(GetParam().lines));
}

// The inner function keeps a reference to the piece and runs later, when the case starts, so it
// has to be given a piece that outlives the table, like the constants above.
const auto kUnstage = [](const FirefoxPiece& piece) {
  return [&piece](OwnershipTransferTest& test) { test.remove(firefoxStaged(piece)); };
};
const auto kStageUnpackedOnly = [](OwnershipTransferTest& test) {
  test.remove(firefoxStaged(kPackedExtension));
  test.machine.writeFile(firefoxStaged(kUnpackedExtension) + "/Contents/Info.plist", "unpacked");
};
// The editor copy's "TrackName" set to `track`, or taken away.
const auto kRetrack = [](const char* track) {
  return [track](OwnershipTransferTest& test) {
    const std::string infoPath = kEditorKX + "/Contents/Info.plist";
    auto info = test.machine.readPlist(infoPath);
    auto& dictionary = *info.value.asDictionary();
    if (track)
      dictionary["TrackName"] = track;
    else
      dictionary.erase("TrackName");
    test.machine.writeFile(
        infoPath, platform::plist::serialize(info.value, platform::plist::Format::Xml).value());
  };
};
const std::string kNoTrack =
    "RemoverTool: Not able to transfer ownership of firefox extension as the track info is not "
    "available for [" +
    kEditorKX + "]";

// A missing or blocked companion costs one line and the rest is still copied. The unpacked
// extension is tried once the packed one proves missing, and goes in without companions, so that
// case ends with two lines and not four. Without a usable track no staged piece is looked for, and
// one line is all.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirefoxTransfer,
    testing::Values(
        FirefoxCase{"PackedWithoutManifest",
                    kUnstage(kManifest),
                    {&kPackedExtension, &kHost, &kLibrary},
                    {kSuccessKX, notStaged(firefoxStaged(kManifest)), kSuccessKX, kSuccessKX}},
        FirefoxCase{"AnActiveHostStaysAndTheRestIsCopied",
                    [](auto& test) { test.machine.makeFolder(ActivePath(kHost)); },
                    {&kPackedExtension, &kManifest, &kLibrary},
                    {kSuccessKX, kSuccessKX,
                     MatchesRegex("Error in copying the plugin " + firefoxStaged(kHost) + " to " +
                                  ActivePath(kHost) + "\\. Error = \\[.+\\]"),
                     kSuccessKX}},
        FirefoxCase{"OnlyTheUnpackedExtension",
                    kStageUnpackedOnly,
                    {&kUnpackedExtension},
                    {notStaged(firefoxStaged(kPackedExtension)), kSuccessKX}},
        FirefoxCase{"NothingStaged",
                    [](auto& test) { test.remove(firefoxStaged(kPackedExtension)); },
                    {},
                    {notStaged(firefoxStaged(kPackedExtension)),
                     notStaged(firefoxStaged(kUnpackedExtension))}},
        FirefoxCase{"NoTrackName", kRetrack(nullptr), {}, {kNoTrack}},
        FirefoxCase{"ATrackNameThatClimbsOutOfItsFolder", kRetrack("../KX"), {}, {kNoTrack}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnershipTransferTest, PrintComponentsComeFromTheRefinexBesideTheOwner) {
  const std::string folder = "/Applications/Korvath Quillar KX/";
  remove(folder + std::string(kPrintComponentSources[0].source));

  remover.transferOwnershipOfPrintComponents(kEditorKX);
  // The second call meets the component that the first one copied, so it shows the failure on an
  // item in place without another set-up. The missing first component does not keep either call
  // from going on to the second.
  remover.transferOwnershipOfPrintComponents(kEditorKX);

  EXPECT_FALSE(machine.exists(kPrintComponentSources[0].destination));
  expectCopyOf(folder + std::string(kPrintComponentSources[1].source),
               kPrintComponentSources[1].destination, PieceKind::Folder);
  const std::string automatorMissing =
      "RemoverTool: Not able to transfer owenership of print components as plugin is not present "
      "at [" +
      folder + std::string(kPrintComponentSources[0].source) + "]";
  EXPECT_THAT(
      systemLog(),
      ElementsAreArray<Matcher<std::string>>(
          {automatorMissing,
           "RemoverTool: Successfully transfered the ownership of printer component(PDF Services) "
           "to [" +
               kEditorKX + "]",
           automatorMissing,
           MatchesRegex("RemoverTool: Error in copying the Save as Korvath PDF\\.app from " +
                        kEditorKX + " to /Library/PDF Services/, err = .+")}));
}

// ---- Links planted inside the staging folders

class PlantedStagingLinksTest : public OwnershipTransferTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: links of another user";
    machine.writeFile(kSecret, "root only");
  }

  void plantLink(const std::string& macPath, const std::string& target) {
    // The real piece has to make room for the link. lchown then changes the link's owner, where
    // chown would follow it to the target.
    remove(macPath);
    machine.makeLink(macPath, target);
    const auto sam = machine.user("sam");
    ASSERT_EQ(::lchown(machine.host(macPath).c_str(), sam.uid, sam.gid), 0);
  }

  const std::string kSecret = "/private/var/db/secret";
};

TEST_F(PlantedStagingLinksTest, NeverMakeACopyLandBehindThem) {
  // A staging folder that leads elsewhere, and a staged piece that names a
  // file of root's.
  const std::string elsewhere = "/private/var/db/elsewhere";
  machine.writeFile(elsewhere + "/" + std::string(kManifest.name), "root's");
  // Cutting at the last slash takes the manifest's file name off and leaves its staging folder;
  // that folder is replaced, so the path looks right but leads elsewhere.
  plantLink(StagedPath(kManifest, "KX").substr(0, StagedPath(kManifest, "KX").rfind('/')),
            elsewhere);
  // This link is the piece itself and not a folder on the way, and it is treated differently: the
  // copy is made, as a link.
  plantLink(firefoxStaged(kLibrary), kSecret);

  remover.transferOwnershipOfFirefoxExtension(kEditorKX);

  EXPECT_FALSE(machine.exists(ActivePath(kManifest))) << "not read through the link";
  EXPECT_EQ(machine.readFile(elsewhere + "/" + std::string(kManifest.name)), "root's");
  // The piece's copy is the link itself, still theirs, and the file it
  // names is as it was.
  EXPECT_EQ(std::filesystem::read_symlink(machine.host(ActivePath(kLibrary))), kSecret);
  // Setting an owner through the link would have changed root's file instead, so both owners are
  // checked.
  EXPECT_EQ(machine.ownerName(ActivePath(kLibrary)), "sam");
  EXPECT_EQ(machine.readFile(kSecret), "root only");
  EXPECT_EQ(machine.ownerName(kSecret), "root");
  // A planted link affects just its own piece; the host, which comes between the two in order,
  // still arrives.
  expectCopyOf(firefoxStaged(kHost), ActivePath(kHost), PieceKind::Folder);
}

}  // namespace
