// The connection scan dialog and the question before a sweep, on real frames. Nothing is swept
// outside the network namespace that the second case makes for itself: the first gives the
// discovery thread an empty list of local addresses. Oracles: Python's json module reads
// machines.json and settings.json back; in the namespace, tests/support/fake_controllers.py
// records every byte each fake controller received and tests/support/mdns_responder.py (dnslib)
// answers multicast DNS.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "machine/controllerlink/controllerlink.h"
#include "machine/discovery/discovery_rig.h"
#include "machine/discovery/discovery_steps.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "machine/serial/serial_steps.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "panels/machinewindows/machinewindows.h"
#include "panels/panels_fixture.h"
#include "state/settings/settings.h"
#include "support/loopback.h"
#include "support/sim_peer.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::UiScript;
using namespace std::chrono_literals;

constexpr const char* kNamespaceDir = "TORLEN_SCAN_DIALOG_NAMESPACE";

class ScanDialog : public test::PanelTest {
 protected:
  void SetUp() override {
    test::PanelTest::SetUp();
    useWindow(900, 760);
    app->settingsDir = dir.path().string();
    MachineProfile router = newMachineProfile("Router");
    MachineProfile laser = newMachineProfile("Laser");
    laser.conn = ckNetwork;
    laser.tcpPort = 8080;
    app->machines = {router, laser};
    commitMachines(*app);
  }
  void TearDown() override {
    stopDiscovery();
    clearScan();
    test::PanelTest::TearDown();
  }
  void draw(const UiScript& script = UiScript()) {
    frames(script, [&] {
      pollControllerScan(*app);
      scanDialogWindow(*app);
      localNetworkWindow(*app);
    });
  }
  // Presses the last button drawn with the text (the question's lies over the dialog).
  void press(const std::string& text) {
    draw();
    const UiRect r = rectOf(text);
    ASSERT_GT(r.w, 0) << text;
    draw(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
    draw();
  }
  bool questionOpen() const {
    return app->machine.localNetWindow && app->machine.localNetWindow->open;
  }
  std::string storedProfiles() {
    return test::runOrFail(std::string(test::kSystemPython) +
                           " -c 'import json,sys\n"
                           "for p in json.load(open(sys.argv[1])): "
                           "print(p[\"name\"], p[\"conn\"], p[\"host\"], p[\"tcpPort\"])' " +
                           test::shellQuote(machinesFile(*app)));
  }
  bool asked() {
    return test::runOrFail(std::string(test::kSystemPython) +
                           " -c 'import json,sys; "
                           "print(json.load(open(sys.argv[1]))[\"localNetworkAsked\"])' " +
                           test::shellQuote((dir.path() / "settings.json").string())) == "True\n";
  }
  // Frames until the dialog's copy of the scan is final.
  void untilDone() {
    for (int i = 0; i < 12000 && !app->machine.scan.done; ++i) {
      draw();
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(app->machine.scan.done);
  }
  // With the fakes' record folder, their records are empty up to the sweep.
  void theDialogAsksFirstAndServesItsProfile(const std::filesystem::path& record = {});

  test::TempDir dir;
};

// Opening sends nothing; the first Scan asks, Cancel starts nothing, yes sweeps and is kept, and
// a picked result goes to the profile the dialog was opened for.
void ScanDialog::theDialogAsksFirstAndServesItsProfile(const std::filesystem::path& record) {
  openScanDialog(*app, 1, 1);  // as Machine Setup does for the Laser, while the Router is selected
  draw();
  EXPECT_TRUE(shown(
      "Looks for GRBL-family controllers on this computer's local networks, on TCP port 23 and "
      "8080"));
  std::this_thread::sleep_for(200ms);
  draw();
  EXPECT_FALSE(scanSnapshot().scanning || scanSnapshot().done);

  press("Scan");
  ASSERT_TRUE(questionOpen());
  EXPECT_EQ(localNetworkText(*app).substr(localNetworkText(*app).find("port 23")),
            "port 23 and 8080. A device that answers is sent only the status query \"?\". It also "
            "asks multicast DNS for the names that controllers announce. Nothing else is sent, "
            "and no serial port is opened.");
  press("Cancel");
  EXPECT_FALSE(questionOpen());
  EXPECT_FALSE(scanSnapshot().scanning || scanSnapshot().done);
  EXPECT_FALSE(app->settings.localNetworkAsked);
  for (const char* name : {"0.bytes", "1.bytes"}) {
    if (!record.empty()) {
      EXPECT_EQ(test::readDiscoveryRecord(record / name), "") << name;
    }
  }

  press("Scan");
  ASSERT_TRUE(questionOpen());
  press("Scan");
  EXPECT_FALSE(questionOpen());
  EXPECT_TRUE(app->settings.localNetworkAsked);
  EXPECT_TRUE(asked());
  untilDone();
  // Again: no question.
  press("Scan again");
  EXPECT_FALSE(questionOpen());
  untilDone();
}

TEST_F(ScanDialog, OpeningSendsNothingAndTheFirstScanAsks) {
  ScanEnv env = systemScanEnv();
  env.localAddresses = [] { return std::vector<std::uint32_t>{}; };
  env.primaryAddress = [] { return std::uint32_t{0}; };
  env.mdnsHost = "127.0.0.1";
  env.mdnsPort = 9;
  setDiscoveryEnv(env);
  theDialogAsksFirstAndServesItsProfile();
  EXPECT_TRUE(shown("This device is not on a network (Wi-Fi or a cable) Torlen can scan."));

  // A typed address goes to the Laser; the Router, selected, keeps its own.
  draw();
  const UiRect host = rectOf("Host");
  ASSERT_GT(host.w, 0);
  draw(UiScript()
           .click(host.x + 70 + 60, host.y + host.h / 2)
           .next()
           .keyPress(keyA, keyModCtrl)
           .type("10.1.2.3")
           .next()
           .keyPress(keyEnter)
           .next());
  press("Use this address");
  EXPECT_EQ(storedProfiles(),
            "Router 0 " + newMachineProfile("R").host + " 23\nLaser 1 10.1.2.3 8080\n");
  EXPECT_FALSE(app->machine.scanWindow->open);

  // The serial page: a typed port becomes the served profile's.
  openScanDialog(*app, 0);
  draw();
  EXPECT_TRUE(shown("Use and connect"));
  app->machine.scanPortField = "/dev/ttyTEST";
  press("Use");
  EXPECT_EQ(app->machines[0].port, "/dev/ttyTEST");
  EXPECT_EQ(app->statusMessage, "Port /dev/ttyTEST chosen");
}

// The serial page over a tty class tree of the test's own: the listed ports are the tree's,
// and a listed port, here a link to one end of a socat pty pair, connects with "Use and
// connect": the simulated controller at the other end greets, and the status line says so.
TEST_F(ScanDialog, TheListedPortsAreTheTreesAndUseAndConnectReachesTheController) {
  test::TempDir tree;
  test::Socat socat(tree);
  const std::filesystem::path tty = tree / "tty", dev = tree / "dev", byId = tree / "by-id";
  std::filesystem::create_directories(tty / "ttyACM0" / "device");
  std::filesystem::create_directories(tty / "tty0");  // a virtual terminal: no device
  std::filesystem::create_directories(tree / "drivers" / "cdc_acm");
  std::filesystem::create_symlink(tree / "drivers" / "cdc_acm",
                                  tty / "ttyACM0" / "device" / "driver");
  std::filesystem::create_directories(dev);
  std::filesystem::create_directories(byId);
  std::filesystem::create_symlink(socat.a, dev / "ttyACM0");
  setSerialPortFolders(tty, dev, byId);
  struct Restore {
    ~Restore() { setSerialPortFolders("/sys/class/tty", "/dev", "/dev/serial/by-id"); }
  } restore;

  const int far = ::open(socat.b.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(far, 0);
  termios t{};
  ::tcgetattr(far, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(far, TCSANOW, &t);
  test::SimPeer peer(far, test::scaledSimClock(5));
  ControllerLink link{
      LinkOptions{test::scaledLinkClock(5), test::scaledSimClock(5), nullptr, 10, 25}};
  app->machine.link = &link;

  openScanDialog(*app, 0);
  draw();
  const std::vector<SerialPortEntry> listed = listSerialPortsIn(tty, dev, byId);
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_EQ(app->machine.serialPorts.size(), 1u);
  EXPECT_EQ(app->machine.serialPorts[0].port, listed[0].port);
  EXPECT_EQ(app->machine.serialPorts[0].device, "cdc_acm");
  const std::string row = listed[0].port + "  cdc_acm";
  EXPECT_TRUE(shown(row));
  press(row);
  EXPECT_EQ(app->machine.scanPortField, (dev / "ttyACM0").string());
  press("Use and connect");
  EXPECT_EQ(app->machines[0].port, (dev / "ttyACM0").string());
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until &&
         !(isConnected(*app) && app->machine.controller.settingsVersion > 0))
    frames(UiScript(), [&] {
      runStateMonitor(*app);
      scanDialogWindow(*app);
    });
  EXPECT_TRUE(isConnected(*app));
  EXPECT_TRUE(app->statusMessage.starts_with("Connected: Grbl 1.1h")) << app->statusMessage;
  EXPECT_TRUE(app->statusMessage.ends_with(" on " + (dev / "ttyACM0").string() + " @ 115200"))
      << app->statusMessage;
  EXPECT_NE(peer.bytes().find("$$\n"), std::string::npos);
  postDisconnect(link);
  stopLink(link);
  app->machine.link = nullptr;
}

// Inside the namespace: the real discovery thread and interface list.
TEST_F(ScanDialog, InItsOwnNetworkTheDialogFindsTheFakesAndSendsOnlyStatusQueries) {
  const char* record = std::getenv(kNamespaceDir);
  if (!record) GTEST_SKIP() << "runs inside the namespace that the next case makes";
  const std::filesystem::path rec = record;
  const std::vector<std::string> devices = {"grbl@10.77.0.10:23", "fluidnc@10.77.0.20:23"};
  std::vector<std::string> words = {
      test::kSystemPython, test::discoveryScript("fake_controllers.py"), "--record", rec.string()};
  words.insert(words.end(), devices.begin(), devices.end());
  test::DiscoveryPeer fakes(words);
  test::DiscoveryPeer responder({test::kSystemPython, test::discoveryScript("mdns_responder.py"),
                                 "--iface", "10.77.0.1", "--port", "5353", "--record",
                                 (rec / "questions").string(), "--answers",
                                 R"([{"type": "A", "name": "shop.local", "address": "10.77.0.10"},
           {"type": "A", "name": "fluidnc.local", "address": "10.77.0.20"}])"});
  setDiscoveryEnv(systemScanEnv());
  theDialogAsksFirstAndServesItsProfile(rec);
  EXPECT_TRUE(shown("10.77.0.10:23  shop.local  Grbl 1.1h  Idle"));
  EXPECT_TRUE(shown("10.77.0.20:23  fluidnc.local  FluidNC v3.7.8  Alarm"));
  // Two sweeps: each device was sent the status query once in each, and nothing else.
  for (std::size_t i = 0; i < devices.size(); ++i)
    EXPECT_EQ(test::readDiscoveryRecord(rec / (std::to_string(i) + ".bytes")), "??") << devices[i];
  // Picking the Grbl row makes it the Laser's endpoint.
  const UiRect row = rectOf("10.77.0.10:23  shop.local  Grbl 1.1h  Idle");
  ASSERT_GT(row.w, 0);
  draw(UiScript().click(row.x + 20, row.y + row.h / 2).next());
  EXPECT_EQ(storedProfiles(),
            "Router 0 " + newMachineProfile("R").host + " 23\nLaser 1 10.77.0.10 23\n");
}

// The case above again in a network namespace of its own, whose loopback carries 10.77.0.1/24;
// the fakes' records are read before the first Scan there, and must be empty.
TEST(ScanDialogNetwork, TheSweepRunsOnlyInsideANamespaceMadeForIt) {
  if (std::getenv(kNamespaceDir)) GTEST_SKIP() << "inside the namespace";
  const char* unshare = nullptr;
  for (const char* form : {"unshare -n", "unshare -rn"}) {
    if (test::runCommand(std::string(form) + " ip link set lo up 2>/dev/null").exitCode == 0) {
      unshare = form;
      break;
    }
  }
  if (!unshare) GTEST_SKIP() << "no network namespace can be made here (unshare -n, unshare -rn)";
  test::TempDir dir;
  const std::string setup =
      "ip addr add 10.77.0.1/24 dev lo && ip link set lo up && ip link set lo multicast on && "
      "ip route add 224.0.0.0/4 dev lo && exec " +
      test::shellQuote(std::filesystem::read_symlink("/proc/self/exe").string()) +
      " --gtest_filter=ScanDialog.InItsOwnNetwork*";
  const test::CommandResult run =
      test::runCommand(std::string(kNamespaceDir) + "=" + test::shellQuote(dir.path().string()) +
                       " " + unshare + " sh -c " + test::shellQuote(setup) + " 2>&1");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace torlen
