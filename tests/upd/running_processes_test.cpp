// The running-applications queries, against applications that really run on
// a test machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Common/UPD/Mac/src/UPDHeartbeat.h"
#include "tests/upd/running_application.h"

namespace quiltest {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;
namespace plist = platform::plist;

constexpr const char* kEditor = "com.korvath.Quillar.Pro";
constexpr const char* kViewer = "com.korvath.Perusa";
// What the tests expect in the first element of an answer, the host slot, when the query names no
// path or no copy runs at the path it names.
constexpr const char* kInvalid = "__--__INVALID__--__";
constexpr const char* kLibrary =
    "/Applications/Utilities/Korvath Application Manager/core/KorvathDPL.dylib";

// Without a track the TrackName key is left out altogether, so the bundle has no track rather than
// an empty one.
plist::Dictionary app(const char* identifier, const char* name, const char* version,
                      const char* track = nullptr) {
  plist::Dictionary info{
      {"CFBundleIdentifier", identifier}, {"CFBundleName", name}, {"CFBundleVersion", version}};
  if (track) info["TrackName"] = track;
  return info;
}

// The names after the host slot.
std::vector<std::string> related(const std::vector<std::string>& answer) {
  // The answer must hold at least the host slot, since stepping past the beginning of an empty
  // vector is undefined.
  return {answer.begin() + 1, answer.end()};
}

// Reads a file of the host, not of the test machine, byte for byte, as the fixtures are binaries.
// A file that cannot be opened gives an empty string.
std::string hostFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RunningProcessesTest : public ::testing::Test {
 protected:
  RunningProcessesTest() : machine_(MachineOptions{.trustTestSigning = true}) {}

  const platform::Services& services() const { return machine_.services(); }

  // The caller has to keep the result in a variable: destroying it kills the probe, so an
  // application started and dropped would be gone before the query looks.
  std::unique_ptr<RunningApplication> run(const std::string& bundle,
                                          const plist::Dictionary& info) {
    return std::make_unique<RunningApplication>(machine_, bundle, info);
  }

  // As a member of the fixture it outlives the local variables of a test body, so the applications
  // are killed before the machine they run on goes.
  TestMachine machine_;
};

TEST_F(RunningProcessesTest, NothingRelatedRunningLeavesTheHostSlotAlone) {
  // Held only to keep the process alive; it shares no identifier with either query below.
  const auto other = run("/Applications/Other.app", app("com.example.other", "Other", "15.0.1"));
  EXPECT_THAT(GetRunningProcessesWithBundleIdentifier(services(), kEditor), ElementsAre(kInvalid));
  EXPECT_THAT(GetRunningProcessesWithBundleIdentifier(services(), kViewer), ElementsAre(kInvalid));
}

// From major version 15 on, viewer copies of another track are not this
// track's; older copies, and versions of fewer than three fields, are
// everybody's.
TEST_F(RunningProcessesTest, OnlyViewerCopiesOfVersion15OnAreToldApartByTrack) {
  // All three copies carry the track KX, so a query for Trunk shows which versions are filtered:
  // 15.0.1 is dropped, 11.0.3 stays because it is below 15, and 15.0 stays because two fields give
  // no major version.
  const auto kx = run("/Applications/Perusa KX.app", app(kViewer, "Perusa KX", "15.0.1", "KX"));
  const auto eleven = run("/Applications/Perusa XI.app", app(kViewer, "Perusa XI", "11.0.3", "KX"));
  const auto twoFields =
      run("/Applications/Perusa 15.app", app(kViewer, "Perusa 15", "15.0", "KX"));
  const struct Case {
    std::optional<std::string> track;
    std::vector<std::string> listed;
  } cases[] = {
      {"Trunk", {"Perusa 15", "Perusa XI"}},
      {"KX", {"Perusa 15", "Perusa KX", "Perusa XI"}},
      {std::nullopt, {"Perusa 15", "Perusa KX", "Perusa XI"}},
  };
  for (const Case& test : cases) {
    // A case without a track goes through the query that takes none, and has to list all three
    // copies.
    const auto answer = test.track ? GetRunningProcessesWithBundleIdentifierForTrack(
                                         services(), kViewer, *test.track)
                                   : GetRunningProcessesWithBundleIdentifier(services(), kViewer);
    // An assertion that ends the test, because the lines after it read the first element and step
    // past it.
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0], kInvalid);
    // Compared without regard to order, so the listing may follow the order of processes or of
    // names.
    EXPECT_THAT(related(answer), UnorderedElementsAreArray(test.listed))
        << test.track.value_or("no track");
  }
  // The editor's copies are never filtered by track.
  const auto editor =
      run("/Applications/Quillar.app", app(kEditor, "Quillar Pro", "21.001.20145", "Beta"));
  // The editor is version 21 on track Beta and still answers a query for KX. The three viewer
  // copies are running too but stay out, as their identifier is another.
  EXPECT_THAT(related(GetRunningProcessesWithBundleIdentifierForTrack(services(), kEditor, "KX")),
              ElementsAre("Quillar Pro"));
}

