/*
 * Checks the reading of property lists carried in sections of an ELF executable, from outside
 * through embeddedPlistOfExecutable and from inside by running the fixture program. Most tests
 * install an image at the helper's path in a scratch root and compare the answer with the source
 * list or an expected error. The damaged images are made from the intact fixture by cutting it or
 * patching its headers. An executable that is absent or lacks the section is told apart from one
 * whose structure or list is broken.
 */
#include "platform/hosted/embedded_plist.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/scratch_root.h"

namespace platform::hosted {
namespace {

constexpr const char* kHelper = "/Library/PrivilegedHelperTools/com.example.EmbeddedFixture";

std::string hostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A list that fails to parse marks the test as failed and yields an empty value, so the caller's
// comparison fails too instead of reading a missing result.
plist::Value parsedFixture(const char* path) {
  auto parsed = plist::parse(hostFile(path));
  EXPECT_TRUE(parsed);
  return parsed ? parsed->value : plist::Value();
}

// The header of the fixture's section named `name`, found independently of
// the code under test.
Elf64_Shdr* sectionNamed(std::string& image, std::string_view name) {
  auto* header = reinterpret_cast<Elf64_Ehdr*>(image.data());
  // Takes an intact 64-bit image: the offsets are used as they stand, without checks. The pointer
  // returned leads into the string's own bytes, so it lasts only until the string is resized.
  auto* sections = reinterpret_cast<Elf64_Shdr*>(image.data() + header->e_shoff);
  // Section headers hold no names, only offsets into one string section, and e_shstrndx says which
  // section that is.
  const char* names = image.data() + sections[header->e_shstrndx].sh_offset;
  for (int i = 0; i < header->e_shnum; ++i)
    if (name == names + sections[i].sh_name) return &sections[i];
  return nullptr;
}

class EmbeddedPlistTest : public ::testing::Test {
 protected:
  void install(const std::string& image) { root_.writeFile(kHelper, image); }

  quiltest::ScratchRoot root_;
  const std::string fixture_ = hostFile(QUIL_EMBED_FIXTURE);
};

TEST_F(EmbeddedPlistTest, ReadsBothLists) {
  ASSERT_FALSE(fixture_.empty());
  install(fixture_);
  Result<plist::Value> info =
      embeddedPlistOfExecutable(root_.platform().root(), kHelper, EmbeddedPlist::Info);
  ASSERT_TRUE(info) << info.error().localizedDescription();
  EXPECT_EQ(*info, parsedFixture(QUIL_EMBED_INFO_PLIST));
  EXPECT_EQ(info->stringForKey("CFBundleIdentifier"), "com.example.EmbeddedFixture");

  Result<plist::Value> launchd =
      embeddedPlistOfExecutable(root_.platform().root(), kHelper, EmbeddedPlist::Launchd);
  ASSERT_TRUE(launchd) << launchd.error().localizedDescription();
  EXPECT_EQ(*launchd, parsedFixture(QUIL_EMBED_LAUNCHD_PLIST));
}

TEST_F(EmbeddedPlistTest, ProgramReadsItsOwnListsByteForByte) {
  const std::pair<const char*, const char*> lists[] = {{"info", QUIL_EMBED_INFO_PLIST},
                                                       {"launchd", QUIL_EMBED_LAUNCHD_PLIST}};
  for (const auto& [which, source] : lists) {
    FILE* output = popen((std::string(QUIL_EMBED_FIXTURE) + " " + which).c_str(), "r");
    ASSERT_NE(output, nullptr);
    std::string printed;
    char buffer[4096];
    // Reads until fread gives 0, so a list longer than the 4096-byte buffer is put together from
    // several pieces.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, output)) > 0;) printed.append(buffer, n);
    // The exit status counts as well: the fixture answers 2 for wrong arguments and 1 for a short
    // write.
    EXPECT_EQ(pclose(output), 0);
    EXPECT_EQ(printed, hostFile(source)) << which;
  }
}

TEST_F(EmbeddedPlistTest, ExecutableWithoutTheSectionsIsNotFound) {
  // The running test program is a sound ELF file that merely lacks the sections, so the answer
  // must be that nothing was found and not that the file is broken.
  install(hostFile("/proc/self/exe"));
  for (EmbeddedPlist which : {EmbeddedPlist::Info, EmbeddedPlist::Launchd}) {
    Result<plist::Value> list = embeddedPlistOfExecutable(root_.platform().root(), kHelper, which);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().code(), ErrorCode::NotFound);
    EXPECT_EQ(list.error().path(), kHelper);
  }
}

TEST_F(EmbeddedPlistTest, MissingExecutableIsNotFound) {
  Result<plist::Value> list =
      embeddedPlistOfExecutable(root_.platform().root(), kHelper, EmbeddedPlist::Info);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().code(), ErrorCode::NotFound);
}

