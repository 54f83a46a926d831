// A program that asks for the run loop without installing one first.
#include "platform/run_loop.h"

int main() {
  platform::RunLoop::current();
  return 0;
}
