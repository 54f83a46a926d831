/*
 * Ends the program when a Result is read the wrong way round; a null error means that the error of
 * a success was asked for.
 */
#include "platform/result.h"

#include <cstdio>
#include <cstdlib>

namespace platform::detail {

void failedResultAccess(const Error* error) {
  if (error) {
    std::fprintf(stderr, "Fatal: the value of a failed result was used (%s “%s”: %s)\n",
                 error->operation().c_str(), error->path().c_str(),
                 error->localizedDescription().c_str());
  } else {
    std::fprintf(stderr, "Fatal: the error of a successful result was used\n");
  }
  std::abort();
}

}  // namespace platform::detail
