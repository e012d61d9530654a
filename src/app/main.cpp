#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "base/version.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!arguments.empty() && arguments.front() == "--version") {
    std::printf("Torlen %s\n", torlen::kTorlenVersion);
    return 0;
  }
  // The thumbnail mode (--thumbnail SIZE IN OUT) is decided here, before anything else starts.
  return torlen::runProgram(arguments);
}
