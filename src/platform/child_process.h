#pragma once

#include <functional>
#include <string>
#include <vector>

namespace torlen {

// Starts a program found on PATH with an argument vector (never through a shell) and does not
// wait for it; a background thread reaps it when it ends. Returns false when the program cannot
// be started (it is not on PATH).
bool startDetached(const std::vector<std::string>& argv);

struct ProgramResult {
  bool started = false;  // false: not found or not runnable
  int exitCode = -1;     // -1 when it ended by a signal
  std::string output;    // its standard output
};

// Runs a program found on PATH with an argument vector and waits for it, collecting its
// standard output; whileWaiting, when set, is called about every 50 ms until it ends.
ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::function<void()>& whileWaiting = {});

// Whether a program of that name is on PATH and executable.
bool programOnPath(const std::string& name);

}  // namespace torlen
