// What every implementation of the file system (platform/files.h) does,
// on a scratch folder of the machine under test: nothing is ever done
// through a symbolic link, nothing is overwritten that a call promises to
// leave, and reads are bounded and checked.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/platform/contract/platform_under_test.h"

namespace quiltest {
namespace {

using platform::ErrorCode;
using platform::Status;
using platform::files::FileType;

// Enough for every file these tests read.
constexpr std::uint64_t kReadLimit = 1 << 20;

// Gives nullopt for a success, so comparing with an expected code also fails when the call
// unexpectedly succeeds, and error() is not read from a result that has none.
template <typename T>
std::optional<ErrorCode> errorCodeOf(const platform::Result<T>& result) {
  if (result) return std::nullopt;
  return result.error().code();
}

// The ASSERT has to come first, since a success has no error to read. It leaves just this helper,
// so the calling test goes on to its next check.
void expectError(const Status& status, ErrorCode code, const std::string& context) {
  ASSERT_FALSE(status) << context;
  EXPECT_EQ(status.error().code(), code)
      << context << ": " << status.error().localizedDescription();
  EXPECT_FALSE(status.error().localizedDescription().empty()) << context;
}

class FilesContractTest : public ContractTest {
 protected:
  platform::FileSystem& files() const { return services().files; }
  std::string at(std::string_view name) const { return folder_ + "/" + std::string(name); }

  // Makes the parent folders first, because writeAtomically does not: for "tree/a/b/c" it creates
  // tree/a/b and then the file c.
  void write(std::string_view name, std::string_view text, std::uint32_t mode = 0644) const {
    const std::string path = at(name);
    ASSERT_TRUE(files().createDirectories(path.substr(0, path.rfind('/'))));
    const Status written = files().writeAtomically(path, text, mode);
    ASSERT_TRUE(written) << path << ": " << written.error().localizedDescription();
  }
  std::string read(std::string_view name) const {
    const auto text = files().readText(at(name), kReadLimit);
    return text ? *text : "unreadable: " + text.error().localizedDescription();
  }
  void link(std::string_view name, const std::string& target) const {
    machine().makeSymbolicLink(at(name), target);
  }
  std::uint32_t modeOf(std::string_view name) const {
    return files().attributes(at(name)).value().permissions;
  }
  // Works because attributes() describes the link itself and not what it points to; a path without
  // attributes gives false.
  bool isLink(std::string_view name) const {
    const auto attributes = files().attributes(at(name));
    return attributes && attributes->type == FileType::SymbolicLink;
  }

