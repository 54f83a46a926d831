// The anchors of a machine are public: a standard user reads every one of
// them, and with all they hold still makes no signature the machine trusts.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/digest.h"
#include "platform/hosted/signing_anchor.h"
#include "simulator/codesign/code_signer.h"
#include "simulator/codesign/signing_key.h"
#include "simulator/testing/test_machine.h"

namespace {

namespace fs = std::filesystem;
using platform::hosted::conventions::kCodeSigningAnchorsFolder;

constexpr std::string_view kProgram = "/Users/sam/Desktop/Forged";

std::string hostFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  return text;
}

// Every file of the anchors folder by name, as `uid` reads them: in a child
// that became that user when this process is root, else as this process.
std::map<std::string, std::string> anchorsAsReadBy(const quiltest::TestMachine& machine, uid_t uid,
                                                   gid_t gid) {
  const fs::path folder = machine.host(kCodeSigningAnchorsFolder);
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
      ::_exit(2);
    std::string out;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string text = hostFileText(entry.path().string());
      if (text.empty()) ::_exit(3);  // unreadable
      out += entry.path().filename().string() + '\n' + std::to_string(text.size()) + '\n' + text;
    }
    const bool written = ::write(ends[1], out.data(), out.size()) == ssize_t(out.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(ends[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the user could not read them";
  std::map<std::string, std::string> anchors;
  for (std::size_t at = 0; at < got.size();) {
    const std::size_t nameEnd = got.find('\n', at);
    const std::size_t sizeEnd = got.find('\n', nameEnd + 1);
    const std::size_t size = std::stoul(got.substr(nameEnd + 1, sizeEnd - nameEnd - 1));
    anchors[got.substr(at, nameEnd - at)] = got.substr(sizeEnd + 1, size);
    at = sizeEnd + 1 + size;
  }
  return anchors;
}

TEST(PublicAnchorsTest, ReadingEveryAnchorDoesNotLetAUserSign) {
  quiltest::TestMachine machine(quiltest::MachineOptions{.trustTestSigning = true});
  const auto sam = machine.user("sam");
  const auto anchors = anchorsAsReadBy(machine, sam.uid, sam.gid);
  ASSERT_EQ(anchors.size(), 2u) << "the production and the test anchor";

  machine.writeFile(kProgram, "code of sam's choosing\n", "sam");
  const platform::CodeRequirement anyTrustedSignature =
      platform::CodeRequirement::parse("anchor apple generic").value();
  // Everything the anchors hold, each made into the key the build's own
  // signer takes: the files as they are, the public key itself, its digest.
  for (const auto& [file, text] : anchors) {
    const std::string anchorName = fs::path(file).stem().string();
    const auto key = platform::hosted::anchorKeyOfFileText(text);
    ASSERT_TRUE(key) << file;
    const std::string rawKey(key->begin(), key->end());
    for (const std::string& candidate :
         {text, hexOf(rawKey), hexOf(platform::hosted::bytesOf(platform::hosted::sha256(text))),
          hexOf(platform::hosted::bytesOf(platform::hosted::sha256(rawKey)))}) {
      const auto signedFile = quilsim::signExecutable(
          machine.host(kProgram), {"com.korvath.Quillar.CleanerTool", "Forger", anchorName},
          candidate);
      if (!signedFile) continue;  // the signer takes no such key
      const auto identity = machine.services().codeSigning.identityOfFile(kProgram);
      ASSERT_TRUE(identity.ok()) << identity.error().localizedDescription();
      EXPECT_EQ(identity->signingIdentifier, "com.korvath.Quillar.CleanerTool");
      EXPECT_FALSE(identity->anchorTrusted) << anchorName << " with " << candidate;
      EXPECT_FALSE(anyTrustedSignature.isSatisfiedBy(*identity));
    }
  }

  // The key itself signs what the machine trusts, and lies nowhere in it.
  const std::string testKey = hostFileText(QUIL_TEST_SIGNING_KEY);
  ASSERT_TRUE(quilsim::signExecutable(
                  machine.host(kProgram),
                  {"com.korvath.Quillar.CleanerTool", "Forger", QUIL_TEST_ANCHOR_NAME}, testKey)
                  .ok());
  EXPECT_TRUE(machine.services().codeSigning.identityOfFile(kProgram)->anchorTrusted);
  std::vector<std::string> secrets;
  for (const std::string& keyText : {testKey, hostFileText(QUIL_PRODUCTION_SIGNING_KEY)}) {
    const auto seed = quilsim::signingKeyOfText(keyText).value().seed;
    secrets.push_back(keyText.substr(0, 64));
    secrets.emplace_back(seed.begin(), seed.end());
  }
  for (const auto& entry : fs::recursive_directory_iterator(machine.hostRoot())) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    const std::string bytes = hostFileText(entry.path().string());
    for (const std::string& secret : secrets)
      EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
  }
}

}  // namespace
