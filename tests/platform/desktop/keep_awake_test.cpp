// Oracles: python-dbusmock's logind template on a private system bus and a mocked desktop
// screen saver on a private user bus (their call logs and logind's list of inhibitors), each
// bus a dbus-daemon of the test's own; xset shows what xdg-screensaver did to the X server.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/desktop/desktop.h"
#include "platform/desktop/desktop_steps.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "support/x_server.h"

namespace torlen {
namespace {

// Runs the keep-awake calls against mocked D-Bus services and checks what those services logged.
// Each test gets two private daemons, one standing in for the system bus and one for the session
// bus, whose addresses replace the real ones in the environment. A test starts the mocks it needs
// before its first keep-awake call, then reads their log files with awakeTextOf and counts calls
// with countOf. The last test starts no mock and watches the X server's screen saver timeout
// instead. A log that does not exist yet reads as empty text.
std::string awakeTextOf(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return "";
  Bytes bytes = test::readFile(path);
  return {bytes.begin(), bytes.end()};
}

// The search resumes one character after each hit, so overlapping matches count too.
int countOf(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Owns the daemons and mocks of one test. The environment is shared by the whole process, so
// TearDown has to put it back for the tests that follow.
struct KeepAwakeTest : testing::Test {
  void SetUp() override {
    // A variable that is not set is not saved; TearDown unsets both and restores the saved ones,
    // so it ends up unset again.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"})
      if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    system = startBus("system");
    session = startBus("session");
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system.c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
    // Comes after both addresses are set, so that anything looked up anew finds the private buses.
    forgetKeepAwake();
  }
  void TearDown() override {
    // Runs while the daemons are still up, before the programs below are stopped.
    forgetKeepAwake();
    // Last started, first stopped: the mocks go before the buses they are connected to.
    for (auto it = pids.rbegin(); it != pids.rend(); ++it) test::stopProgram(*it);
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    for (auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  }

  // Starts a daemon and returns its address once its socket exists. Both buses use the --session
  // configuration, also the one that plays the system bus.
  std::string startBus(const std::string& name) {
    std::string socket = (dir / name).string();
    // --nofork keeps the daemon in the process that was started, so the stored pid is the one to
    // stop.
    pids.push_back(test::startProgram(
        "dbus-daemon --session --nofork --nopidfile --address=unix:path=" + socket));
    std::string address = "unix:path=" + socket;
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(test::waitUntil([&] { return std::filesystem::exists(socket); }))
        << "dbus-daemon did not start (scripts/setup installs it)";
    return address;
  }

  // Error output is merged into the reply and the exit code dropped, so callers judge success by
  // the text.
  std::string send(const std::string& address, const std::string& rest) {
    return test::runCommand("dbus-send --print-reply --bus=" + address + " " + rest + " 2>&1")
        .output;
  }

  // Asks the bus itself whether the name is taken. A bus that cannot be reached gives no "boolean
  // true" and so counts as not owned.
  bool owned(const std::string& address, const std::string& service) {
    return send(address,
                "--dest=org.freedesktop.DBus /org/freedesktop/DBus "
                "org.freedesktop.DBus.NameHasOwner string:" +
                    service)
               .find("boolean true") != std::string::npos;
  }

  // A mock on a bus, its calls logged; a template's name or a plain service with its object.
  std::filesystem::path startMock(const std::string& address, const std::string& args,
                                  const std::string& service) {
    // The number of programs started so far keeps the names apart: after the two buses the first
    // mock logs to mock2.log, the next to mock3.log.
    std::filesystem::path log = dir / ("mock" + std::to_string(pids.size()) + ".log");
    // Both variables name the same bus, so the mock lands on it whether its arguments say --system
    // or --session.
    pids.push_back(test::startProgram(
        "env DBUS_SESSION_BUS_ADDRESS=" + address + " DBUS_SYSTEM_BUS_ADDRESS=" + address + " " +
        test::kSystemPython + " -m dbusmock -l " + test::shellQuote(log.string()) + " " + args));
    // The name appears on the bus only once the mock is connected; calls made earlier would find
    // no service.
    EXPECT_TRUE(test::waitUntil([&] { return owned(address, service); }))
        << "python-dbusmock did not start (scripts/setup installs python3-dbusmock)";
    return log;
  }

  std::filesystem::path startLogind() {
    return startMock(system, "--system -t logind", "org.freedesktop.login1");
  }

  // A desktop screen saver whose Inhibit answers the cookie 77.
  std::filesystem::path startScreenSaver(const std::string& inhibitCode = "ret = 77") {
    std::filesystem::path log =
        startMock(session,
                  "--session org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver "
                  "org.freedesktop.ScreenSaver",
                  "org.freedesktop.ScreenSaver");
    // Inhibit takes two strings and returns an unsigned number; the Python line given as its body
    // sets that number.
    addMethod(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
              "org.freedesktop.ScreenSaver", "Inhibit", "ss", "u", inhibitCode);
    addMethod(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
              "org.freedesktop.ScreenSaver", "UnInhibit", "u", "", "");
    return log;
  }

  // Gives a running mock a method: the D-Bus signatures of its input and output, and the Python
  // code it runs. The code is quoted for the shell because it can hold blanks and quotes.
  void addMethod(const std::string& address, const std::string& service, const std::string& path,
                 const std::string& interface, const std::string& method, const std::string& in,
                 const std::string& out, const std::string& code) {
    std::string reply =
        send(address, "--dest=" + service + " " + path +
                          " org.freedesktop.DBus.Mock.AddMethod string:" + interface +
                          " string:" + method + " string:" + in + " string:" + out + " " +
                          test::shellQuote("string:" + code));
    EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
  }

  // Returns the printed reply, in which a held inhibitor can be found by its reason text.
  std::string inhibitors() {
    return send(system,
                "--dest=org.freedesktop.login1 /org/freedesktop/login1 "
                "org.freedesktop.login1.Manager.ListInhibitors");
  }

  test::TempDir dir;
  // In order of start, buses first; TearDown relies on that order.
  std::vector<int> pids;
  std::vector<std::pair<std::string, std::string>> saved;
  std::string system, session;
};

TEST_F(KeepAwakeTest, ModeTwoHoldsBothInhibitorsOnceAndModeZeroReleasesThem) {
  std::filesystem::path logind = startLogind(), saver = startScreenSaver();
  EXPECT_TRUE(setKeepAwakeMode(0, "cutting", 0));  // nothing held yet: nothing called
  EXPECT_TRUE(setKeepAwakeMode(2, "cutting plate 3", 0));
  // Asking for the mode already in force must not take a second inhibitor, so the counts below
  // stay at 1.
  EXPECT_TRUE(setKeepAwakeMode(2, "cutting plate 3", 0));
  EXPECT_EQ(countOf(awakeTextOf(logind), "Inhibit \""), 1) << awakeTextOf(logind);
  // The arguments of logind's Inhibit: what is blocked, who asks, why, and the mode.
  EXPECT_NE(awakeTextOf(logind).find("\"sleep:idle\" \"Torlen\" \"cutting plate 3\" \"block\""),
            std::string::npos)
      << awakeTextOf(logind);
  // The leading blank keeps UnInhibit from matching.
  EXPECT_EQ(countOf(awakeTextOf(saver), " Inhibit \""), 1) << awakeTextOf(saver);
  EXPECT_NE(inhibitors().find("cutting plate 3"), std::string::npos) << inhibitors();
  EXPECT_TRUE(keepAwakeSupported());
  EXPECT_EQ(keepAwakeMechanism(),
            "sleep and the screen saver are held off (logind and the desktop's screen saver)");

  EXPECT_TRUE(setKeepAwakeMode(0, "", 0));
  // 77 is the cookie the mock's Inhibit returned; the release has to hand back that same number.
  EXPECT_NE(awakeTextOf(saver).find("UnInhibit 77"), std::string::npos) << awakeTextOf(saver);
  // The closed descriptor ends logind's inhibitor.
  EXPECT_TRUE(test::waitUntil([&] {
    // Polled, because logind learns of the closed descriptor only after the call has returned.
    return inhibitors().find("cutting plate 3") == std::string::npos;
  })) << inhibitors();
  EXPECT_EQ(keepAwakeError(), "");
}

TEST_F(KeepAwakeTest, ARefusedInhibitFailsWithItsTextAndTheSameModeAsksAgain) {
  // A plain mock instead of the logind template, so that Inhibit can be given a body that raises
  // an error.
  std::filesystem::path logind = startMock(
      system,
      "--system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager",
      "org.freedesktop.login1");
  // Four strings in and a file descriptor ("h") out, as in logind's own interface.
  addMethod(system, "org.freedesktop.login1", "/org/freedesktop/login1",
            "org.freedesktop.login1.Manager", "Inhibit", "ssss", "h",
            "raise dbus.exceptions.DBusException('inhibiting is not allowed here', "
            "name='org.freedesktop.DBus.Error.AccessDenied')");
  EXPECT_FALSE(setKeepAwakeMode(1, "cutting", 0));
  EXPECT_EQ(keepAwakeError(), "logind refused the sleep inhibitor: inhibiting is not allowed here");
  // A failed mode does not count as in force, so the same request reaches logind again and the log
  // shows two calls.
  EXPECT_FALSE(setKeepAwakeMode(1, "cutting", 0));
  EXPECT_EQ(countOf(awakeTextOf(logind), "Inhibit \""), 2) << awakeTextOf(logind);
  // Mode 0 is in force after a failure: asking for it calls nothing.
  EXPECT_TRUE(setKeepAwakeMode(0, "", 0));
  EXPECT_EQ(countOf(awakeTextOf(logind), "Inhibit \""), 2);
}

TEST_F(KeepAwakeTest, WithoutServicesXdgScreensaverHoldsTheScreenSaverOff) {
  // Cuts 14 characters from "timeout:" on, enough for the number and the blanks after it: a
  // timeout of 0 gives "timeout:  0   ".
  auto timeout = [] {
    std::string q = test::runCommand("xset q").output;
    std::size_t at = q.find("timeout:");
    return at == std::string::npos ? std::string("?") : q.substr(at, 14);
  };
  std::string before = timeout();
  // With a timeout of 0 from the start, holding the screen saver off would change nothing that
  // could be seen.
  ASSERT_NE(before, "timeout:  0   ") << "the X server's screen saver is off already";
  EXPECT_FALSE(setKeepAwakeMode(1, "cutting", 0));
  EXPECT_EQ(keepAwakeError(), "no sleep inhibitor is running (logind)");
  OsWindowRef w = openOsWindow("Job", 200, 100, false);
  // Succeeds where the call without a window failed: xdg-screensaver ties its hold to a window.
  EXPECT_TRUE(setKeepAwake(*w, true, "cutting", 0, 0, 2));
  EXPECT_EQ(keepAwakeMechanism(), "the screen saver is held off (xdg-screensaver)");
  EXPECT_TRUE(test::waitUntil([&] { return timeout().find("timeout:  0 ") == 0; })) << timeout();
  EXPECT_TRUE(setKeepAwake(*w, false, "", 0, 0, 2));
  // The release must bring back the earlier timeout, not just any value above 0.
  EXPECT_TRUE(test::waitUntil([&] { return timeout() == before; })) << timeout();
  closeOsWindow(*w);
}

}  // namespace
}  // namespace torlen
