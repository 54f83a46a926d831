// The recording file system: each change is recorded, none is made, and what
// is read afterwards is the machine as the recorded changes would leave it.
#include "platform/recording/recording_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/machine_manifest.h"
#include "tests/support/scratch_root.h"

namespace quiltest {
namespace {

using platform::recording::ChangeRecorder;
using platform::recording::Presence;
using platform::recording::RecordedChange;
using platform::recording::RecordingFileSystem;
using Kind = RecordedChange::Kind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the records in the order they arrive, so a test can compare the whole sequence and index
// into it.
class Changes final : public ChangeRecorder {
 public:
  void record(RecordedChange change) override { changes.push_back(std::move(change)); }
  std::vector<RecordedChange> changes;
};

// The relative paths a walk of `folder` gives, in the walk's own order, nested items written as
// "copy/Deep". A failed walk ends the program at `value()`, so the folder has to exist.
std::vector<std::string> walked(RecordingFileSystem& files, std::string_view folder) {
  const auto entries = files.walk(folder);
  std::vector<std::string> paths;
  for (const auto& entry : entries.value()) paths.push_back(entry.relativePath);
  return paths;
}

class RecordingFilesTest : public ::testing::Test {
 protected:
  // The items are laid through the scratch root and not through `files_`, so they are really on
  // disk and `changes_` starts empty.
  RecordingFilesTest() : files_(root_.files(), root_.services().users, changes_) {
    root_.writeFile("/Library/A/one.txt", "one");
    root_.writeFile("/Library/A/sub/two.txt", "two");
    root_.makeFolder("/Library/B");
  }

