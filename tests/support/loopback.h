#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_support.h"

extern char** environ;

namespace torlen::test {

// A pseudo-terminal pair; the slave is opened by name as a serial port.
struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    int slaveFd = -1;
    char name[128];
    EXPECT_EQ(::openpty(&master, &slaveFd, name, nullptr, nullptr), 0);
    ::close(slaveFd);
    slave = name;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
};

// A socket listening on 127.0.0.1 at a port the system picks.
struct Listener {
  int fd = -1;
  std::int64_t port = 0;
  explicit Listener(int backlog = 4) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, backlog), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // The accepted end sends at once (no Nagle delay), as the link's end does.
  int accept() {
    const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    const int on = 1;
    if (peer >= 0) ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return peer;
  }
};

// socat links two pseudo-terminals under names in a temporary folder.
class Socat {
 public:
  explicit Socat(const TempDir& dir) : a((dir / "a").string()), b((dir / "b").string()) {
    std::string left = "pty,raw,echo=0,link=" + a;
    std::string right = "pty,raw,echo=0,link=" + b;
    char* argv[] = {const_cast<char*>("socat"), const_cast<char*>(left.c_str()),
                    const_cast<char*>(right.c_str()), nullptr};
    EXPECT_EQ(::posix_spawnp(&pid_, "socat", nullptr, nullptr, argv, environ), 0)
        << "socat is installed by scripts/setup";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(std::filesystem::exists(a) && std::filesystem::exists(b)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  Socat(const Socat&) = delete;
  Socat& operator=(const Socat&) = delete;
  ~Socat() { kill(); }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string a, b;

 private:
  pid_t pid_ = -1;
};

}  // namespace torlen::test
