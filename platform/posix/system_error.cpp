/*
 * Turns an errno value into an Error through two separate switches: one picks the error code that
 * callers branch on, the other the sentence that people read. The sentence quotes the last
 * component of the path; without a name, or for an errno with no sentence of its own, it falls
 * back to the C library's English text. An errno that neither switch lists still gives an error,
 * with code Io, and the number itself is passed along.
 */
#include "platform/posix/system_error.h"

#include <errno.h>
#include <locale.h>
#include <string.h>

#include <string>

#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::posix {
namespace {

// The system's own words in English whatever locale the program runs in (a
// window toolkit sets the user's): the sentence around them is English.
std::string genericDescription(int errorNumber) {
  // Made on the first call and kept for the life of the process. strerror_l() takes the locale as
  // an argument, so the one the rest of the program uses stays as it is.
  static const locale_t kEnglish = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const char* reason = kEnglish ? strerror_l(errorNumber, kEnglish) : nullptr;
  return format("The operation couldn’t be completed. (%@)", reason ? reason : "Unknown error");
}

std::string describe(int errorNumber, const std::string& name) {
  // The sentences below would quote nothing, so without a name even ENOENT gets the generic text.
  if (name.empty()) return genericDescription(errorNumber);
  switch (errorNumber) {
    case ENOENT:
      return format("The file “%@” doesn’t exist.", name);
    case EACCES:
    case EPERM:
      return format("You don’t have permission to access “%@”.", name);
    case EEXIST:
      return format("An item named “%@” already exists.", name);
    case ENOTEMPTY:
      return format("The folder “%@” isn’t empty.", name);
    case ENOTDIR:
      return format("“%@” couldn’t be opened because a part of its path isn’t a folder.", name);
    case EISDIR:
      return format("“%@” is a folder.", name);
    case ELOOP:
      return format(
          "“%@” couldn’t be opened because it is a symbolic link or leads "
          "through too many of them.",
          name);
    case EROFS:
      return format("“%@” couldn’t be changed because the volume is read only.", name);
    case ENOSPC:
      return format("“%@” couldn’t be saved because there isn’t enough space.", name);
    case ENAMETOOLONG:
      return format("The name “%@” is too long.", name);
    case EILSEQ:
      return format(
          "The file “%@” couldn’t be opened because the text encoding of its "
          "contents can’t be determined.",
          name);
    default:
      return genericDescription(errorNumber);
  }
}

ErrorCode codeOf(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return ErrorCode::NotFound;
    case EEXIST:
      return ErrorCode::AlreadyExists;
    case EACCES:
    case EPERM:
    // A read-only volume shares its code with missing rights; only the description and the number
    // tell the two apart.
    case EROFS:
      return ErrorCode::PermissionDenied;
    case ENOTDIR:
      return ErrorCode::NotADirectory;
    case EISDIR:
      return ErrorCode::IsADirectory;
    case ENOTEMPTY:
      return ErrorCode::NotEmpty;
    case EINVAL:
    case ENAMETOOLONG:
    case EBADF:
      return ErrorCode::InvalidArgument;
    case EILSEQ:
      return ErrorCode::InvalidFormat;
    case ELOOP:
      return ErrorCode::Refused;
    case ETIMEDOUT:
      return ErrorCode::Timeout;
    case ECONNREFUSED:
      // Shares its code with ELOOP above, though nothing here concerns a path.
      return ErrorCode::Refused;
    case ENOTSUP:
    case ENOSYS:
    case EXDEV:
      return ErrorCode::Unsupported;
    default:
      return ErrorCode::Io;
  }
}

}  // namespace

Error systemError(int errorNumber, std::string_view operation, std::string_view macPath) {
  return Error(codeOf(errorNumber), std::string(operation), std::string(macPath),
               describe(errorNumber, path::lastComponent(macPath)), errorNumber);
}

}  // namespace platform::posix
