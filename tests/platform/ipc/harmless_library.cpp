// A shared library that does nothing, built in the test tree and so neither
// signed nor the system's: the foreign code a signed sender carries when it
// is started with LD_PRELOAD or LD_AUDIT, or dlopen()s it.
#include <link.h>

// The audit interface's entry point: with it the loader keeps the library
// loaded as an auditor, which then watches nothing.
extern "C" unsigned int la_version(unsigned int version) {
  return version <= LAV_CURRENT ? version : LAV_CURRENT;
}
