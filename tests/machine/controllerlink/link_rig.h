#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "support/loopback.h"

namespace torlen::test {

inline constexpr std::string_view kGrblGreeting = "Grbl 1.1h ['$' for help]\r\n";
inline constexpr std::string_view kHalGreeting = "GrblHAL 1.1f ['$' or '$HELP' for help]\r\n";
inline constexpr std::string_view kIdle = "<Idle|MPos:0.000,0.000,0.000|FS:0,0>\r\n";
inline constexpr std::string_view kRun = "<Run|MPos:0.000,0.000,0.000|FS:500,0>\r\n";

// A link driven step by step on the test's thread, on a clock the test sets,
// with a controller played by the test over a real TCP connection on
// 127.0.0.1.
class LinkRig {
 public:
  LinkRig() = default;
  LinkRig(const LinkRig&) = delete;
  LinkRig& operator=(const LinkRig&) = delete;
  ~LinkRig() {
    if (peer >= 0) ::close(peer);
  }

  // Opens the link; the peer has not greeted yet.
  void open(ConnectionParams params = {}) {
    params.network = true;
    params.host = "127.0.0.1";
    params.tcpPort = listener.port;
    LinkCommand connect;
    connect.kind = lcConnect;
    connect.params = params;
    runCommand(link, connect);
    peer = listener.accept();
    ASSERT_GE(peer, 0);
    ASSERT_EQ(link.work.state.conn, csConnecting);
    EXPECT_EQ(received(), "\r\n\r\n");
  }

  // Opens and greets; the standard queries are taken as answered and what
  // was written so far is dropped.
  void connect(ConnectionParams params = {}, std::string_view greeting = kGrblGreeting) {
    open(std::move(params));
    reply(greeting);
    ASSERT_EQ(link.work.state.conn, csConnected);
    link.work.outgoing.clear();
    link.work.sent.clear();
    received();
  }

  // The peer sends the text, then the link runs one service step.
  void reply(std::string_view text) {
    ASSERT_EQ(::send(peer, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    step();
  }
  void step() { serviceLink(link); }
  void run(LinkCommandKind kind, std::string text = {}) {
    LinkCommand c;
    c.kind = kind;
    c.text = std::move(text);
    runCommand(link, c);
  }
  void startJob(std::vector<std::string> lines) {
    LinkCommand c;
    c.kind = lcStartJob;
    c.lines = std::move(lines);
    c.value = 7;
    runCommand(link, c);
  }

  // Everything the link wrote since the last call.
  std::string received() {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  std::vector<std::string> consoleTexts(ConsoleKind kind) {
    std::vector<std::string> texts;
    for (const ConsoleLine& l : takeConsoleLines(link)) {
      if (l.kind == kind) texts.push_back(l.text);
    }
    return texts;
  }
  ControllerState& state() { return link.work.state; }
  LinkWork& work() { return link.work; }

  double t = 1000;
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{[this] { return t; }, {}, &log, 10}};
  Listener listener;
  int peer = -1;
};

}  // namespace torlen::test
