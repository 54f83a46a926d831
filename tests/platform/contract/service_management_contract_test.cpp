// What every implementation of the service manager
// (platform/service_management.h) refuses, and that it then installs
// nothing: a tool bundle that is not there, one whose Info.plist names no
// requirement for the helper, a label that is no name.
#include <gtest/gtest.h>

#include <string>

#include "platform/plist.h"
#include "platform/service_management.h"
#include "platform/system_folders.h"
#include "tests/platform/contract/platform_under_test.h"

namespace quiltest {
namespace {

using platform::BlessFailure;

constexpr const char* kLabel = "com.example.ContractHelper";

BlessFailure failureOf(const platform::Error& error) {
  return static_cast<BlessFailure>(error.systemCode());
}

class ServiceManagementContractTest : public ContractTest {
 protected:
  void expectNothingInstalled() const {
    EXPECT_FALSE(services().files.existsNoFollow(platform::PrivilegedHelperPath(kLabel)));
    EXPECT_FALSE(services().files.existsNoFollow(platform::LaunchdPlistPath(kLabel)));
  }
  platform::Result<std::unique_ptr<platform::ChildProcess>> bless(const std::string& bundle,
                                                                  std::string_view label = kLabel) {
    return services().serviceManagement.blessHelper(bundle, label);
  }

  const std::string folder_ = machine().scratchFolder();
};

TEST_P(ServiceManagementContractTest, AToolThatCannotBlessInstallsNothing) {
  const std::string tool = folder_ + "/Tool.app";
  const auto missing = bless(tool);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(failureOf(missing.error()), BlessFailure::ToolNotValid)
      << missing.error().localizedDescription();
  expectNothingInstalled();

  // A tool that names no requirement for the helper it carries.
  ASSERT_TRUE(services().files.createDirectories(tool + "/Contents/Library/LaunchServices"));
  ASSERT_TRUE(services().files.copyItem(machine().signedProbeProgram(),
                                        tool + "/Contents/Library/LaunchServices/" + kLabel));
  ASSERT_TRUE(platform::plist::writeFile(
      services().files, tool + "/Contents/Info.plist",
      platform::plist::Dictionary{{"CFBundleExecutable", "Tool"}}, platform::plist::Format::Xml));
  const auto unnamed = bless(tool);
  ASSERT_FALSE(unnamed.ok());
  EXPECT_EQ(failureOf(unnamed.error()), BlessFailure::InvalidPlist)
      << unnamed.error().localizedDescription();
  expectNothingInstalled();

  for (const char* label : {"../x", "a/b", ""}) {
    const auto escaping = bless(tool, label);
    ASSERT_FALSE(escaping.ok()) << label;
    EXPECT_EQ(failureOf(escaping.error()), BlessFailure::ToolNotValid) << label;
  }
  expectNothingInstalled();
}

QUIL_CONTRACT_SUITE(ServiceManagementContractTest);

}  // namespace
}  // namespace quiltest