TEST_F(RunningProcessesTest, TheApplicationManagerAndRefinexAreListedForEveryIdentifier) {
  // Only the Info dictionary is written and nothing is started here. The bundle lends its track KX
  // to the Refinex in the same folder, yet its own name must not turn up even when the editor is
  // asked for.
  writeBundleInfo(machine_, "/Applications/Korvath Quillar KX/Korvath Quillar.app",
                  app(kEditor, "Korvath Quillar", "21.001.20145", "KX"));
  const auto manager = run("/Applications/Utilities/Manager.app",
                           app("com.korvath.MgrApp", "Korvath Application Manager", "3.0.1"));
  const auto refinex = run("/Applications/Korvath Quillar KX/Refinex.app",
                           app("com.korvath.refinex", "Refinex", "15.2.0"));
  // A refinex without three version fields belongs to no copy.
  const auto oldRefinex = run("/Applications/Korvath Quillar KX/Old Refinex.app",
                              app("com.korvath.refinex", "Old Refinex", "15.2"));
  // The last identifier belongs to no application on this machine, so the two names cannot come
  // from a match on the identifier. Their order counts here: the application manager first, then
  // Refinex.
  for (const char* identifier : {kEditor, kViewer, "com.example.other"}) {
    EXPECT_THAT(related(GetRunningProcessesWithBundleIdentifier(services(), identifier)),
                ElementsAre("Korvath Application Manager", "Refinex"))
        << identifier;
  }
  // Refinex follows the track of the editor copy beside it.
  EXPECT_THAT(
      related(GetRunningProcessesWithBundleIdentifierForTrack(services(), kViewer, "Trunk")),
      ElementsAre("Korvath Application Manager"));
  EXPECT_THAT(related(GetRunningProcessesWithBundleIdentifierForTrack(services(), kViewer, "KX")),
              ElementsAre("Korvath Application Manager", "Refinex"));
}

TEST_F(RunningProcessesTest, WithAPathTheHostSlotNamesTheCopyThatRunsThere) {
  // The two copies agree in identifier, version and track, so only the path can tell them apart.
  const auto first = run("/Applications/First.app", app(kViewer, "Perusa One", "21.0.1", "KX"));
  const auto second = run("/Applications/Second.app", app(kViewer, "Perusa Two", "21.0.1", "KX"));
  // The path is spelled with a dot component and a trailing slash, and matches only once it is
  // standardized to /Applications/Second.app. The name then appears twice, in the host slot and in
  // the list after it, while Perusa One is left out.
  const auto answer =
      GetBeatingProcessesForAppWithTrack(services(), "/Applications/./Second.app/", "KX");
  EXPECT_THAT(answer, ElementsAre("Perusa Two", "Perusa Two"));
  // Nothing runs at this path, so the host slot keeps its marker, and the two viewers running
  // elsewhere are not listed in its place.
  EXPECT_THAT(GetBeatingProcessesForAppWithTrack(services(), "/Applications/Third.app", "KX"),
              ElementsAre(kInvalid));
}

