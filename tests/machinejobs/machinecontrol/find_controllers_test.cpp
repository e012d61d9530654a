// Picking a found controller, and the dialog's scan on an environment without a network.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "machine/discovery/discovery_steps.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/machinejobs_rig.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

using test::MachineRig;

// Only the selected profile, index 1, may change; the Router keeps its default host. The port
// differs from the usual 23, so a port that was not copied would be noticed.
TEST(FindControllers, APickedDeviceBecomesTheProfilesTcpEndpoint) {
  MachineRig rig;
  AppState& app = rig.app;
  app.machines = {newMachineProfile("Router"), newMachineProfile("Laser")};
  app.machine.selectedMachine = 1;
  ScanResult found;
  found.host = "192.168.1.50";
  found.port = 2323;
  found.found = true;
  useFoundController(app, found);
  EXPECT_EQ(app.machines[1].conn, ckNetwork);
  EXPECT_EQ(app.machines[1].host, "192.168.1.50");
  EXPECT_EQ(app.machines[1].tcpPort, 2323);
  EXPECT_EQ(app.machines[0].host, newMachineProfile("Router").host);
  EXPECT_EQ(app.statusMessage, "Laser connects to 192.168.1.50:2323");
  // Written to machines.json: the profiles read back carry it.
  const std::vector<MachineProfile> stored = loadMachines(rig.dir / "machines.json").profiles;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].host, "192.168.1.50");
  EXPECT_EQ(stored[1].tcpPort, 2323);

  // Not while a connection exists.
  app.machine.controller.conn = csConnecting;
  found.host = "10.0.0.9";
  useFoundController(app, found);
  EXPECT_EQ(app.machines[1].host, "192.168.1.50");
  EXPECT_EQ(app.statusMessage, "Disconnect before picking a controller");
}

// Parts are joined by two spaces and empty ones are left out, so the second row has no gap for its
// missing name and state. When nothing was found, the last flag decides between "(connected)" and
// "no controller answered".
TEST(FindControllers, RowsSayWhatAnswered) {
  const struct {
    ScanResult result;
    const char* text;
  } cases[] = {
      {{"192.168.1.50", 23, "fluidnc.local", "FluidNC v3.7.8", fwGrbl, "Idle", true, false},
       "192.168.1.50:23  fluidnc.local  FluidNC v3.7.8  Idle"},
      {{"10.0.0.7", 8080, "", "Grbl 1.1h", fwGrbl, "", true, false}, "10.0.0.7:8080  Grbl 1.1h"},
      {{"10.0.0.8", 23, "", "", fwUnknown, "", false, true}, "10.0.0.8:23  (connected)"},
      {{"10.0.0.9", 23, "", "", fwUnknown, "", false, false},
       "10.0.0.9:23  no controller answered"},
  };
  for (const auto& c : cases) EXPECT_EQ(foundControllerText(c.result), c.text);
}

TEST(FindControllers, OpeningStartsAScanAndStoppingEndsIt) {
  MachineRig rig;
  AppState& app = rig.app;
  // With no local addresses and a primary address of 0 there is no network to search, and the mDNS
  // query goes to the loopback address. The environment must be set before the window opens,
  // because opening starts the scan.
  ScanEnv env = systemScanEnv();
  env.localAddresses = [] { return std::vector<std::uint32_t>{}; };
  env.primaryAddress = [] { return std::uint32_t{0}; };
  env.mdnsHost = "127.0.0.1";
  env.mdnsPort = 9;
  setDiscoveryEnv(env);
  app.machines = {newMachineProfile("Router")};
  openFindControllers(app);
  ASSERT_TRUE(app.machine.findWindow);
  EXPECT_TRUE(app.machine.findWindow->open);
  EXPECT_TRUE(scanSnapshot().scanning);
  // The scan must report done as soon as this returns, with no waiting loop. Scan state is reached
  // without the rig or the app, so it is cleared at the end to keep it from later tests.
  stopDiscovery();
  EXPECT_TRUE(scanSnapshot().done);
  clearScan();
}

}  // namespace
}  // namespace torlen
