#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/thumbnail/thumbnail.h"
#include "base/version.h"

int main(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f) must fail with EFBIG, which every save reports
  // and cleans up after, rather than end the program with the work since the last autosave.
  std::signal(SIGXFSZ, SIG_IGN);
  // File managers run thumbnail mode: nothing else may start first.
  if (argc > 1 && std::strcmp(argv[1], torlen::kThumbnailOption) == 0)
    return torlen::runThumbnailMode(argc, argv);
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!arguments.empty() && arguments.front() == "--version") {
    std::printf("Torlen %s\n", torlen::kTorlenVersion);
    return 0;
  }
  return torlen::runProgram(arguments);
}