  const std::string folder_ = machine().scratchFolder();
};

// --- removal -------------------------------------------------------------------

TEST_P(FilesContractTest, RemovesFilesLinksAndWholeTrees) {
  write("file", "x");
  write("tree/a/b/c", "x");
  write("tree/.hidden", "x");
  ASSERT_TRUE(files().createDirectories(at("tree/empty")));
  // Not even a read-only folder stops the helper, which runs as root.
  if (services().processes.currentUserId() == 0) {
    // Mode 0500 has no write bit, so an ordinary user could not delete b from tree/a. That is why
    // this step is limited to user 0.
    ASSERT_TRUE(files().setPermissions(at("tree/a"), 0500));
  }
  write("target", "x");
  link("link", at("target"));
  link("dangling", at("nowhere"));

  for (const char* name : {"file", "tree", "link", "dangling"}) {
    const Status removed = files().removeItem(at(name));
    EXPECT_TRUE(removed) << name << ": " << removed.error().localizedDescription();
    // existsNoFollow matters for the dangling link: a check that followed it would find nothing
    // even if the link were still there.
    EXPECT_FALSE(files().existsNoFollow(at(name))) << name;
  }
  EXPECT_EQ(read("target"), "x");
  expectError(files().removeItem(at("missing")), ErrorCode::NotFound, "missing");
  expectError(files().removeItem("/"), ErrorCode::InvalidArgument, "the root");
  // Dropping the first character removes the leading slash, so /tmp/x/file becomes the relative
  // tmp/x/file.
  expectError(files().removeItem(at("file").substr(1)), ErrorCode::InvalidArgument, "relative");
}

TEST_P(FilesContractTest, ARemovalNeverFollowsALink) {
  write("kept/file", "kept");
  write("tree/own", "x");
  link("tree/toFolder", at("kept"));
  link("tree/toFile", at("kept/file"));
  link("toFolder", at("kept"));

  ASSERT_TRUE(files().removeItem(at("toFolder")));
  // The tree holds links to a folder and to a file outside it; both must go as links while "kept"
  // and its contents stay.
  ASSERT_TRUE(files().removeItem(at("tree")));
  EXPECT_FALSE(files().existsNoFollow(at("toFolder")));
  EXPECT_FALSE(files().existsNoFollow(at("tree")));
  EXPECT_EQ(files().listDirectory(at("kept")).value(), std::vector<std::string>{"file"});
  EXPECT_EQ(read("kept/file"), "kept");
}

// --- copies and moves ------------------------------------------------------------

TEST_P(FilesContractTest, ACopyOrAMoveNeverOverwrites) {
  write("source/file", "contents");
  write("existing", "mine");
  ASSERT_TRUE(files().createDirectories(at("folder")));
  link("dangling", at("nowhere"));
  link("toExisting", at("existing"));
  // Four destinations by two sources, each copied and moved, make 16 calls that must be refused. A
  // dangling link counts as existing, and a folder is not a place to move into.
  for (const char* destination : {"existing", "folder", "dangling", "toExisting"}) {
    for (const char* source : {"source/file", "source"}) {
      const std::string what = std::string(source) + " onto " + destination;
      expectError(files().copyItem(at(source), at(destination)), ErrorCode::AlreadyExists,
                  "copy " + what);
      expectError(files().moveItem(at(source), at(destination)), ErrorCode::AlreadyExists,
                  "move " + what);
    }
  }
  EXPECT_EQ(read("existing"), "mine");
  EXPECT_EQ(read("source/file"), "contents");
  // An empty folder shows that nothing was put inside it, and the absence of "nowhere" shows that
  // nothing was written through the dangling link.
  EXPECT_TRUE(files().listDirectory(at("folder")).value().empty());
  EXPECT_FALSE(files().existsNoFollow(at("nowhere")));
  EXPECT_TRUE(isLink("toExisting"));
}

TEST_P(FilesContractTest, AMoveRenamesAndTakesALinkAsALink) {
  write("file", "contents");
  // The target is the relative name "file", which the first move takes away. The link is therefore
  // dangling when it is moved, and the move must still succeed.
  link("link", "file");
  ASSERT_TRUE(files().moveItem(at("file"), at("moved")));
  EXPECT_EQ(read("moved"), "contents");
  EXPECT_FALSE(files().existsNoFollow(at("file")));
  ASSERT_TRUE(files().moveItem(at("link"), at("movedLink")));
  EXPECT_TRUE(isLink("movedLink"));
  expectError(files().moveItem(at("missing"), at("other")), ErrorCode::NotFound, "missing");
}

// --- permissions ------------------------------------------------------------------

TEST_P(FilesContractTest, PermissionsAreNeverSetThroughALink) {
  write("target", "x", 0644);
  link("link", at("target"));
  expectError(files().setPermissions(at("link"), 0777), ErrorCode::Refused, "link");
  EXPECT_TRUE(isLink("link"));
  EXPECT_EQ(modeOf("target"), 0644u);
}

// --- folders ------------------------------------------------------------------------

TEST_P(FilesContractTest, CreateDirectoriesMakesMissingParentsWithTheMode) {
  // Set to 0755 so that a change to the 0777 asked for below would show.
  ASSERT_TRUE(files().setPermissions(folder_, 0755));
  Status made = files().createDirectories(at("a/b/c"), 0777);
  ASSERT_TRUE(made) << made.error().localizedDescription();
  // The new folders get the full 0777, parents included; a usual umask of 022 applied on top would
  // leave 0755.
  for (const char* name : {"a", "a/b", "a/b/c"}) EXPECT_EQ(modeOf(name), 0777u) << name;
  EXPECT_EQ(files().attributes(folder_)->permissions, 0755u) << "an existing folder keeps its mode";

  // Asking again for an existing folder succeeds and leaves its mode alone, so 0700 has no effect
  // here.
  EXPECT_TRUE(files().createDirectories(at("a/b/c"), 0700));
  EXPECT_EQ(modeOf("a/b/c"), 0777u);
  EXPECT_TRUE(files().createDirectories(at("d/"), 0750));
  EXPECT_EQ(modeOf("d"), 0750u);
  EXPECT_TRUE(files().createDirectories("/"));
}

TEST_P(FilesContractTest, CreateDirectoriesFailsOnAFileInTheWay) {
  write("file", "x");
  expectError(files().createDirectories(at("file")), ErrorCode::NotADirectory, "file");
  expectError(files().createDirectories(at("file/sub")), ErrorCode::NotADirectory, "below file");
  expectError(files().createDirectories(at("new").substr(1)), ErrorCode::InvalidArgument,
              "relative");
}

TEST_P(FilesContractTest, ListDirectorySortsAndIncludesHiddenEntries) {
  for (const char* name : {"b", ".hidden", "a", "C", "Icon\r"})
    write(std::string("list/") + name, "");
  ASSERT_TRUE(files().createDirectories(at("list/folder")));
  link("list/link", "/nowhere");
  link("shortcut", at("list"));
  auto names = files().listDirectory(at("shortcut"));
  ASSERT_TRUE(names);
  EXPECT_EQ(*names,
            (std::vector<std::string>{".hidden", "C", "Icon\r", "a", "b", "folder", "link"}));
  EXPECT_EQ(files().listDirectory(at("list/folder"))->size(), 0u);
  EXPECT_EQ(errorCodeOf(files().listDirectory(at("list/missing"))), ErrorCode::NotFound);
  EXPECT_EQ(errorCodeOf(files().listDirectory(at("list/a"))), ErrorCode::NotADirectory);
}

// --- reading ------------------------------------------------------------------------

TEST_P(FilesContractTest, ReadsBytesAndText) {
  // The length is given because the first byte is a NUL, at which a plain C string would end:
  // three non-text bytes, a space and the six letters of "binary" make 10.
  const std::string binary("\0\xff\x80 binary", 10);
  write("binary", binary);
  write("text", "naïve € 𝄞\n");
  write("empty", "");
  auto bytes = files().readBytes(at("binary"), kReadLimit);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), binary);
  EXPECT_EQ(files().readText(at("text"), kReadLimit).value(), "naïve € 𝄞\n");
  EXPECT_EQ(files().readRegularFileText(at("text"), kReadLimit).value(), "naïve € 𝄞\n");
  EXPECT_EQ(files().readText(at("empty"), kReadLimit).value(), "");
  EXPECT_EQ(errorCodeOf(files().readText(at("missing"), kReadLimit)), ErrorCode::NotFound);
  EXPECT_EQ(errorCodeOf(files().readText(folder_, kReadLimit)), ErrorCode::IsADirectory);
  EXPECT_EQ(errorCodeOf(files().readBytes(folder_, kReadLimit)), ErrorCode::IsADirectory);
}

