// The pieces that judge what code a sender may be running: the loader
// variables, the kernel's list of mappings, and the ownership rule for the
// system's library folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/linux/executable_mappings.h"
#include "platform/linux/loader_environment.h"
#include "platform/linux/system_libraries.h"
#include "platform/posix/unique_fd.h"

namespace {

using namespace std::literals;
using platform::linuxos::FileKey;

// One environment block and the name the scan has to answer for it. A null `override` means that
// no entry in the block counts as changing what gets loaded.
struct EnvironmentCase {
  const char* name;
  // The `sv` literals below carry their length, so the NULs between entries are part of the view.
  // Made from a plain `const char*`, the view would end at the first NUL and the later entries
  // would go untested.
  std::string_view environment;  // as /proc/<pid>/environ holds it
  std::optional<std::string> override;
};

void PrintTo(const EnvironmentCase& environment, std::ostream* out) { *out << environment.name; }

class LoaderEnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(LoaderEnvironmentTest, NamesTheFirstVariableThatChangesLoadedCode) {
  EXPECT_EQ(platform::linuxos::loaderOverrideIn(GetParam().environment), GetParam().override);
}

// Entries end at a NUL and are judged by the name before their first `=`. So
// `NOTE=LD_PRELOAD=/x.so` has the name NOTE and passes, and MY_LD_PRELOAD passes because LD_ has
// to start the name. An unknown LD_ name is reported, while LD_BIND_NOW is let through. An empty
// value still counts, but an entry with no `=` does not. The last entry counts even without its
// closing NUL.
INSTANTIATE_TEST_SUITE_P(
    Environments, LoaderEnvironmentTest,
    ::testing::Values(
        EnvironmentCase{"PreloadAmongOthers", "HOME=/h\0LD_PRELOAD=/x.so\0PATH=/bin\0"sv,
                        "LD_PRELOAD"},
        EnvironmentCase{"AnyLoaderName", "LD_SOMETHING_NEW=1\0"sv, "LD_SOMETHING_NEW"},
        EnvironmentCase{"Tunables", "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2\0"sv, "GLIBC_TUNABLES"},
        EnvironmentCase{"Converters", "GCONV_PATH=/tmp\0"sv, "GCONV_PATH"},
        EnvironmentCase{"LastEntryUnended", "A=1\0LD_LIBRARY_PATH=/tmp"sv, "LD_LIBRARY_PATH"},
        EnvironmentCase{"EmptyValue", "LD_AUDIT=\0"sv, "LD_AUDIT"},
        EnvironmentCase{"BindNow", "LD_BIND_NOW=1\0"sv, std::nullopt},
        EnvironmentCase{"NameInsideAValue", "NOTE=LD_PRELOAD=/x.so\0"sv, std::nullopt},
        EnvironmentCase{"NameEndingLikeOne", "MY_LD_PRELOAD=/x.so\0"sv, std::nullopt},
        EnvironmentCase{"EntryWithoutValue", "LD_PRELOAD\0"sv, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Four of the six lines have an x among their permissions and are kept in order; the `r--p` and
// `rw-p` lines are dropped. Device numbers are read as hexadecimal and the inode as decimal:
// `103:1a 99` becomes {0x103, 0x1a, 99}.
TEST(ExecutableMappingsTest, KeepsExecutableLinesWithTheKernelsKeyAndName) {
  const auto mappings = platform::linuxos::parseExecutableMappings(
      "5600-5601 r--p 00000000 fe:00 247767                     /usr/bin/prog\n"
      "5601-5602 r-xp 00001000 fe:00 247767                     /usr/bin/prog\n"
      "7f00-7f01 rw-p 00000000 00:00 0 \n"
      "7f01-7f02 rwxp 00000000 00:00 0 \n"
      "7f02-7f03 r-xp 00000000 00:00 0                          [vdso]\n"
      "7f03-7f04 r-xp 00002000 103:1a 99                        /home/u/a lib.so (deleted)\n");
  ASSERT_TRUE(mappings.has_value());
  // Has to be an ASSERT: the lines below index up to 3 and would read past the end of a shorter
  // list.
  ASSERT_EQ(mappings->size(), 4u);
  EXPECT_EQ((*mappings)[0].file, (FileKey{0xfe, 0, 247767}));
  EXPECT_EQ((*mappings)[0].name, "/usr/bin/prog");
  // Executable memory with no file behind it stays in the list, with the default key and an empty
  // name. Dropping it would hide code that belongs to no file.
  EXPECT_EQ((*mappings)[1].file, FileKey{});
  EXPECT_EQ((*mappings)[1].name, "");
  EXPECT_EQ((*mappings)[2].name, "[vdso]");
  EXPECT_EQ((*mappings)[3].file, (FileKey{0x103, 0x1a, 99}));
  // The name runs to the end of the line, so the space inside it and the kernel's ` (deleted)`
  // suffix are both kept.
  EXPECT_EQ((*mappings)[3].name, "/home/u/a lib.so (deleted)");
}

// One bad line voids the whole text, since a partial list could lack the very mapping that
// matters. The samples lack, in turn, the final newline, the colon in the device, a numeric inode,
// the fourth permission character and every field.
TEST(ExecutableMappingsTest, TextNotInTheKernelsFormatIsNoList) {
  for (std::string_view text : {
           "5601-5602 r-xp 00001000 fe:00 247767 /usr/bin/prog"sv,  // cut short
           "5601-5602 r-xp 00001000 fe00 247767 /usr/bin/prog\n"sv,
           "5601-5602 r-xp 00001000 fe:00 24x767 /usr/bin/prog\n"sv,
           "5601-5602 r-x 00001000 fe:00 247767 /usr/bin/prog\n"sv,
           "garbage\n"sv,
       }) {
    EXPECT_FALSE(platform::linuxos::parseExecutableMappings(text).has_value()) << text;
  }
}

// A library folder of our own below a fresh top folder, laid as the
// system's are: everything root's, nothing writable by others.
class LibraryLayout {
 public:
  // The files belong to whoever runs the test, so the layout is root's only when root builds it;
  // RootOwnedFileTest skips otherwise.
  LibraryLayout() {
    // mkdtemp() replaces the X's in place, so it needs a writable string, which afterwards holds
    // the real path. The new folder has mode 0700.
    std::string pattern = (std::filesystem::temp_directory_path() / "quil-libs-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    top_ = pattern;
    std::filesystem::create_directories(top_ / "lib/sub");
    // Modes are set explicitly because the process's umask decides what newly made folders and
    // files get.
    for (const char* folder : {"lib", "lib/sub"}) ::chmod((top_ / folder).c_str(), 0755);
    for (const char* file : {"lib/sub/good.so", "lib/sub/other.so"}) {
      std::ofstream(top_ / file) << "code";
      ::chmod((top_ / file).c_str(), 0644);
    }
    struct stat status;
    if (::stat((top_ / "lib/sub/good.so").c_str(), &status) != 0)
      throw std::runtime_error("no good.so");
    // Taken before a test spoils anything, so `good_` goes on naming the original good.so whatever
    // is done to the tree later.
    good_ = platform::linuxos::fileKeyOf(status);
  }
  ~LibraryLayout() { std::filesystem::remove_all(top_); }

  const std::filesystem::path& top() const { return top_; }

  // Whether `path` below the top passes for good.so.
  bool accepts(std::string_view path) const {
    // O_PATH gives a descriptor that only marks the folder as a starting point, without opening it
    // for reading. `path` is given relative to it.
    platform::posix::UniqueFd top(::open(top_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return platform::linuxos::isRootOwnedFileBelow(top.get(), path, good_);
  }

 private:
  std::filesystem::path top_;
  FileKey good_;
};

class RootOwnedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "laying root-owned files needs root";
  }
};

TEST_F(RootOwnedFileTest, TheFileItselfInFoldersOnlyRootCanChangeIsAccepted) {
  // The temporary layout lives to the end of the full expression, so the tree still exists while
  // accepts() looks at it.
  EXPECT_TRUE(LibraryLayout().accepts("lib/sub/good.so"));
}

TEST_F(RootOwnedFileTest, ARefusalForEachWayAnotherUserCouldHaveChangedIt) {
  // Each case has one reason to be refused. Mode 01777 on the top is refused although the sticky
  // bit protects root's entries. The last two paths do lead to good.so, so they are refused for
  // their form alone. In the "another file" case everything is root's, and only the file key
  // differs.
  const struct {
    const char* name;
    const char* path;
    // A plain function pointer is enough because the lambdas capture nothing and get the top
    // folder as an argument.
    void (*spoil)(const std::filesystem::path& top);
  } cases[] = {
      {"group may write a folder", "lib/sub/good.so",
       [](const auto& top) { ::chmod((top / "lib").c_str(), 0775); }},
      {"others may write the file", "lib/sub/good.so",
       [](const auto& top) { ::chmod((top / "lib/sub/good.so").c_str(), 0646); }},
      {"others may write the top", "lib/sub/good.so",
       [](const auto& top) { ::chmod(top.c_str(), 01777); }},
      {"a user owns the file", "lib/sub/good.so",
       [](const auto& top) { (void)!::chown((top / "lib/sub/good.so").c_str(), 4321, 4321); }},
      {"a user owns a folder", "lib/sub/good.so",
       [](const auto& top) { (void)!::chown((top / "lib/sub").c_str(), 4321, 4321); }},
      {"a link on the way", "lib/alias/good.so",
       [](const auto& top) { std::filesystem::create_symlink("sub", top / "lib/alias"); }},
      {"a link at the end", "lib/sub/alias.so",
       [](const auto& top) {
         std::filesystem::create_symlink("good.so", top / "lib/sub/alias.so");
       }},
      {"another file at the path", "lib/sub/other.so", [](const auto&) {}},
      {"a climb back up", "lib/sub/../sub/good.so", [](const auto&) {}},
      {"an empty component", "lib//sub/good.so", [](const auto&) {}},
  };
  for (const auto& spoiled : cases) {
    // A new tree for each case, so that no refusal can be owed to an earlier case's change.
    LibraryLayout layout;
    spoiled.spoil(layout.top());
    EXPECT_FALSE(layout.accepts(spoiled.path)) << spoiled.name;
  }
}

}  // namespace
