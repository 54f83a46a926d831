// The tool's bundle as the build lays it, as software ships: each program
// without debug information, signed as it is, and the debug information of
// those built with it kept beside the bundle, in the file the program's
// debug link names, from the very same build.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/hosted/sha256.h"
#include "platform/path.h"
#include "simulator/codesign/code_signer.h"

namespace {

// Each section's name and bytes (none for one that takes no room in the
// file); none at all when the bytes are no ELF64 file.
std::map<std::string, std::string> sectionsOf(const std::string& file) {
  std::map<std::string, std::string> sections;
  Elf64_Ehdr header;
  if (file.size() < sizeof header) return sections;
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr) > file.size() ||
      header.e_shstrndx >= header.e_shnum)
    return sections;
  const auto section = [&](std::size_t index) {
    Elf64_Shdr entry;
    std::memcpy(&entry, file.data() + header.e_shoff + index * sizeof entry, sizeof entry);
    return entry;
  };
  const Elf64_Shdr names = section(header.e_shstrndx);
  for (std::size_t index = 1; index < header.e_shnum; ++index) {
    const Elf64_Shdr entry = section(index);
    if (names.sh_offset + entry.sh_name >= file.size()) continue;
    std::string bytes;
    if (entry.sh_type != SHT_NOBITS && entry.sh_offset + entry.sh_size <= file.size())
      bytes = file.substr(entry.sh_offset, entry.sh_size);
    sections[file.c_str() + names.sh_offset + entry.sh_name] = bytes;
  }
  return sections;
}

const struct {
  const char* path;
  const char* identifier;
  bool builtWithDebugInformation;  // the maker's library is linked without
} kPrograms[] = {
    {"Contents/MacOS/QuilCleanerTool", "com.korvath.Quillar.CleanerTool", true},
    {"Contents/Frameworks/KorvathDPL.dylib", "com.korvath.KorvathDPL", false},
    {"Contents/Library/LaunchServices/com.korvath.Perusa.CleanerHelper",
     "com.korvath.Perusa.CleanerHelper", true},
};

TEST(ToolBundleTest, ProgramsShipStrippedAndSignedWithTheirDebugInformationBeside) {
  for (const auto& program : kPrograms) {
    SCOPED_TRACE(program.path);
    const auto bytes = quilsim::readHostFile(std::string(QUIL_TOOL_BUNDLE) + "/" + program.path);
    ASSERT_TRUE(bytes) << bytes.error().localizedDescription();
    const auto signature = quilsim::signatureOf(*bytes);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->claims.identifier, program.identifier);
    const std::string code = bytes->substr(0, signature->codeLength);
    EXPECT_EQ(platform::hosted::sha256(code), signature->codeDigest);

    const auto sections = sectionsOf(code);
    ASSERT_TRUE(sections.count(".text"));
    for (const auto& [name, contents] : sections) {
      EXPECT_FALSE(name.starts_with(".debug")) << name;
      EXPECT_TRUE(!program.builtWithDebugInformation || name != ".symtab") << name;
    }
    if (!program.builtWithDebugInformation) continue;
    const std::string debugFile =
        std::string(QUIL_TOOL_BUNDLE_DEBUG) + "/" + program.path + ".debug";
    ASSERT_TRUE(sections.count(".gnu_debuglink"));
    EXPECT_EQ(std::string(sections.at(".gnu_debuglink").c_str()),
              platform::path::lastComponent(debugFile));
    const auto debugBytes = quilsim::readHostFile(debugFile);
    ASSERT_TRUE(debugBytes) << debugBytes.error().localizedDescription();
    const auto debugSections = sectionsOf(*debugBytes);
    ASSERT_TRUE(debugSections.count(".debug_info"));
    EXPECT_FALSE(debugSections.at(".debug_info").empty());
    ASSERT_TRUE(sections.count(".note.gnu.build-id"));
    EXPECT_EQ(debugSections.at(".note.gnu.build-id"), sections.at(".note.gnu.build-id"));
  }
}

}  // namespace
