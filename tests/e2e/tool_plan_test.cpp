// The real tool's --plan on a test machine: as the standard user it needs
// no rights and changes nothing, and its JSON holds the items the plan of
// the same removal holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cleaner-helper/plan/RemovalPlan.h"
#include "tests/support/machine_manifest.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using platform::recording::Presence;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSubsetOf;
using ::testing::Not;
using ::testing::SizeIs;

// An item as the JSON and the text name it.
std::string lineOf(std::string_view action, std::string_view presence, std::string_view path) {
  // The common form in which both sides are compared. An empty presence leaves two spaces: "run",
  // "" and "x" give "run  x".
  return std::string(action) + " " + std::string(presence) + " " + std::string(path);
}

// The planner's side of the comparison. An item without a presence gets an empty one, so that it
// matches JSON that leaves the member out.
std::vector<std::string> itemLinesOf(const PlannedSteps& steps) {
  std::vector<std::string> lines;
  for (const PlannedItem& item : steps.items)
    lines.push_back(
        lineOf(NameOf(item.action), item.presence ? NameOf(*item.presence) : "", item.path));
  return lines;
}

// The tool's side. Qt gives an empty string for an absent member and an empty array for absent
// items, so nothing here throws; a gap shows as a difference from the planner's lines.
std::vector<std::string> itemLinesOf(const QJsonObject& steps) {
  std::vector<std::string> lines;
  for (const QJsonValue& item : steps["items"].toArray()) {
    const QJsonObject object = item.toObject();
    lines.push_back(lineOf(object["action"].toString().toStdString(),
                           object["presence"].toString().toStdString(),
                           object["path"].toString().toStdString()));
  }
  return lines;
}

// Collects what the plan would remove and has seen to be there, from the copies and the end of the
// run together. As a set it drops order and repeats, which lets the plans of two users be compared
// by inclusion.
std::set<std::string> presentRemovals(const QJsonDocument& document) {
  std::set<std::string> paths;
  std::vector<QJsonObject> steps = {document["endOfRun"].toObject()};
  for (const QJsonValue& copy : document["copies"].toArray()) steps.push_back(copy.toObject());
  for (const QJsonObject& step : steps) {
    for (const QJsonValue& item : step["items"].toArray()) {
      if (item["action"].toString() == "remove" && item["presence"].toString() == "present")
        paths.insert(item["path"].toString().toStdString());
    }
  }
  return paths;
}

// The same selection from the planner's own structures. The copies are duplicated into a local
// list so that the end of the run can be added to it.
std::set<std::string> presentRemovals(const RemovalPlan& plan) {
  std::set<std::string> paths;
  std::vector<PlannedSteps> steps = plan.copies;
  steps.push_back(plan.endOfRun);
  for (const PlannedSteps& step : steps)
    for (const PlannedItem& item : step.items)
      if (item.action == PlannedItem::Action::Remove && item.presence == Presence::Present)
        paths.insert(item.path);
  return paths;
}

class ToolPlanTest : public ::testing::Test {
 protected:
  // The default machine: the administrator alice at the console and the
  // standard user sam.
  ToolPlanTest() {
    layToolBundle(machine_);
    // The order matters: the second test excludes the Trunk copy, editors_[1], and expects the KX
    // copy, editors_[0], to be planned.
    editors_ = {machine_.installQuillar({.track = "KX", .version = "21.001.20145"}),
                machine_.installQuillar({.track = "Trunk", .version = "24.002.20191"})};
    viewer_ = machine_.installPerusa({.track = "KX", .version = "21.001.20145"});
    machine_.installOfficeApplication(
        {.application = simulator::OfficeApplication::Word, .version = "16.66.1"});
  }

  // Plans both products with the given options after the fixed ones. `as` picks the user; the
  // first test passes sam, the second leaves it at its default.
  ToolRun plan(const std::vector<std::string>& options, const RunOptions& as = {}) {
    std::vector<std::string> arguments = {"--cli", "--plan", "--quillar", "--perusa"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return machine_.run(kToolProgram, arguments, as);
  }

  TestMachine machine_;
  std::vector<std::string> editors_;
  std::string viewer_;
};

TEST_F(ToolPlanTest, AStandardUsersPlanChangesNothingAndSaysWhatItCouldNotSee) {
  // Taken before both runs and again after them, so a change by either the text or the JSON form
  // shows.
  const MachineManifest before = MachineManifest::of(machine_.hostRoot());
  const ToolRun text = plan({}, {.userName = "sam"});
  const ToolRun json = plan({"--json"}, {.userName = "sam"});
  const MachineManifest after = MachineManifest::of(machine_.hostRoot());
  // The empty list means no path is excused: not even a log or a cache file may appear.
  EXPECT_THAT(before.changesOutside(after, {}), IsEmpty());

  // Folders closed to the user do not make the plan fail; it ends with 0 and reports them.
  ASSERT_EQ(text.exitStatus, 0) << text.standardError;
  ASSERT_EQ(json.exitStatus, 0) << json.standardError;
  const std::vector<std::string> lines = linesOf(text.standardOutput);
  EXPECT_THAT(lines, Contains("Korvath Quillar (editor): " + editors_[0]));
  EXPECT_THAT(lines, Contains("Korvath Perusa (viewer): " + viewer_));
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(json.standardOutput));
  ASSERT_TRUE(document.isObject()) << json.standardOutput;
  EXPECT_FALSE(document["unreadable"].toArray().isEmpty());