TEST_P(FilesContractTest, InvalidUtf8IsAFormatError) {
  // Each entry breaks a UTF-8 rule. C0 AF and E0 80 AF would both decode to 2F, the slash, in more
  // bytes than needed; ED A0 80 gives D800, F4 90 80 80 gives 110000, and E2 82 lacks its third
  // byte.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"lone continuation byte", "a\x80z"},
      {"overlong slash", "\xC0\xAF"},
      {"overlong three-byte form", "\xE0\x80\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"truncated sequence", "ok \xE2\x82"},
      {"invalid byte", "\xFF"},
  };
  for (const auto& c : cases) {
    write("bad", c.bytes);
    auto text = files().readText(at("bad"), kReadLimit);
    ASSERT_FALSE(text) << c.what;
    EXPECT_EQ(text.error().code(), ErrorCode::InvalidFormat) << c.what;
    EXPECT_EQ(errorCodeOf(files().readRegularFileText(at("bad"), kReadLimit)),
              ErrorCode::InvalidFormat)
        << c.what;
    // The same content is still readable as bytes, because readBytes does not check the encoding.
    EXPECT_TRUE(files().readBytes(at("bad"), kReadLimit)) << c.what;
  }
}

TEST_P(FilesContractTest, AReadIsBoundedByTheCallersLimit) {
  // The limit is inclusive: 100 bytes fit a limit of 100 and are TooLarge for 99. A longer file is
  // an error and not a shortened text.
  write("exact", std::string(100, 'x'));
  EXPECT_TRUE(files().readText(at("exact"), 100));
  EXPECT_TRUE(files().readBytes(at("exact"), 100));
  EXPECT_EQ(errorCodeOf(files().readText(at("exact"), 99)), ErrorCode::TooLarge);
  EXPECT_EQ(errorCodeOf(files().readRegularFileText(at("exact"), 99)), ErrorCode::TooLarge);
  EXPECT_EQ(errorCodeOf(files().readBytes(at("exact"), 99)), ErrorCode::TooLarge);
}

