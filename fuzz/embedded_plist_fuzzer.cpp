// The property lists embedded in an executable's sections, read from
// program files that their owner can shape at will.
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/plist_values.h"
#include "platform/hosted/embedded_plist.h"
#include "platform/plist.h"

namespace {

using namespace platform;
using hosted::EmbeddedPlist;

constexpr std::string_view kPath = "/Library/PrivilegedHelperTools/fuzzed";

// Gives the bytes a real descriptor without touching the disk. The object owns the descriptor and
// closes it, so it stays in the scope that made it: a copy would close the same descriptor again.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) : fd_(::memfd_create("fuzzed", MFD_CLOEXEC)) {
    QUIL_FUZZ_CHECK(fd_ >= 0);
    // A short write would test a truncated input, so it fails the check. The file offset is left
    // at the end and is not rewound.
    QUIL_FUZZ_CHECK(::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  }
  ~MemoryFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A hostile file is refused as one that is not a valid executable or lacks
// the section, never read past its end nor failed as an I/O error.
void checkAnyFile(std::string_view bytes) {
  const MemoryFile file(bytes);
  for (const EmbeddedPlist which : {EmbeddedPlist::Info, EmbeddedPlist::Launchd}) {
    const auto value = hosted::embeddedPlistOfDescriptor(file.fd(), kPath, which);
    if (value) {
      const std::string_view name =
          which == EmbeddedPlist::Info ? "__info_plist" : "__launchd_plist";
      // A section is found by its name, which is stored in the file itself, so a success without
      // that text in the input would be a false match.
      QUIL_FUZZ_CHECK(bytes.find(name) != std::string_view::npos);
      QUIL_FUZZ_CHECK(quilfuzz::nestingDepth(*value) <= plist::kMaximumNestingDepth);
      continue;
    }
    const ErrorCode code = value.error().code();
    // TooDeep is the refusal of a list nested beyond the limit checked above.
    QUIL_FUZZ_CHECK(code == ErrorCode::InvalidFormat || code == ErrorCode::NotFound ||
                    code == ErrorCode::TooDeep);
  }
}

// Copies the object's memory as it is, so T must be trivially copyable and the host little-endian,
// as ELFDATA2LSB declares.
template <typename T>
void append(std::string& out, const T& object) {
  out.append(reinterpret_cast<const char*>(&object), sizeof object);
}

// An ELF file whose "__info_plist" section holds `contents`.
std::string executableWithInfo(std::string_view contents) {
  // The length is explicit because the text holds NULs, at which the view would otherwise stop.
  // The names start at offsets 1 and 14, which sh_name repeats below.
  constexpr std::string_view kNames("\0__info_plist\0.shstrtab\0", 24);
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_EXEC;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof header;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 3;
  header.e_shstrndx = 2;
  // The file is header, contents, names, section table, without padding. With 10 bytes of contents
  // these start at 0, 64, 74 and 98, so the table need not be aligned.
  const std::uint64_t contentsAt = sizeof header;
  const std::uint64_t namesAt = contentsAt + contents.size();
  header.e_shoff = namesAt + kNames.size();

  // Entry 0 stays zeroed, as ELF reserves it for the null section.
  Elf64_Shdr sections[3]{};
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_PROGBITS;
  sections[1].sh_offset = contentsAt;
  sections[1].sh_size = contents.size();
  sections[2].sh_name = 14;
  sections[2].sh_type = SHT_STRTAB;
  sections[2].sh_offset = namesAt;
  sections[2].sh_size = kNames.size();

  std::string out;
  // The order must match the offsets computed above.
  append(out, header);
  out += contents;
  out += kNames;
  for (const Elf64_Shdr& section : sections) append(out, section);
  return out;
}

// What the section holds is exactly what is parsed.
void checkSectionContents(std::string_view contents) {
  const MemoryFile file(executableWithInfo(contents));
  const auto value = hosted::embeddedPlistOfDescriptor(file.fd(), kPath, EmbeddedPlist::Info);
  const auto parsed = plist::parse(contents);
  // Parsing the same bytes directly is the reference: both ways must agree on success, value and
  // error code.
  QUIL_FUZZ_CHECK(value.ok() == parsed.ok());
  if (value) QUIL_FUZZ_CHECK(quilfuzz::equivalent(*value, parsed->value));
  if (!value) QUIL_FUZZ_CHECK(value.error().code() == parsed.error().code());
  // The contents may include the text "__launchd_plist", but no section bears that name, so the
  // lookup must still miss.
  const auto launchd = hosted::embeddedPlistOfDescriptor(file.fd(), kPath, EmbeddedPlist::Launchd);
  QUIL_FUZZ_CHECK(!launchd && launchd.error().code() == ErrorCode::NotFound);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkAnyFile(bytes);
  // Random bytes seldom form a valid ELF file; wrapping them in one gets them past the header
  // checks to the property list parser.
  checkSectionContents(bytes);
  return 0;
}