  // Sam cannot see into alice's folders, which root's plan of the same
  // removal does; what sam sees is what root sees.
  const std::set<std::string> samsRemovals = presentRemovals(document);
  // Computed in the test process by the planner itself, not by a second run of the tool, for the
  // same two editors and the viewer.
  const std::set<std::string> rootsRemovals =
      presentRemovals(PlanRemoval(machine_.services(), {editors_, {viewer_}, kToolBundle}));
  // Holds for an empty set too, so the checks below name a path that sam's plan must contain and
  // one that it must not.
  EXPECT_THAT(samsRemovals, IsSubsetOf(rootsRemovals));
  const std::string samsPreferences = "/Users/sam/Library/Preferences/com.korvath.Perusa.plist";
  const std::string alicesPreferences = "/Users/alice/Library/Preferences/com.korvath.Perusa.plist";
  EXPECT_THAT(samsRemovals, Contains(samsPreferences));
  EXPECT_THAT(samsRemovals, Not(Contains(alicesPreferences)));
  // Shows that alice's file really is there to be removed, so its absence from sam's plan comes
  // from what sam can see.
  EXPECT_THAT(rootsRemovals, Contains(alicesPreferences));
  EXPECT_THAT(text.standardOutput, HasSubstr("Closed to this user"));
  EXPECT_THAT(text.standardOutput, HasSubstr("  /Users/alice/Library/"));
}

// Compares the JSON with the planner's result for the same selection, then counts the lines of the
// text form against the same total.
TEST_F(ToolPlanTest, ItsJsonHoldsThePlansItemsCopyByCopy) {
  const ToolRun json = plan({"--json", "--exclude", editors_[1]});
  ASSERT_EQ(json.exitStatus, 0) << json.standardError;
  const ToolRun text = plan({"--exclude", editors_[1]});
  // The excluded editor is simply not among the copies given to the planner, so the tool's
  // --exclude must come to the same plan.
  const RemovalPlan expected =
      PlanRemoval(machine_.services(), {{editors_[0]}, {viewer_}, kToolBundle});

  QJsonParseError error;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(json.standardOutput), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  const QJsonArray copies = document["copies"].toArray();
  ASSERT_THAT(copies, SizeIs(2));
  // Counts the expected items as they are compared: those of each copy, then the end of the run,
  // then the tool's own steps.
  std::size_t items = 0;
  for (int i = 0; i < copies.size(); ++i) {
    const QJsonObject copy = copies[i].toObject();
    EXPECT_EQ(copy["path"].toString().toStdString(), expected.copies[i].appPath);
    EXPECT_EQ(copy["product"].toString(), i == 0 ? "Quillar" : "Perusa");
    // Compares ordered lists, so the steps must match in sequence as well as in content.
    EXPECT_EQ(itemLinesOf(copy), itemLinesOf(expected.copies[i]));
    items += expected.copies[i].items.size();
  }
  EXPECT_EQ(itemLinesOf(document["endOfRun"].toObject()), itemLinesOf(expected.endOfRun));
  items += expected.endOfRun.items.size();
  // Two empty plans would also be equal; this makes sure that the comparisons above had something
  // to compare.
  EXPECT_GT(items, 50u);
  // The excluded copy is not dropped silently: the document names it as kept.
  EXPECT_EQ(document["kept"].toArray().first().toString().toStdString(), editors_[1]);

  // The tool's own steps around the helper: the right and the helper first;
  // last the removed editor copy's registration and the log.
  EXPECT_THAT(itemLinesOf(document["toolBefore"].toObject()),
              ElementsAre(lineOf("run", "", "com.apple.ServiceManagement.blesshelper"),
                          lineOf("change", "missing",
                                 "/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper"),
                          lineOf("change", "missing",
                                 "/Library/LaunchDaemons/com.korvath.Perusa.CleanerHelper.plist")));
  // The log lies in root's home, and it is listed as missing since planning does not create it.
  EXPECT_THAT(itemLinesOf(document["toolAfter"].toObject()),
              ElementsAre(lineOf("forget", "present", editors_[0]),
                          lineOf("change", "missing",
                                 "/var/root/Library/Logs/Korvath/QuilCleanerTool.log")));
  // The three steps before the helper and the two after it, which the planner's result does not
  // hold.
  items += 5;

  // The text has a line of each of them, and no other.
  std::size_t itemLines = 0;
  // An item line starts with two spaces, the action and a space. No action here begins another, so
  // a line is counted at most once, and headings and paths are passed over.
  for (const std::string& line : linesOf(text.standardOutput))
    for (const char* action : {"  remove ", "  forget ", "  change ", "  hand over ", "  run "})
      if (line.starts_with(action)) ++itemLines;
  EXPECT_EQ(itemLines, items);
}

}  // namespace
}  // namespace quiltest