TEST_P(FilesContractTest, ReadRegularFileTextNeverFollowsALink) {
  write("inside", "inside");
  link("toInside", at("inside"));
  EXPECT_EQ(files().readText(at("toInside"), kReadLimit).value(), "inside");
  // readText follows the link and readRegularFileText refuses it, so the two are not
  // interchangeable. A folder gives IsADirectory from either.
  EXPECT_EQ(errorCodeOf(files().readRegularFileText(at("toInside"), kReadLimit)),
            ErrorCode::Refused);
  EXPECT_EQ(errorCodeOf(files().readRegularFileText(folder_, kReadLimit)), ErrorCode::IsADirectory);
}

// --- writing ------------------------------------------------------------------------

TEST_P(FilesContractTest, WriteAtomicallyCreatesAndReplaces) {
  ASSERT_TRUE(files().writeAtomically(at("file"), "first", 0640));
  EXPECT_EQ(read("file"), "first");
  EXPECT_EQ(modeOf("file"), 0640u);
  // A replacement takes the mode of the new call, 0600, and does not keep the old 0640; without a
  // mode it becomes 0644.
  ASSERT_TRUE(files().writeAtomically(at("file"), "second", 0600));
  EXPECT_EQ(read("file"), "second");
  EXPECT_EQ(modeOf("file"), 0600u);
  ASSERT_TRUE(files().writeAtomically(at("file"), ""));
  EXPECT_EQ(read("file"), "");
  EXPECT_EQ(modeOf("file"), 0644u);
  // The folder must hold just the one file, so no temporary file may stay behind after the three
  // writes.
  EXPECT_EQ(files().listDirectory(folder_).value(), std::vector<std::string>{"file"});
}

TEST_P(FilesContractTest, WriteAtomicallyReplacesALinkInsteadOfFollowingIt) {
  write("inside", "inside");
  link("toInside", at("inside"));
  ASSERT_TRUE(files().writeAtomically(at("toInside"), "replaced"));
  EXPECT_FALSE(isLink("toInside"));
  EXPECT_EQ(read("toInside"), "replaced");
  EXPECT_EQ(read("inside"), "inside");
}

TEST_P(FilesContractTest, WriteAtomicallyFailsCleanly) {
  write("folder/keep", "x");
  expectError(files().writeAtomically(at("folder"), "x"), ErrorCode::IsADirectory, "folder");
  // A failed write must leave no temporary file next to the folder it could not replace.
  EXPECT_EQ(files().listDirectory(folder_).value(), std::vector<std::string>{"folder"});
  EXPECT_EQ(read("folder/keep"), "x");
  expectError(files().writeAtomically(at("missing/file"), "x"), ErrorCode::NotFound, "missing");
  expectError(files().writeAtomically("/", "x"), ErrorCode::InvalidArgument, "root");
}

TEST_P(FilesContractTest, WriteNewFileNeverReplacesAnything) {
  ASSERT_TRUE(files().writeNewFile(at("new"), "fresh", 0604));
  EXPECT_EQ(read("new"), "fresh");
  EXPECT_EQ(modeOf("new"), 0604u);

  write("existing", "mine");
  link("dangling", at("nowhere"));
  link("toExisting", at("existing"));
  // The name "new" was taken by the first call of this test, so a second call for it is refused as
  // well. The dangling link also takes up its name, although its target does not exist.
  for (const char* name : {"existing", "dangling", "toExisting", "new"})
    expectError(files().writeNewFile(at(name), "overwritten"), ErrorCode::AlreadyExists, name);
  EXPECT_EQ(read("existing"), "mine");
  EXPECT_EQ(read("new"), "fresh");
  EXPECT_FALSE(files().existsNoFollow(at("nowhere")));
}

