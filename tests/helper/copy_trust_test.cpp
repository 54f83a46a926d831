// Which copies and folders root trusts, judged once on what they held when
// opened, and what the helper does with the copies it is asked to remove by
// that judgment and by the copies that stay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "cleaner-helper/remover/CopyTrust.h"
#include "cleaner-helper/remover/StayingCopies.h"
#include "cleaner-helper/remover/TrustedFiles.h"
#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "platform/bundle.h"
#include "protocol/CleanerRequest.h"
#include "protocol/HandedOverComponents.h"
#include "simulator/products/stand_in_behaviour.h"
#include "simulator/testing/test_machine.h"

namespace {

namespace fs = std::filesystem;
using quiltest::TestMachine;
using simulator::ProductCopySpec;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr std::string_view kEditor = cleaner::kEditorBundleIdentifier;
constexpr std::string_view kViewer = cleaner::kViewerBundleIdentifier;
// Where the machine puts an editor of track KX; the tests compare it with the paths the helper's
// code answers.
const std::string kEditorKX = "/Applications/Korvath Quillar KX/Korvath Quillar Pro.app";
const std::string kTrashedEditor = "/Users/sam/.Trash/Korvath Quillar Pro.app";
// A path relative to the bundle, which is why the tests join it to a copy's path with a slash.
const std::string kPlugin = std::string(handed_over::kBrowserPluginSources[0].source);

// Every item of the tree at `macPath` made sam's, as after he copied it.
void giveTreeToSam(const TestMachine& machine, const std::string& macPath) {
  const auto sam = machine.user("sam");
  // The top folder is handled apart from the loop, which yields only what is below it. With lchown
  // a link is itself given to sam, and what it points to is left alone.
  ASSERT_EQ(::lchown(machine.host(macPath).c_str(), sam.uid, sam.gid), 0);
  for (const auto& item : fs::recursive_directory_iterator(machine.host(macPath)))
    ASSERT_EQ(::lchown(item.path().c_str(), sam.uid, sam.gid), 0) << item.path();
}

// The default machine: the administrator alice and the standard user sam.
class CopyTrustTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the copies of another user need root";
  }

  TestMachine machine;
};

// One folder and the judgment expected of it. The path is not known beforehand, since the machine
// decides where it installs a copy, so each case carries a function that lays the folder and
// answers the path.
struct JudgeCase {
  const char* name;
  // Lays the folder and answers its path.
  std::function<std::string(TestMachine&)> lay;
  // The bundle identifier the seal has to be signed as; a sound seal of another product does not
  // do.
  std::string_view sealedAs;
  // What the distrust says; empty: trusted.
  std::string distrust;
  // Whether the judgment reports that a standard user can change the folder. This is a separate
  // matter from trust: a sealed copy in sam's trash is trusted and still has it true.
  bool standardUserCanChange;
  friend void PrintTo(const JudgeCase& c, std::ostream* out) { *out << c.name; }
};

class Judgments : public CopyTrustTest, public testing::WithParamInterface<JudgeCase> {};

TEST_P(Judgments, DemandTheMakersSealAndRootsItemsOnlyWhereAStandardUserCanWrite) {
  const JudgeCase& c = GetParam();
  const std::string path = c.lay(machine);
  const FolderJudgment judgment = JudgeFolder(machine.services(), path, c.sealedAs);
  if (c.distrust.empty()) {
    // The message after << is evaluated only when the check fails, and then distrust has a value,
    // so the dereference is sound.
    EXPECT_EQ(judgment.distrust, std::nullopt) << *judgment.distrust;
    ASSERT_TRUE(judgment.folder);
    EXPECT_EQ(judgment.folder->path(), path);
  } else {
    // Without a stated distrust there would be nothing to dereference below, so the case ends
    // here. Only a part of the text is compared, which lets a case name the one detail it is
    // about.
    ASSERT_TRUE(judgment.distrust);
    EXPECT_THAT(*judgment.distrust, HasSubstr(c.distrust));
  }
  EXPECT_EQ(judgment.standardUserCanChange.has_value(), c.standardUserCanChange);
}