// The application manager that runs without a bundle of its own is known to
// its deployment library, which counts only when the maker signed it (the
// test machine trusts the test identity the fixtures are signed with).
TEST_F(RunningProcessesTest, TheDeploymentLibrarySaysWhetherTheApplicationManagerRuns) {
  const struct Case {
    const char* what;
    const char* library;  // host file; none: no library
    bool running;
  } cases[] = {
      {"signed, running", QUIL_DPL_RUNNING, true},
      {"signed, not running", QUIL_DPL_IDLE, false},
      {"unsigned, running", QUIL_DPL_UNSIGNED_RUNNING, false},
      {"signed without the function", QUIL_LIBRARY_WITHOUT_STATUS, false},
      {"no library", nullptr, false},
  };
  for (const Case& test : cases) {
    // The machine is shared by all cases, so the library of the case before has to go first;
    // otherwise the case without a library would still find one.
    if (machine_.exists(kLibrary)) std::filesystem::remove(machine_.host(kLibrary));
    if (test.library) machine_.writeFile(kLibrary, hostFileText(test.library));
    EXPECT_EQ(IsKorvathApplicationManagerRunning(services()), test.running) << test.what;
    const auto names = related(GetRunningProcessesWithBundleIdentifier(services(), kViewer));
    // No application is started in this test, so the name can only come from the library.
    // Comparing the whole list with the expected flag checks both directions: exactly this one
    // name when running, anything else when not.
    EXPECT_EQ(names == std::vector<std::string>{"Korvath Application Manager"}, test.running)
        << test.what;
  }
}

TEST_F(RunningProcessesTest, TheMajorVersionNeedsThreeFields) {
  const struct Case {
    std::optional<std::string> version;
    // The leading digits of the first field count: 7b gives 7, and X, which has none, gives 0.
    // Fewer than three fields, or no version at all, give -1, which keeps "unknown" apart from a
    // real 0.
    int major;
  } cases[] = {
      {"21.001.20145", 21}, {"11.0.3", 11}, {"15.0", -1},       {"15", -1},
      {"X.1.2", 0},         {"7b.1.0", 7},  {std::nullopt, -1},
  };
  for (const Case& test : cases) {
    // Built anew for each case, so that the case without a version does not inherit the one before
    // it. The same bundle is overwritten each time.
    plist::Dictionary info{{"CFBundleIdentifier", kViewer}};
    if (test.version) info["CFBundleVersion"] = *test.version;
    writeBundleInfo(machine_, "/Applications/Copy.app", info);
    EXPECT_EQ(GetBundleMajorVersion(services(), "/Applications/Copy.app"), test.major)
        << test.version.value_or("none");
  }
  // A bundle that does not exist answers like one without a version.
  EXPECT_EQ(GetBundleMajorVersion(services(), "/Applications/Missing.app"), -1);
}

// The paths are plain text, with no machine behind them. A double dot removes the component before
// it, at the root it has nothing to remove and vanishes, and the root itself keeps its slash.
TEST(StandardizedPathTest, DropsDotsAndEmptyComponents) {
  const std::pair<const char*, const char*> cases[] = {
      {"/Applications/./Perusa.app/", "/Applications/Perusa.app"},
      {"/Applications//Perusa.app", "/Applications/Perusa.app"},
      {"/Applications/Old/../Perusa.app", "/Applications/Perusa.app"},
      {"/../Applications", "/Applications"},
      {"/", "/"},
  };
  for (const auto& [path, standardized] : cases) EXPECT_EQ(StandardizedPath(path), standardized);
}

}  // namespace
}  // namespace quiltest
