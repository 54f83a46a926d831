// What the end of a served run does with the shared components, by the copy
// that is to own them: who receives what, and whose leftovers go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "cleaner-helper/service/ServedRunEnd.h"
#include "platform/plist.h"
#include "simulator/testing/test_machine.h"

namespace {

namespace plist = platform::plist;
using quiltest::TestMachine;

constexpr const char* kOwner = "/Applications/Owner.app";

// Writes the Info.plist at the owner's path, which is what turns that path into a bundle. The
// value() call expects the dictionary to serialize.
void writeBundle(TestMachine& machine, plist::Dictionary info) {
  machine.writeFile(std::string(kOwner) + "/Contents/Info.plist",
                    plist::serialize(plist::Value(std::move(info)), plist::Format::Xml).value());
}

// Without a track the TrackName key is left out altogether, not written empty. In the same way
// QuilSCA appears only for a unified copy, so an ordinary one lacks the key.
plist::Dictionary editor(std::optional<std::string> track, bool unified = false) {
  plist::Dictionary info{{"CFBundleIdentifier", "com.korvath.Quillar.Pro"},
                         {"CFBundleVersion", "23.0.1"}};
  if (track) info["TrackName"] = *track;
  if (unified) info["QuilSCA"] = true;
  return info;
}

// The track's unified installation.
void configure(TestMachine& machine, bool singleClient, bool editorMode) {
  // The track KX is part of the path, so these settings concern only a copy whose TrackName is KX.
  machine.writeFile(
      "/Library/Application Support/Korvath/Quillar/KX/SupportFiles/Preferences/"
      "com.korvath.quillar.scainstaller.plist",
      plist::serialize(plist::Value(plist::Dictionary{{"bIsSingleClientApp", singleClient},
                                                      {"bIsSCQuilAppInstalled", editorMode}}),
                       plist::Format::Xml)
          .value());
}

struct SettlementCase {
  const char* name;
  std::function<void(TestMachine&)> setUp;  // none: no owner at all
  bool officeAddIns;
  bool editorLeftoversGo;
  bool viewerLeftoversGo;
  // GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes
  // of the struct.
  friend void PrintTo(const SettlementCase& test, std::ostream* out) { *out << test.name; }
};

class Settlement : public testing::TestWithParam<SettlementCase> {
 protected:
  TestMachine machine;
};

TEST_P(Settlement, FollowsTheOwner) {
  const SettlementCase& test = GetParam();
  // Stays empty when the case has no set-up, which is how the run's end is told that no copy is
  // left.
  std::optional<std::string> owner;
  if (test.setUp) {
    test.setUp(machine);
    owner = kOwner;
  }

  const SharedComponentsSettlement settlement = SettlementFor(machine.services(), owner);

  EXPECT_EQ(settlement.owner, owner);
  // The three answers are independent: who receives the add-ins does not settle whose leftovers
  // go.
  EXPECT_EQ(settlement.officeAddIns, test.officeAddIns);
  EXPECT_EQ(settlement.editorLeftoversGo, test.editorLeftoversGo);
  EXPECT_EQ(settlement.viewerLeftoversGo, test.viewerLeftoversGo);
}

// Editor leftovers go when no copy is left or the owner is a viewer, and viewer leftovers go only
// when no copy is left. An owner that does not open as a bundle therefore keeps both. The add-ins
// need an editor with a track that is a plain name: a missing track or "../KX" gets none.
INSTANTIATE_TEST_SUITE_P(
    Owners, Settlement,
    testing::Values(
        SettlementCase{"NoCopyIsLeft", {}, false, true, true},
        SettlementCase{
            "AViewerCopy",
            [](TestMachine& m) {
              // The track is a good one, so the missing add-ins come from the viewer's identifier
              // alone.
              writeBundle(m, {{"CFBundleIdentifier", "com.korvath.Perusa"}, {"TrackName", "KX"}});
            },
            false, true, false},
        SettlementCase{"AnEditorCopy", [](TestMachine& m) { writeBundle(m, editor("KX")); }, true,
                       false, false},
        SettlementCase{"AnEditorCopyWithoutTrack",
                       [](TestMachine& m) { writeBundle(m, editor(std::nullopt)); }, false, false,
                       false},
        SettlementCase{"AnEditorCopyWithATrackThatIsNoPlainName",
                       [](TestMachine& m) { writeBundle(m, editor("../KX")); }, false, false,
                       false},
        SettlementCase{"APathThatDoesNotOpenAsABundle",
                       [](TestMachine& m) { m.writeFile(kOwner, "not a folder"); }, false, false,
                       false},
        SettlementCase{"AUnifiedSingleClientNotInEditorMode",
                       [](TestMachine& m) {
                         // Of the unified copies only this pairing, single client without editor
                         // mode, goes without the add-ins.
                         writeBundle(m, editor("KX", true));
                         configure(m, true, false);
                       },
                       false, false, false},
        SettlementCase{"AUnifiedSingleClientInEditorMode",
                       [](TestMachine& m) {
                         writeBundle(m, editor("KX", true));
                         configure(m, true, true);
                       },
                       true, false, false},
        SettlementCase{"AUnifiedCopyForSeveralClients",
                       [](TestMachine& m) {
                         // Editor mode is off here as well, but with several clients it does not
                         // hold the add-ins back.
                         writeBundle(m, editor("KX", true));
                         configure(m, false, false);
                       },
                       true, false, false},
        SettlementCase{"AnOrdinaryCopyOfASingleClientTrack",
                       [](TestMachine& m) {
                         // The settings are those of the refused unified case. Without QuilSCA in
                         // its Info.plist the copy gets the add-ins all the same, so the settings
                         // count only for unified copies.
                         writeBundle(m, editor("KX"));
                         configure(m, true, false);
                       },
                       true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