// Makes a function that lays a Beta copy in sam's trash. A case passes in only what is special
// about its copy, such as the seal or the owner; track, version and trash are filled in here. The
// lambda is mutable because it changes the spec it captured.
const auto kTrashedBeta = [](ProductCopySpec copy) {
  return [copy](TestMachine& machine) mutable {
    copy.track = "Beta";
    copy.version = "25.001.20001";
    copy.trashedBy = "sam";
    return machine.installQuillar(copy);
  };
};
// The counterpart in /Applications, where a standard user cannot write, so that the same kinds of
// copy can be judged in both places.
const auto kEditorInApplications = [](ProductCopySpec copy) {
  return [copy](TestMachine& machine) mutable {
    copy.track = "KX";
    copy.version = "21.001.20145";
    return machine.installQuillar(copy);
  };
};

// The first four cases belong together: sealed or not, a copy in /Applications is trusted, while
// in sam's trash only the sealed one is. The later cases each spoil one thing in a copy that would
// otherwise be trusted, so the expected text points at that one cause.
INSTANTIATE_TEST_SUITE_P(
    Folders, Judgments,
    testing::Values(JudgeCase{"TheMakersCopyWhereOnlyAdministratorsWrite",
                              kEditorInApplications({}), kEditor, "", false},
                    JudgeCase{"AnUnsealedCopyWhereOnlyAdministratorsWrite",
                              kEditorInApplications({.seal = ProductCopySpec::Seal::None}), kEditor,
                              "", false},
                    JudgeCase{"TheMakersCopyInAUsersTrash", kTrashedBeta({}), kEditor, "", true},
                    JudgeCase{"AnUnsealedCopyInAUsersTrash",
                              kTrashedBeta({.seal = ProductCopySpec::Seal::None}), kEditor,
                              "“/Users/sam” can be changed by a user who is neither root nor an "
                              "administrator, and it is no sealed copy of the maker's: The seal of",
                              true},
                    JudgeCase{"ACopyChangedAfterItsSeal",
                              kTrashedBeta({.seal = ProductCopySpec::Seal::EditedAfterSealing}),
                              kEditor, "“Contents/Info.plist” was changed", true},
                    JudgeCase{"TheUsersOwnCopy", kTrashedBeta({.ownedBy = "sam"}), kEditor,
                              "the bundle itself is sam's, not root's", true},
                    JudgeCase{"AnotherProductsSeal",
                              [](TestMachine& machine) {
                                // A viewer with its own maker's seal, judged as an editor: the
                                // seal is refused for the identifier it was signed with.
                                return machine.installPerusa(
                                    {.track = "KX", .version = "21.001.20145", .trashedBy = "sam"});
                              },
                              kEditor, "its seal is signed as “com.korvath.Perusa”", true},
                    JudgeCase{"AnItemOpenToOthers",
                              [](TestMachine& machine) {
                                // The owner and the contents stay as they were; only the mode 0777
                                // on the plug-in's folder makes the difference.
                                const std::string app = kTrashedBeta({})(machine);
                                ::chmod(machine.host(app + "/" + kPlugin).c_str(), 0777);
                                return app;
                              },
                              kEditor, "“" + kPlugin + "” is open to writes by others", true},
                    // Judged without reading more than a program may hold.
                    JudgeCase{"ASealedFileSwappedForASparseGiant",
                              [](TestMachine& machine) {
                                // Stretches the file to 2^40 bytes, one tebibyte, without writing
                                // them, so the test needs hardly any disk space. Code that tried
                                // to read the file whole to check it against the seal would run
                                // out of memory.
                                const std::string app = kTrashedBeta({})(machine);
                                ::truncate(machine.host(app + "/Contents/Info.plist").c_str(),
                                           std::int64_t(1) << 40);
                                return app;
                              },
                              kEditor, "“Contents/Info.plist” is too large to be read", true},
                    // Where only administrators write, a user's item inside still makes
                    // the copy theirs to change.
                    JudgeCase{"AUsersItemWhereOnlyAdministratorsWrite",
                              [](TestMachine& machine) {
                                // No folder above the copy is sam's, so the single file he owns is
                                // what makes standardUserCanChange true.
                                const std::string app = kEditorInApplications({})(machine);
                                const auto sam = machine.user("sam");
                                ::lchown(machine.host(app + "/Contents/Info.plist").c_str(),
                                         sam.uid, sam.gid);
                                return app;
                              },
                              kEditor, "“Contents/Info.plist” is sam's, not root's", true},
                    JudgeCase{"AFolderOpenToStaff",
                              [](TestMachine& machine) {
                                // Root still owns the folder; group 20 with the group's write bit
                                // of 0775 is enough for the distrust.
                                const std::string app = kEditorInApplications({})(machine);
                                ::lchown(machine.host(app + "/Contents").c_str(), 0, 20);
                                ::chmod(machine.host(app + "/Contents").c_str(), 0775);
                                return app;
                              },
                              kEditor, "“Contents” is open to writes by others", true},
                    JudgeCase{"ALinkOnTheWay",
                              [](TestMachine& machine) {
                                // The copy itself is one that would be trusted at its real path.
                                // Reached through the link it is not even opened, so nothing is
                                // found out about who can change it and the flag is false.
                                kTrashedBeta({})(machine);
                                machine.makeLink("/Users/sam/Stash", "/Users/sam/.Trash");
                                return std::string("/Users/sam/Stash/Korvath Quillar Pro.app");
                              },
                              kEditor,
                              "it could not be opened: “/Users/sam/Stash/Korvath Quillar Pro.app” "
                              "is reached through a link.",
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

// A swap after the judgment changes nothing that is read or installed.
TEST_F(CopyTrustTest, AJudgedCopyIsReadAndInstalledFromAsItWasWhateverIsAtItsPathNow) {
  const std::string trashedCopy =
      machine.installQuillar({.track = "Beta", .version = "25.001.20001", .trashedBy = "sam"});
  // Read before the swap, to be compared with what is installed after it.
  const std::string genuinePlugin =
      machine.readFile(trashedCopy + "/" + kPlugin + "/Contents/Info.plist");
  std::vector<std::string> log;
  CopyTrust trust(machine.services(), [&](std::string_view line) { log.emplace_back(line); });
  // This is the moment of judgment. What TrustedFiles hands out below for this path rests on it,
  // so it has to come before the swap.
  ASSERT_TRUE(trust.mayOwn(trashedCopy, kEditor));

  // The judged folder is moved aside, not deleted, and a copy made sam's takes its place. Path and
  // content now disagree, which lets the checks tell whether the code follows the folder it judged
  // or the path.
  fs::rename(machine.host(trashedCopy), machine.host("/Users/sam/.Trash/Kept.app"));
  fs::copy(machine.host("/Users/sam/.Trash/Kept.app"), machine.host(trashedCopy),
           fs::copy_options::recursive);
  giveTreeToSam(machine, trashedCopy);
  machine.writeFile(trashedCopy + "/Contents/Info.plist", "sam's", "sam");
  machine.writeFile(trashedCopy + "/" + kPlugin + "/Contents/Info.plist", "sam's", "sam");

  TrustedFiles files(machine.files(), trust);
  const auto bundle = platform::Bundle::open(files, trashedCopy);
  ASSERT_TRUE(bundle);
  // The version of the judged copy, although the Info.plist now at this path holds only "sam's".
  EXPECT_EQ(bundle->infoString("CFBundleVersion"), "25.001.20001");
  ASSERT_TRUE(
      files.copyItem(trashedCopy + "/" + kPlugin, "/Library/Internet Plug-Ins/Judged.plugin"));
  // Neither the content nor the owner comes from what sam put there: the text is the one read
  // before the swap, and the installed file belongs to root.
  EXPECT_EQ(machine.readFile("/Library/Internet Plug-Ins/Judged.plugin/Contents/Info.plist"),
            genuinePlugin);
  EXPECT_EQ(machine.ownerName("/Library/Internet Plug-Ins/Judged.plugin/Contents/Info.plist"),
            "root");
  EXPECT_THAT(log, IsEmpty());

  // Judged afresh, what is there now is sam's.
  CopyTrust afresh(machine.services(), [&](std::string_view line) { log.emplace_back(line); });
  // A new CopyTrust has no earlier judgment to go by and looks at the path as it is now. It is
  // asked twice because the second refusal must not write a second line; the log was still empty
  // until here.
  EXPECT_FALSE(afresh.mayOwn(trashedCopy, kEditor));
  EXPECT_FALSE(afresh.mayOwn(trashedCopy, kEditor));
  ASSERT_EQ(log.size(), 1u) << "passed over once, said once";
  EXPECT_THAT(log[0], HasSubstr("CleanerHelper: Passed over [" + trashedCopy +
                                "] as the owner of the shared components: "));
}

// A piece comes from the bundle above it, else from the folder holding it,
// and only from one root trusts.
TEST_F(CopyTrustTest, PiecesAreInstalledOnlyFromFoldersRootTrusts) {
  machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  const std::string samsRefinex = "/Users/sam/.Trash/Quillar Refinex.app";
  // No copy has been trashed in this case, so the trash has to be made first, as sam's own.
  machine.makeFolder("/Users/sam/.Trash", 0700, "sam");
  fs::copy(machine.host("/Applications/Korvath Quillar KX/Quillar Refinex.app"),
           machine.host(samsRefinex), fs::copy_options::recursive);
  giveTreeToSam(machine, samsRefinex);
  machine.writeFile("/Users/sam/Stuff/WCFirefox_x86_64Extn.dylib", "sam's", "sam");
  CopyTrust trust(machine.services(), [](std::string_view) {});
  TrustedFiles files(machine.files(), trust);
  // Cuts the app's name off the front of the source and leaves the path inside the app, with its
  // leading slash. The same piece can then be asked for from the installed app and from sam's copy
  // of it.
  const std::string selfHeal = std::string(handed_over::kPrintComponentSources[1].source)
                                   .substr(std::string(handed_over::kRefinexAppName).size());
  // The staged piece is a bundle, so it is judged for itself and not for a bundle around it.
  const std::string staged =
      handed_over::StagedPath(handed_over::kNativeMessagingHost, "KX");  // a bundle itself
  // The first and fourth rows ask for the same piece from two copies of one app; only the owner
  // and place of the app differ, and with them the outcome. The last row is a loose file with no
  // bundle above it, so sam's folder is what gets judged.
  const struct {
    std::string from;
    bool installed;
  } cases[] = {
      {"/Applications/Korvath Quillar KX/Quillar Refinex.app" + selfHeal, true},
      {staged, true},
      {handed_over::StagedPath(handed_over::kPackedExtension, "KX"), true},
      {samsRefinex + selfHeal, false},
      {"/Users/sam/Stuff/WCFirefox_x86_64Extn.dylib", false},
  };
  int next = 0;
  for (const auto& c : cases) {
    // Each row gets its own target, so an item installed by one row cannot pass for the next
    // row's.
    const std::string to = "/Library/Installed-" + std::to_string(next++);
    const auto copied = files.copyItem(c.from, to);
    EXPECT_EQ(bool(copied), c.installed) << c.from;
    // A refusal must leave nothing at the target, not even a part of the piece.
    EXPECT_EQ(machine.exists(to), c.installed) << c.from;
    if (c.installed) {
      EXPECT_EQ(machine.ownerName(to), "root") << c.from;
    }
    if (!c.installed) {
      EXPECT_THAT(copied.error().localizedDescription(), HasSubstr("is not installed: ")) << c.from;
    }
  }
}

TEST_F(CopyTrustTest, TheCopiesThatStayKeepTheirTracksTheUpdaterAndTheRemoverService) {
  machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  // The same track and version as the first copy, but in sam's trash, so track KX has two editors
  // and taking one need not end the track.
  const std::string duplicate = machine.installQuillar(
      {.track = "KX", .version = "21.001.20145", .place = "/Applications/Old", .trashedBy = "sam"});
  // Named without a track; its path holds "XI", by which trackOf below tells it apart.
  const std::string version11 = machine.installQuillar({.version = "11.0.10"});
  const std::string viewer = machine.installPerusa({.track = "KX", .version = "21.001.20145"});
  // Named like a viewer copy in the trash, but no bundle of it.
  machine.writeFile("/Users/sam/.Trash/Korvath Perusa notes.app", "notes", "sam");
  // Stands in for reading the track out of a bundle: a path with "XI" in it is track "11", and the
  // rest are "KX".
  const auto trackOf = [](const std::string& appPath, std::string_view) {
    return std::optional<std::string>(appPath.find("XI") != std::string::npos ? "11" : "KX");
  };

  // What the run removes, by product, editors first. A copy that is not listed here counts as
  // staying.
  const auto taken = [](std::vector<std::string> editors, std::vector<std::string> viewers) {
    return std::vector<StayingCopies::Taken>{{&products::kQuillar, std::move(editors)},
                                             {&products::kPerusa, std::move(viewers)}};
  };

  // With both KX editors taken, the track is empty for the editor but not for the viewer, so
  // tracks are counted by product. The version-11 copy is then the editor that stays, while the
  // updater is kept for the viewer alone.
  const StayingCopies everyEditorTaken(machine.services(), taken({kEditorKX, duplicate}, {}),
                                       trackOf);
  EXPECT_EQ(everyEditorTaken.ofTrack(kEditor, "KX"), std::nullopt);
  EXPECT_EQ(everyEditorTaken.ofTrack(kEditor, "11"), version11);
  EXPECT_EQ(everyEditorTaken.ofTrack(kViewer, "KX"), viewer);
  EXPECT_EQ(everyEditorTaken.ofTheEditor(), version11);
  EXPECT_EQ(everyEditorTaken.servedByTheUpdater(), viewer) << "the version-11 copy it does not";

  // One KX editor is enough to hold its track. The viewer's KX is gone all the same, since the
  // editor that stays does not count for it.
  const StayingCopies theDuplicateTaken(machine.services(), taken({duplicate}, {viewer}), trackOf);
  EXPECT_EQ(theDuplicateTaken.ofTrack(kEditor, "KX"), kEditorKX);
  EXPECT_EQ(theDuplicateTaken.ofTrack(kViewer, "KX"), std::nullopt);

  // Nothing stays, so neither an editor nor a copy served by the updater is found.
  const StayingCopies allTaken(machine.services(), taken({kEditorKX, duplicate, version11}, {viewer}),
                               trackOf);
  EXPECT_EQ(allTaken.ofTheEditor(), std::nullopt);
  EXPECT_EQ(allTaken.servedByTheUpdater(), std::nullopt);
}

// The helper's removal of the copies a request names, by what it trusts of
// them and by what stays.
class RequestedCopiesTest : public CopyTrustTest {
 protected:
  // Runs a request through a new helper and answers the log's messages, each cut after its first "
  // - "; lines without that mark are left out. The whole log file is read, so the cases look for
  // their lines with Contains and do not compare the full list.
  std::vector<std::string> serve(const cleaner::CleanerRequest& request) {
    PrsCleanerHelper helper(machine.services(), {});
    helper.removeRequestedCopies(request, {});
    std::vector<std::string> lines;
    std::istringstream log(machine.readFile("/private/tmp/QuilCleanerTool.log"));
    for (std::string line; std::getline(log, line);)
      if (line.find(" - ") != std::string::npos) lines.push_back(line.substr(line.find(" - ") + 3));
    return lines;
  }
  std::size_t removerToolRuns() const {
    std::size_t runs = 0;
    for (const auto& run : simulator::stand_ins::recordedRuns(machine.files()))
      runs += run.program == simulator::stand_ins::kRemoverTool;
    return runs;
  }
  // Only the track enters the path, so two copies of one track share their receipts. That makes
  // them a good sign of whether a track's shared items were removed.
  bool hasReceiptsOf(std::string_view track) const {
    return machine.exists("/private/var/db/receipts/com.korvath.quillar." + std::string(track) +
                          ".viewer.app.pkg.plist");
  }
};

TEST_F(RequestedCopiesTest, AnUntrustedCopyLosesOnlyItsBundleNamedOnce) {
  // The copy is both in sam's trash and owned by him, so root doesn't trust it whatever its seal.
  const std::string copy = machine.installQuillar(
      {.track = "Beta", .version = "25.001.20001", .trashedBy = "sam", .ownedBy = "sam"});

  // The same path twice: the first mention removes the bundle, and the second is only logged as
  // skipped.
  const auto lines = serve({{copy, copy}, {}, "/Applications/QuilCleanerTool.app"});

  EXPECT_FALSE(machine.exists(copy));
  // The bundle says it is of track Beta, but that word comes from a copy sam can change. The
  // receipts and caches of Beta are therefore left, although no other copy of the track was
  // installed.
  EXPECT_TRUE(hasReceiptsOf("Beta")) << "nothing its bundle names";
  EXPECT_TRUE(machine.exists("/Library/Caches/com.korvath.Quillar.Beta"));
  EXPECT_THAT(lines, Contains("CleanerHelper: Skipped [" + copy + "]: named before"));
  EXPECT_THAT(lines, Contains(HasSubstr("CleanerHelper: Removing only the bundle of [" + copy +
                                        "]: “/Users/sam” can be changed")));
}

TEST_F(RequestedCopiesTest, ATrustedCopyInTheTrashIsRemovedByTheHelperNotByItsOwnTool) {
  const struct {
    std::string track;
    std::string reason;
    // Whether the receipts of the track are gone afterwards: false for KX, whose other copy still
    // needs them, and true for Beta, whose last copy this is.
    bool receiptsGo;
  } cases[] = {
      // Another copy of its track stays: what they share stays.
      {"KX", "[" + kEditorKX + "] of its track stays, whose items the tool would remove", false},
      // What the tool is given the user could swap.
      {"Beta", "“/Users/sam” can be changed by a user who is neither root nor an administrator",
       true},
  };
  // Stays installed through both rounds. It is what keeps track KX in the first round, and in the
  // second it has no bearing on Beta.
  machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    // Each copy does carry the tool, so its not being run is the helper's choice. The round
    // removes its copy from the trash again before the next one is laid there.
    const std::string copy = machine.installQuillar({.track = c.track,
                                                     .version = "21.001.20200",
                                                     .place = "/Applications/Old " + c.track,
                                                     .trashedBy = "sam",
                                                     .removerTool = simulator::RemoverToolSpec{}});

    const auto lines = serve({{copy}, {}, "/Applications/QuilCleanerTool.app"});

    EXPECT_FALSE(machine.exists(copy));
    EXPECT_EQ(removerToolRuns(), 0u);
    EXPECT_THAT(lines, Contains(HasSubstr("CleanerHelper: RemoverTool at [" + copy +
                                          "/Contents/Helpers/Quillar Uninstaller.app/Contents/"
                                          "MacOS/RemoverTool] is not run: " +
                                          c.reason)));
    // In the Beta round the receipts are gone although the tool never ran, so the helper removed
    // them by itself. That sets a trusted copy apart from the untrusted one above, whose receipts
    // stayed.
    EXPECT_EQ(hasReceiptsOf(c.track), !c.receiptsGo);
  }
}

}  // namespace
