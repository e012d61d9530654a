#pragma once

#include <time.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace torlen::test {

// A private X server for tests that open windows. When DISPLAY is unset or empty it starts
// Xvfb (2560 x 1600, depth 24, which GLX needs) on a display number the server picks itself
// (-displayfd, so parallel starts cannot race) and points DISPLAY at it; the server serves the
// later suites of the process as well and stops when the process ends. A missing Xvfb fails the
// tests. Register it once per test binary:
//   const auto* kXServer = testing::AddGlobalTestEnvironment(new test::XServerEnvironment);
class XServerEnvironment : public testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

// Starts a program in the background with the given shell command line, its output
// discarded, and returns its process id (-1 when it cannot be started); stopProgram ends it
// and whatever it started in its process group, and waits for it.
int startProgram(const std::string& commandLine);
void stopProgram(int pid);

// Polls until done() is true or the timeout passes; returns done(). The timeout only catches a
// hang: a busy machine may take many times what an idle one does.
template <class Done>
bool waitUntil(Done&& done, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct timespec pause = {0, 2'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return true;
}

}  // namespace torlen::test
