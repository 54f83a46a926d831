// A program that proves its user's authority to another process (the
// cleaner tool) keeps its memory from the user's other processes from its
// start: the loader runs what the program puts in .preinit_array before
// any library's constructor, the program's own constructors and main, so
// neither code of the program nor another process of its user (through
// /proc/<pid>/mem, process_vm_writev or ptrace) ever finds it open. Such a
// program links this as an object; a library could not do it, as only the
// program's own array is run.
#include <sys/prctl.h>

namespace {

void keepMemoryFromOtherProcesses(int, char**, char**) { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

__attribute__((section(".preinit_array"), used)) void (*keepMemoryFromOtherProcessesAtStart)(
    int, char**, char**) = keepMemoryFromOtherProcesses;

}  // namespace
