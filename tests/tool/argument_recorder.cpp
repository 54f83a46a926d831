// A stand-in for a system tool the code under test starts: appends its
// arguments, one line per run, to "/private/tmp/<program name>-runs" of its
// machine.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* root = std::getenv("QUIL_SYSROOT");
  if (!root) return 1;
  std::string name = argv[0];
  name = name.substr(name.rfind('/') + 1);
  FILE* runs = std::fopen((std::string(root) + "/private/tmp/" + name + "-runs").c_str(), "a");
  if (!runs) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(runs, "%s%s", i > 1 ? " " : "", argv[i]);
  std::fputc('\n', runs);
  return std::fclose(runs) == 0 ? 0 : 1;
}