TEST_P(FilesContractTest, APathWithANulIsAnErrorNeverATruncation) {
  write("System/kept", "kept");
  // The length 5 keeps the NUL in the path. Code that passed it on as a C string would see just
  // the System folder and remove it with the file kept inside.
  const std::string path = at("System") + std::string("\0.app", 5);
  expectError(files().removeItem(path), ErrorCode::InvalidArgument, "remove");
  expectError(files().writeAtomically(path, "x"), ErrorCode::InvalidArgument, "write");
  EXPECT_FALSE(files().exists(path));
  EXPECT_EQ(read("System/kept"), "kept");
}

// --- streams and unique files ---------------------------------------------------------

TEST_P(FilesContractTest, CreateUniqueFileFillsTheLastRunOfX) {
  // The suffix length 4 is that of ".log", so the run of 32 Xs to be filled ends right before the
  // suffix.
  const std::string pattern = at("Uninst-" + std::string(32, 'X') + ".log");
  auto first = files().createUniqueFile(pattern, 4);
  auto second = files().createUniqueFile(pattern, 4);
  ASSERT_TRUE(first) << first.error().localizedDescription();
  ASSERT_TRUE(second);
  // The folder path goes into a regular expression, so its special characters are escaped first;
  // $& stands for the matched character, which gets a backslash in front.
  const std::regex expected(
      std::regex_replace(at("Uninst-"), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
      R"([A-Za-z0-9]{32}\.log)");
  EXPECT_TRUE(std::regex_match(first->path, expected)) << first->path;
  EXPECT_NE(first->path, second->path);
  EXPECT_EQ(files().attributes(first->path)->permissions, 0600u);
  EXPECT_FALSE(first->stream->isStandardOutput());

  ASSERT_TRUE(first->stream->write("line one\n"));
  ASSERT_TRUE(first->stream->write("line two\n"));
  ASSERT_TRUE(first->stream->close());
  EXPECT_EQ(files().readText(first->path, kReadLimit).value(), "line one\nline two\n");
  EXPECT_FALSE(first->stream->write("after close"));

  // Just the six Xs before ".txt" are filled; the earlier pair is part of the name and stays.
  auto inner = files().createUniqueFile(at("aXXbXXXXXX.txt"), 4);
  ASSERT_TRUE(inner);
  const std::string name = inner->path.substr(folder_.size() + 1);
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(aXXb[A-Za-z0-9]{6}\.txt)"))) << inner->path;
}

TEST_P(FilesContractTest, CreateUniqueFileRejectsBadTemplates) {
  // This folder makes the parent in "XXXXXX/file" exist, so that template fails because its suffix
  // of 5 contains the slash, not because of an absent folder. In "XXXXXX.log" a suffix of 3 leaves
  // the dot, not an X, before it.
  ASSERT_TRUE(files().createDirectories(at("XXXXXX")));
  const struct {
    std::string pattern;
    int suffixLength;
    ErrorCode code;
  } cases[] = {
      {at("noRun.log"), 4, ErrorCode::InvalidArgument},
      {at("XXXXXX.log"), 3, ErrorCode::InvalidArgument},
      {at("XXXXXX"), 300, ErrorCode::InvalidArgument},
      {at("XXXXXX"), -1, ErrorCode::InvalidArgument},
      {at("XXXXXX/file"), 5, ErrorCode::InvalidArgument},
      {"XXXXXX", 0, ErrorCode::InvalidArgument},
      {at("missing/XXXXXX"), 0, ErrorCode::NotFound},
  };
  for (const auto& c : cases) {
    auto file = files().createUniqueFile(c.pattern, c.suffixLength);
    ASSERT_FALSE(file) << c.pattern;
    EXPECT_EQ(file.error().code(), c.code) << c.pattern;
  }
  EXPECT_EQ(files().listDirectory(folder_).value(), std::vector<std::string>{"XXXXXX"});
}

TEST_P(FilesContractTest, StandardOutputIsTheProcessStandardOutput) {
  platform::files::OutputStream& out = files().standardOutput();
  EXPECT_TRUE(out.isStandardOutput());
  EXPECT_EQ(&out, &files().standardOutput());
  // Empty writes exercise the stream without putting text into the test program's own output.
  EXPECT_TRUE(out.write(""));
  EXPECT_TRUE(out.close());
  EXPECT_TRUE(out.write("")) << "closing standard output only flushes it";
}

QUIL_CONTRACT_SUITE(FilesContractTest);

}  // namespace
}  // namespace quiltest
