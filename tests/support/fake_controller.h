#pragma once

// The scripted controller of fake_controller.py (Python's standard library only) in a process of
// its own, on a port of 127.0.0.1 it prints.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace torlen::test {

// The fake controller in a process of its own, listening on the port it printed.
class FakeController {
 public:
  explicit FakeController(std::vector<std::string> options) {
    const char* source = std::getenv("TORLEN_SOURCE_DIR");  // set by CTest
    const std::string script =
        std::string(source ? source : ".") + "/tests/support/fake_controller.py";
    std::vector<std::string> words = {kSystemPython, script, "--record", record()};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') text += c;
    ::close(out[0]);
    port = std::atoll(text.c_str());
    EXPECT_GT(port, 0) << text;
  }
  ~FakeController() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Waits for the fake to end (the link closed its connection) and reads
  // what it took.
  std::vector<std::string> finish() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> lines;
    std::ifstream in(record());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string record() const { return (dir.path() / "record.txt").string(); }
  // The bytes from 0x80 up taken so far, in order (the trace notes them as they come).
  std::string realtimeBytes() const {
    std::string bytes;
    std::ifstream in(record() + ".trace");
    for (std::string line; std::getline(in, line);)
      if (const std::size_t at = line.find(" realtime 0x"); at != std::string::npos)
        bytes += static_cast<char>(std::stoi(line.substr(at + 12), nullptr, 16));
    return bytes;
  }

  TempDir dir;
  std::int64_t port = 0;

 private:
  pid_t pid_ = -1;
};

}  // namespace torlen::test
