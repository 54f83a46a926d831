// The version switch is decided once per process; a program of its own, so
// that no other test decides it first.
#include <gtest/gtest.h>

#include "Common/UPD/Mac/src/UPDBroadcast.h"
#include "Common/UPD/Mac/src/UPDHeartbeat.h"
#include "simulator/testing/test_machine.h"

namespace quiltest {
namespace {

TEST(HeartbeatVersionMemoryTest, TheFirstAnswerStandsForTheLifeOfTheProcess) {
  TestMachine machine(MachineOptions{.macosVersion = "10.8.5"});
  const platform::Services& services = machine.services();
  UPDHeartbeat::sharedHeartbeat(services).observe(
      {"com.korvath.UPD.Heartbeat", "4711",
       platform::plist::Dictionary{{"kUserInfoPerusaAppPath", "/Applications/Korvath Perusa.app"}},
       std::nullopt});

  // On 10.8.5 the generic query asks the heartbeat: the beat's information
  // comes back, not names of running applications.
  auto beating = GetBeatingProcesses(services, "/Applications/Korvath Perusa.app");
  ASSERT_EQ(beating.size(), 1u);
  EXPECT_TRUE(beating[0].isDictionary());

  machine.writeFile(
      "/System/Library/CoreServices/SystemVersion.plist",
      *platform::plist::serialize(platform::plist::Dictionary{{"ProductVersion", "14.5"}},
                                  platform::plist::Format::Xml));
  EXPECT_TRUE(UPDBroadcast::useHeartBeat(machine.files()));
  EXPECT_EQ(UPDBroadcast::OSVersionArray(machine.files()),
            (std::vector<std::string>{"10", "8", "5"}));
  beating = GetBeatingProcesses(services, "/Applications/Korvath Perusa.app");
  ASSERT_EQ(beating.size(), 1u);
  EXPECT_TRUE(beating[0].isDictionary());
}

}  // namespace
}  // namespace quiltest