  // `files_` is built from the two members above it, so it has to stay last: members are built in
  // this order and destroyed in reverse.
  ScratchRoot root_;
  Changes changes_;
  RecordingFileSystem files_;
};

TEST_F(RecordingFilesTest, LaterReadsSeeTheRecordedChangesAndTheDiskKeepsEverything) {
  const MachineManifest before = MachineManifest::of(root_.hostRoot());

  // The call names just the folder, yet the file below it must vanish from lookups, listings and
  // walks alike.
  ASSERT_TRUE(files_.removeItem("/Library/A/sub").ok());
  EXPECT_FALSE(files_.existsNoFollow("/Library/A/sub/two.txt"));
  EXPECT_THAT(files_.listDirectory("/Library/A").value(), ElementsAre("one.txt"));
  EXPECT_THAT(walked(files_, "/Library/A"), ElementsAre("one.txt"));
  EXPECT_EQ(files_.removeItem("/Library/A/sub").error().code(), platform::ErrorCode::NotFound)
      << "gone already";

  ASSERT_TRUE(files_.moveItem("/Library/A/one.txt", "/Library/B/moved.txt").ok());
  EXPECT_EQ(files_.readText("/Library/B/moved.txt", 100).value(), "one");
  EXPECT_THAT(files_.listDirectory("/Library/A").value(), IsEmpty()) << "the folder is empty now";

  // Neither New nor Deep exists yet, so one call stands for two folders. The write that follows
  // finds its parent in the records alone.
  ASSERT_TRUE(files_.createDirectories("/Library/New/Deep", 0700).ok());
  ASSERT_TRUE(files_.writeAtomically("/Library/New/Deep/made", "made", 0600).ok());
  EXPECT_EQ(files_.readText("/Library/New/Deep/made", 100).value(), "made");
  EXPECT_EQ(files_.attributes("/Library/New/Deep").value().permissions, 0700u);
  EXPECT_THAT(walked(files_, "/Library/B"), ElementsAre("moved.txt"));
  EXPECT_THAT(files_.listDirectory("/Library").value(), ElementsAre("A", "B", "New"));

  // A copy holds what its source holds now.
  ASSERT_TRUE(files_.copyItem("/Library/New", "/Library/B/copy").ok());
  // The source of the copy exists in the records and not on disk, so its contents have to be
  // worked out from them. The walk then shows them merged with the moved file.
  EXPECT_THAT(walked(files_, "/Library/B"),
              ElementsAre("copy", "copy/Deep", "copy/Deep/made", "moved.txt"));

  std::vector<std::pair<Kind, Presence>> recorded;
  for (const RecordedChange& change : changes_.changes)
    recorded.emplace_back(change.kind, change.presence);
  // The second removal is recorded as Missing although it returned NotFound. The copy is MadeByRun
  // because its source, New, came from an earlier record and not from the disk.
  EXPECT_THAT(recorded, ElementsAre(std::pair(Kind::Remove, Presence::Present),
                                    std::pair(Kind::Remove, Presence::Missing),
                                    std::pair(Kind::Move, Presence::Present),
                                    std::pair(Kind::CreateFolder, Presence::Missing),
                                    std::pair(Kind::Write, Presence::Missing),
                                    std::pair(Kind::Copy, Presence::MadeByRun)));
  EXPECT_EQ(changes_.changes[3].path, "/Library/New/Deep")
      << "the folder asked for, with its parents";

  // Compares the disk with its state before the first call: an item really made, moved or removed
  // would show up here.
  EXPECT_THAT(before.changesOutside(MachineManifest::of(root_.hostRoot()), {}), IsEmpty());
}

TEST_F(RecordingFilesTest, ChangesToWhatIsNotThereFailAsTheRealOnesWould) {
  // The cases share one `files_`. As each change has to fail, none leaves anything behind that a
  // later case could trip over.
  const struct Case {
    const char* name;
    std::function<platform::Status()> change;
    platform::ErrorCode code;
  } cases[] = {
      {"move onto an item", [&] { return files_.moveItem("/Library/A", "/Library/B"); },
       platform::ErrorCode::AlreadyExists},
      {"copy of nothing", [&] { return files_.copyItem("/Library/None", "/Library/C"); },
       platform::ErrorCode::NotFound},
      {"write into no folder", [&] { return files_.writeAtomically("/Library/None/f", "x"); },
       platform::ErrorCode::NotFound},
      {"mode of nothing", [&] { return files_.setPermissions("/Library/None", 0644); },
       platform::ErrorCode::NotFound},
      {"new file over one", [&] { return files_.writeNewFile("/Library/A/one.txt", "x"); },
       platform::ErrorCode::AlreadyExists},
  };
  for (const Case& test : cases) {
    const platform::Status status = test.change();
    ASSERT_FALSE(status.ok()) << test.name;
    EXPECT_EQ(status.error().code(), test.code) << test.name;
  }
  EXPECT_THAT(changes_.changes, IsEmpty()) << "a change that fails is no change";
}

// What the run would install from a folder opened once is a recorded copy
// of root's, named by its source, and nothing else: the folder itself is
// the real one, and neither it nor the disk changes.
TEST_F(RecordingFilesTest, AnInstallFromAnOpenedFolderIsARecordedCopyOfRoots) {
  const MachineManifest before = MachineManifest::of(root_.hostRoot());
  // Planned for a person: what the run would install is still root's.
  files_.actAs(501);
  auto folder = files_.openFolder("/Library/A");
  ASSERT_TRUE(folder.ok()) << folder.error().localizedDescription();
  EXPECT_EQ((*folder)->items().size(), 3u);
  const auto read = (*folder)->readBytes("sub/two.txt", 100);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(std::string(read->begin(), read->end()), "two");

  ASSERT_TRUE((*folder)->installCopy("sub", "/Library/B/sub").ok());
  EXPECT_EQ(files_.readText("/Library/B/sub/two.txt", 100).value(), "two");
  EXPECT_EQ(files_.attributes("/Library/B/sub").value().ownerId, 0u);
  EXPECT_EQ((*folder)->installCopy("sub", "/Library/B/sub").error().code(),
            platform::ErrorCode::AlreadyExists);
  ASSERT_EQ(changes_.changes.size(), 1u);
  EXPECT_EQ(changes_.changes[0].kind, Kind::Copy);
  EXPECT_EQ(changes_.changes[0].path, "/Library/B/sub");
  EXPECT_EQ(changes_.changes[0].source, "/Library/A/sub");

  ASSERT_TRUE(files_.removeItem("/Library/A").ok());
  EXPECT_EQ(files_.openFolder("/Library/A").error().code(), platform::ErrorCode::NotFound)
      << "what the run removed is not opened";
  EXPECT_THAT(before.changesOutside(MachineManifest::of(root_.hostRoot()), {}), IsEmpty());
}

}  // namespace
}  // namespace quiltest