TEST_F(EmbeddedPlistTest, DamagedExecutablesAreInvalid) {
  ASSERT_GT(fixture_.size(), sizeof(Elf64_Ehdr));
  // Each change works on its own copy, so the damage of one case does not reach the next.
  const auto patched = [&](auto change) {
    std::string image = fixture_;
    change(image);
    return image;
  };
  const auto header = [](std::string& image) { return reinterpret_cast<Elf64_Ehdr*>(image.data()); };
  // The two table offsets fail differently. Eight bytes before the end, the table starts inside
  // the file but a 64-byte header does not fit. The other is 2^64 - 17: adding 64 wraps round to
  // 47, which would pass a plain comparison with the file's size.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"four bytes", fixture_.substr(0, 4)},
      {"partial header", fixture_.substr(0, sizeof(Elf64_Ehdr) - 1)},
      {"header only", fixture_.substr(0, sizeof(Elf64_Ehdr))},
      {"half", fixture_.substr(0, fixture_.size() / 2)},
      {"last byte missing", fixture_.substr(0, fixture_.size() - 1)},
      {"garbage", std::string(8192, '\x5A')},
      {"32-bit class", patched([&](std::string& i) { header(i)->e_ident[EI_CLASS] = ELFCLASS32; })},
      {"section table past the end",
       patched([&](std::string& i) { header(i)->e_shoff = i.size() - 8; })},
      {"section table offset overflowing",
       patched([&](std::string& i) { header(i)->e_shoff = ~std::uint64_t{0} - 16; })},
      {"too many sections", patched([&](std::string& i) { header(i)->e_shnum = 0xFFFE; })},
      {"names index out of range",
       patched([&](std::string& i) { header(i)->e_shstrndx = header(i)->e_shnum; })},
      {"section data past the end",
       patched([&](std::string& i) { sectionNamed(i, "__info_plist")->sh_offset = i.size(); })},
      {"section size past the end",
       patched([&](std::string& i) { sectionNamed(i, "__info_plist")->sh_size = ~std::uint64_t{0}; })},
      {"section name past the names",
       patched([&](std::string& i) {
         // Looked up before the name section is shortened, since the search needs the names whole.
         Elf64_Shdr* section = sectionNamed(i, "__info_plist");
         Elf64_Ehdr* h = header(i);
         auto* sections = reinterpret_cast<Elf64_Shdr*>(i.data() + h->e_shoff);
         sections[h->e_shstrndx].sh_size = section->sh_name + 4;  // "__in" without its end
       })},
      {"garbled list", patched([&](std::string& i) {
         Elf64_Shdr* section = sectionNamed(i, "__info_plist");
         // Only the content is spoiled; the section is still found, so the failure comes from
         // parsing the list.
         std::memset(i.data() + section->sh_offset, 'x', section->sh_size);
       })},
  };
  for (const auto& [name, image] : cases) {
    install(image);
    Result<plist::Value> list =
        embeddedPlistOfExecutable(root_.platform().root(), kHelper, EmbeddedPlist::Info);
    ASSERT_FALSE(list) << name;
    // A name cut off by the end of its section matches nothing, which leaves an executable without
    // that list. The comparison goes through a string_view so that it compares text and not
    // pointers.
    EXPECT_EQ(list.error().code(), name == std::string_view("section name past the names")
                                       ? ErrorCode::NotFound
                                       : ErrorCode::InvalidFormat)
        << name;
  }
}

}  // namespace
}  // namespace platform::hosted
