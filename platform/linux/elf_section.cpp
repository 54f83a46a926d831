/*
 * Finds a named section in an open ELF64 little-endian file and returns its bytes. The entry point
 * takes the file's size from the descriptor and builds a reader that checks each requested range
 * against that size before touching the file. The search then goes in steps: file header, section
 * count and name-table index, whole section header table, name table, and at last the matching
 * section's contents. Each step relies on values the earlier ones have checked, so their order
 * matters.
 */
#include "platform/linux/elf_section.h"

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/posix/system_error.h"

namespace platform::linuxos {
namespace {

using posix::systemError;

class ExecutableReader {
 public:
  // Borrows the descriptor and both strings: it neither closes nor copies them, so they must
  // outlive the reader.
  ExecutableReader(std::string_view operation, std::string_view path, int fd, std::uint64_t size)
      : operation_(operation), path_(path), fd_(fd), size_(size) {}

  Error malformed() const {
    return Error(ErrorCode::InvalidFormat, std::string(operation_), std::string(path_),
                 "The file “" + std::string(path_) +
                     "” couldn’t be read because it isn’t a valid executable.");
  }

  // Bytes [offset, offset + length), which must lie inside the file.
  Result<std::string> read(std::uint64_t offset, std::uint64_t length) const {
    // Compares by subtraction, since offset + length could wrap around. With a size of 100, offset
    // 90 and length 20 are refused because 20 exceeds the 10 bytes left.
    if (offset > size_ || length > size_ - offset) return malformed();
    std::string bytes(length, '\0');
    std::uint64_t done = 0;
    // pread may return fewer bytes than asked for, so the loop goes on from where the last call
    // stopped. A length of 0 skips it and gives an empty string.
    while (done < length) {
      const ssize_t n =
          ::pread(fd_, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return systemError(errno, operation_, path_);
      if (n == 0) return malformed();  // the file shrank under us
      done += static_cast<std::uint64_t>(n);
    }
    return bytes;
  }

  std::uint64_t size() const { return size_; }
  std::string_view operation() const { return operation_; }
  std::string_view path() const { return path_; }

 private:
  std::string_view operation_;
  std::string_view path_;
  int fd_;
  std::uint64_t size_;
};

Result<std::string> sectionBytes(const ExecutableReader& file, std::string_view wanted) {
  Result<std::string> headerBytes = file.read(0, sizeof(Elf64_Ehdr));
  if (!headerBytes) return headerBytes.error();
  Elf64_Ehdr header;
  std::memcpy(&header, headerBytes->data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shoff == 0)
    return file.malformed();

  const auto readSection = [&](std::uint64_t index) -> Result<Elf64_Shdr> {
    Result<std::string> bytes =
        file.read(header.e_shoff + index * sizeof(Elf64_Shdr), sizeof(Elf64_Shdr));
    if (!bytes) return bytes.error();
    Elf64_Shdr section;
    std::memcpy(&section, bytes->data(), sizeof section);
    return section;
  };

  // Counts past the header's 16-bit fields live in the first section header.
  std::uint64_t sectionCount = header.e_shnum;
  std::uint64_t namesIndex = header.e_shstrndx;
  // A count of 0 means the real one is in the first header's sh_size; an index of SHN_XINDEX means
  // the real one is in its sh_link. Either can occur without the other.
  if (sectionCount == 0 || namesIndex == SHN_XINDEX) {
    Result<Elf64_Shdr> first = readSection(0);
    if (!first) return first.error();
    if (sectionCount == 0) sectionCount = first->sh_size;
    if (namesIndex == SHN_XINDEX) namesIndex = first->sh_link;
  }
  // Dividing keeps the multiplication below from overflowing and bounds the allocation by the
  // file's size: with 64-byte headers, a 6400-byte file can claim at most 100. A count still 0
  // fails here too, as no index is below it.
  if (sectionCount > file.size() / sizeof(Elf64_Shdr) || namesIndex >= sectionCount)
    return file.malformed();

  Result<std::string> table = file.read(header.e_shoff, sectionCount * sizeof(Elf64_Shdr));
  if (!table) return table.error();
  std::vector<Elf64_Shdr> sections(sectionCount);
  std::memcpy(sections.data(), table->data(), table->size());

  const Elf64_Shdr& namesSection = sections[namesIndex];
  if (namesSection.sh_type != SHT_STRTAB) return file.malformed();
  Result<std::string> names = file.read(namesSection.sh_offset, namesSection.sh_size);
  if (!names) return names.error();

  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= names->size()) continue;
    const std::string_view rest = std::string_view(*names).substr(section.sh_name);
    // Names are compared whole, so ".text" does not match ".text.hot". A name may start inside a
    // longer one: offset 5 into ".rela.text" reads ".text". One without a NUL ends with the table.
    if (rest.substr(0, rest.find('\0')) != wanted) continue;
    // Such a section takes up no bytes in the file, so its offset and size describe nothing to
    // read.
    if (section.sh_type == SHT_NOBITS) return file.malformed();
    return file.read(section.sh_offset, section.sh_size);
  }
  return Error(ErrorCode::NotFound, std::string(file.operation()), std::string(file.path()),
               "The executable has no section “" + std::string(wanted) + "”.");
}

}  // namespace

Result<std::string> sectionOfExecutable(int fd, std::string_view path, std::string_view sectionName,
                                        std::string_view operation) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return systemError(errno, operation, path);
  if (!S_ISREG(status.st_mode)) return systemError(EINVAL, operation, path);
  const ExecutableReader file(operation, path, fd, static_cast<std::uint64_t>(status.st_size));
  return sectionBytes(file, sectionName);
}

}  // namespace platform::linuxos
