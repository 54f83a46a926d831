// A product remover on a throw-away machine with two users, its uninstall
// log open from the start. The log's text is read back after the closing
// step, as the helper service would find it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "cleaner-helper/remover/TFRemoverTool.h"
#include "platform/files.h"
#include "platform/hosted/conventions/paths.h"
#include "simulator/testing/test_machine.h"

namespace quiltest {

class RemoverTest : public testing::Test {
 protected:
  RemoverTest()
      : machine(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}}),
        remover(machine.services()) {
    remover.context().copy.track = "KX";
    remover.createTemporaryLogFile();
  }

  // Closes the log and answers its text.
  std::string uninstallLog() {
    remover.closeTemporaryLogFile();
    return machine.readFile(remover.context().log().filePath);
  }
  std::string systemLog() const {
    return machine.readFile(platform::hosted::conventions::kSystemLogPath);
  }

  // A link that `user` planted: the link itself belongs to them.
  void plantLink(std::string_view macPath, std::string_view target, std::string_view user) {
    machine.makeLink(macPath, target);
    const auto person = machine.user(user);
    ASSERT_EQ(::lchown(machine.host(macPath).c_str(), person.uid, person.gid), 0);
  }

  void skipUnlessRoot() {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: files of other users";
  }

  TestMachine machine;
  TFRemoverTool remover;
};

// For effects of children the remover does not wait for: true as soon as
// `done` holds, false after a generous bound.
inline bool eventually(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace quiltest
