// Oracles: the simulated controller with the demo plate its probes touch, in process and at the
// far end of a TCP connection recording every byte; fake_controller.py for an order of answers
// the simulator never gives.
#include "machinejobs/probing/probing.h"
#include "post/probe_routine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "machine/grblprotocol/grblprotocol.h"
#include "machine/machinejob/machinejob.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinejobs_rig.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "support/fake_controller.h"
#include "toolpaths/motion/motion.h"

namespace torlen {
namespace {

// The probing runs' controller clock runs 20 times as fast: their moves at probing feeds would
// otherwise keep each case waiting for seconds.
constexpr double kProbeClockScale = 20;

using test::MachineRig;

const ParamEntry* probeParam(const AppState& app, const char* name) {
  for (const ParamEntry& p : app.machine.controller.params)
    if (p.name == name && p.values.size() >= 3) return &p;
  return nullptr;
}

void onlyProbe(AppState& app, bool x, bool y, bool z) {
  app.settings.probeX = x;
  app.settings.probeY = y;
  app.settings.probeZ = z;
}

TEST(Probing, AZProbeOnTheDemoPlateSetsItsTopToThePlateThickness) {
  MachineRig rig;
  AppState& app = rig.app;
  app.doc = newDocument();
  rig.connectDemo();
  ASSERT_TRUE(rig.connected());
  const double thickness = app.machines[0].probeThickness;
  ASSERT_GT(thickness, 0);
  onlyProbe(app, false, false, true);
  startProbe(app);  // only Z ticked: the Z probe
  ASSERT_EQ(app.machine.probing.zProbePending, 1);
  const std::vector<SimProbeSurface> plate = demoPlateSurfaces(app);
  ASSERT_EQ(plate.size(), 1u);
  ASSERT_TRUE(rig.framesUntil(
      [&] { return app.machine.probing.zProbePending == 0 && !app.machine.probing.running; }));
  EXPECT_EQ(rig.count("Probe done: work Z set to the plate surface"), 1u);
  ASSERT_TRUE(app.machine.controller.probeOk);
  EXPECT_NEAR(app.machine.controller.probe[2], plate[0].plane, 0.001);
  // "$#" reports the offsets: the plate's top is now at Z = the plate's thickness.
  ASSERT_TRUE(rig.framesUntil([&] {
    const ParamEntry* g54 = probeParam(app, "G54");
    return g54 && std::abs(g54->values[2] + thickness - plate[0].plane) < 0.001;
  }));
  // Then the retract.
  const double retracted = thickness + std::abs(app.machines[0].probeRetract);
  EXPECT_TRUE(rig.framesUntil([&] {
    return machineState(app) == msIdle &&
           std::abs(app.machine.controller.status.workPos[2] - retracted) < 0.001;
  })) << app.machine.controller.status.workPos[2];
}

TEST(Probing, AProbeThatFindsNothingStopsThereAndSaysWhichAlarm) {
  test::SimPeerRig t(kProbeClockScale);
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.peer && t.rig.connected());
  app.machines[0].probeDistance = 2;  // the simulator's probe reaches nothing within 3 mm
  const std::size_t from = t.peer->bytes().size();
  startZProbe(app);
  ASSERT_TRUE(t.rig.framesUntil([&] { return t.rig.count("Probe failed: ") > 0; }));
  EXPECT_EQ(t.rig.messages.back(), "Probe failed: the plate was not reached (ALARM:5): " +
                                       alarmText(5) + "; unlock ($X) before moving on");
  EXPECT_FALSE(app.machine.probing.running);
  EXPECT_EQ(app.machine.probing.zProbePending, 0);
  ASSERT_TRUE(t.rig.framesUntil([&] { return machineState(app) == msAlarm; }));
  for (int i = 0; i < 20; ++i) t.rig.frame();
  EXPECT_EQ(t.rig.count("Probe failed: "), 1u);
  const std::string sent = t.linesAfter(from);
  EXPECT_EQ(sent.find("G10"), std::string::npos) << sent;  // no offset written

  const SimPoint stopped = t.peer->machinePosition();
  unlockMachine(app);
  ASSERT_TRUE(t.rig.framesUntil([&] { return machineState(app) == msIdle; }));
  ASSERT_TRUE(t.idle());
  EXPECT_EQ(t.peer->machinePosition(), stopped);
  const std::string after = t.linesAfter(from);
  EXPECT_NE(after.find("$X\nG90\n"), std::string::npos) << after;
}

TEST(Probing, AnOffsetsAnswerDuringAZProbeIsNotItsResult) {
  test::FakeController fake({"--probe-ms", "400"});
  MachineRig rig;
  AppState& app = rig.app;
  MachineProfile profile = newMachineProfile("Fake");
  profile.conn = ckNetwork;
  profile.host = "127.0.0.1";
  profile.tcpPort = fake.port;
  app.machines = {profile};
  app.doc = newDocument();
  connectMachine(app);
  ASSERT_TRUE(rig.framesUntil([&] {
    return isConnected(app) && machineState(app) == msIdle &&
           app.machine.controller.settingsVersion > 0;
  }));
  startZProbe(app);
  sendGcode(app, "$#");  // answered, with its "[PRB:...:0]", before the probe's contact
  ASSERT_TRUE(rig.framesUntil([&] { return app.machine.probing.zProbePending == 0; }));
  EXPECT_TRUE(app.machine.controller.probeOk);
  EXPECT_EQ(app.machine.controller.probe[2], -12);
  for (int i = 0; i < 10; ++i) rig.frame();
  EXPECT_EQ(rig.count("Probe done: work Z set to the plate surface"), 1u);
  EXPECT_EQ(rig.count("Probe failed"), 0u);
}

TEST(Probing, CentreMarkTickAnAxisAndTheValuesAProbeNeeds) {
  test::SimPeerRig t(kProbeClockScale);
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.peer && t.rig.connected());
  app.doc->job.origin = soCenter;
  app.settings.probeCentreMark = true;
  onlyProbe(app, true, false, false);
  std::size_t from = t.peer->bytes().size();
  startProbe(app);
  EXPECT_EQ(app.statusMessage, "X zeroed on the centre mark");
  EXPECT_EQ(app.machine.probing.nextStep, psNone);
  ASSERT_TRUE(t.rig.framesUntil([&] { return !t.linesAfter(from).empty(); }));
  ASSERT_TRUE(t.idle());
  EXPECT_EQ(t.linesAfter(from), "G10 L20 P0 X0\n");

  onlyProbe(app, false, false, false);
  from = t.peer->bytes().size();
  startProbe(app);
  EXPECT_EQ(app.statusMessage, "Tick an axis to probe");

  struct Bad {
    double thickness, distance, retract;
  };
  for (const Bad& bad : {Bad{0, 25, 5}, Bad{-1, 25, 5}, Bad{std::nan(""), 25, 5},
                         Bad{10, std::nan(""), 5}, Bad{10, 25, HUGE_VAL}}) {
    app.machines[0].probeThickness = bad.thickness;
    app.machines[0].probeDistance = bad.distance;
    app.machines[0].probeRetract = bad.retract;
    app.statusMessage.clear();
    startZProbe(app);
    EXPECT_EQ(app.statusMessage,
              "Probe not started: set the plate thickness, distance and retract of this machine");
    EXPECT_EQ(app.machine.probing.zProbePending, 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(t.linesAfter(from), "");
}

TEST(Probing, TheZeroGoesHalfWayBetweenTheCorners) {
  test::SimPeerRig t(kProbeClockScale);
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.peer && t.rig.connected());
  ASSERT_TRUE(t.idle());
  app.doc->job.origin = soCenter;
  onlyProbe(app, true, false, false);
  app.machines[0].probeLipX = 10;
  ProbingState& p = app.machine.probing;
  p.probeToolDia = 6;
  p.firstCorner = {0, 0, 0};
  p.contact = {226, 0, 0};
  p.secondCorner = true;
  const double machineX = app.machine.controller.status.machinePos[0];
  const std::size_t from = t.peer->bytes().size();
  finishCornerProbe(app);
  EXPECT_DOUBLE_EQ(p.stockSize[0], 200);
  EXPECT_FALSE(p.secondCorner);
  EXPECT_EQ(app.statusMessage,
            "Zero set half way between the corners: the stock measured 200.00 mm");
  ASSERT_TRUE(t.rig.framesUntil([&] { return !t.linesAfter(from).empty(); }));
  EXPECT_EQ(t.linesAfter(from), "G10 L20 P0 X" + formatCompact(machineX - 113, 4) + "\n");
  app.settings.inches = true;
  p.secondCorner = true;
  finishCornerProbe(app);
  EXPECT_EQ(app.statusMessage,
            "Zero set half way between the corners: the stock measured 7.874 in");
}

TEST(Probing, ProbeOptionsFromThePreferencesTheProfileAndTheJob) {
  MachineRig rig;
  AppState& app = rig.app;
  app.doc = newDocument();
  app.machines = {newMachineProfile("M")};
  MachineProfile& profile = app.machines[0];
  profile.probeFeed = 0;
  profile.probeDistance = -25;
  profile.probeLipX = std::nan("");
  app.doc->job.origin = soTopRight;
  onlyProbe(app, true, true, false);
  ProbeOptions o = currentProbeOptions(app);
  EXPECT_EQ(o.corner, 3);
  EXPECT_EQ(o.probeFeed, 1);
  EXPECT_EQ(o.probeDistance, 0.1);
  EXPECT_EQ(o.plateLipX, 0);
  EXPECT_EQ(probeAxesText(o), "XY");
  app.doc->job.zZero = zzMachineBed;
  onlyProbe(app, true, false, true);
  EXPECT_FALSE(currentProbeOptions(app).probeZ);  // Z on the bed is never probed with X
  app.doc->job.origin = soCenter;
  EXPECT_EQ(currentProbeOptions(app).centreMode, cmTwoCorners);
  app.machine.probing.secondCorner = true;
  EXPECT_EQ(currentProbeOptions(app).corner, 3);
  const CornerFrame f = plateCornerFrame(app);
  EXPECT_EQ(f.dirX, -1);
  EXPECT_EQ(f.dirY, -1);
  EXPECT_EQ(probeToolDiameter(app), 6);  // no toolpath: the default tool

  // X and Y without Z: the routine first finds the plate's top.
  app.doc->job.zZero = zzMaterialSurface;
  app.machine.probing.secondCorner = false;
  onlyProbe(app, true, true, false);
  beginProbeRun(app, true);
  EXPECT_EQ(app.machine.probing.steps, (std::vector<std::int64_t>{2, 0, 1}));
  EXPECT_TRUE(app.machine.stockPlaced);

  MachineMacro blank{"Blank", "\r\n(only a comment)\r; and another\n%\n"};
  app.machine.controller.conn = csConnected;
  app.machine.controller.status.state = msIdle;
  app.statusMessage.clear();
  runMacro(app, blank);  // sends nothing, says nothing
  EXPECT_EQ(app.statusMessage, "");
}

// Never homed, the machine position says nothing of the travel: X at +12.8 after $X is no
// reason to take X as running upward. A homing cycle on this connection makes the directions
// known, from the settings.
TEST(Probing, AxisDirectionsComeFromTheSettingsOnceHomed) {
  MachineRig rig;
  AppState& app = rig.app;
  ControllerState& c = app.machine.controller;
  c.conn = csConnected;
  c.status.hasMachinePos = true;
  c.status.state = msIdle;
  c.status.machinePos = {12.8, -4, 12};
  app.machine.controllerSettings = {{22, "1"}, {23, "3"}, {130, "800"}, {131, "760"}, {132, "100"}};
  updateAxisDirections(app);
  EXPECT_EQ(app.machine.axisDirection, (std::array<std::int64_t, 3>{0, 0, 0}));
  EXPECT_FALSE(app.machine.homed);
  c.status.state = msHome;
  updateAxisDirections(app);
  c.status.state = msIdle;
  c.status.machinePos = {-1, -1, -1};
  updateAxisDirections(app);  // Grbl: the travel lies below 0 whichever way an axis homes
  EXPECT_TRUE(app.machine.homed);
  EXPECT_EQ(app.machine.axisDirection, (std::array<std::int64_t, 3>{-1, -1, -1}));
  // grblHAL with the origin at the home switch: X and Y home toward their negative ends.
  c.firmware = fwGrblHal;
  app.machine.controllerSettings[22] = "9";
  c.status.state = msHome;
  updateAxisDirections(app);
  c.status.state = msIdle;
  c.status.machinePos = {0, 0, 0};
  updateAxisDirections(app);
  EXPECT_EQ(app.machine.axisDirection, (std::array<std::int64_t, 3>{1, 1, -1}));
  // A homing cycle that ends in alarm leaves the travel unknown.
  c.status.state = msHome;
  updateAxisDirections(app);
  c.status.state = msAlarm;
  updateAxisDirections(app);
  EXPECT_FALSE(app.machine.homed);
  EXPECT_EQ(app.machine.axisDirection, (std::array<std::int64_t, 3>{0, 0, 0}));
  c.conn = csDisconnected;
  updateAxisDirections(app);
  EXPECT_EQ(app.machine.axisDirection, (std::array<std::int64_t, 3>{0, 0, 0}));
}

TEST(Probing, ZWithTheNewToolAtAToolChangePause) {
  MachineRig rig;
  AppState& app = rig.app;
  app.doc = newDocument();
  rig.connectDemo();
  ASSERT_TRUE(rig.connected());
  MachineJob job;
  job.name = "tool change";
  makeJobLines(job, {"G21 G90", "G0 Z20", "M0 (Tool change: load T2)", "G0 X1"}, {}, {}, true, true,
               false);
  indexMachineJob(job, 3000, MotionLimits{});
  app.machine.machineJob = job;
  postStartJob(app.machine.machineJob.program, 1, rig.link);
  ASSERT_TRUE(rig.framesUntil([&] { return atToolChangePause(app); }));
  startToolChangeProbe(app);
  EXPECT_EQ(app.machine.tcProbeState, 1);
  ASSERT_TRUE(app.machine.tcTool);
  EXPECT_EQ(app.statusMessage,
            "Tool changed: probe Z with it (plate under the tool, lip up), then complete the "
            "change to resume");
  probeZForToolChange(app);
  ASSERT_EQ(app.machine.probing.zProbePending, 1);
  EXPECT_TRUE(app.machine.probing.plateLipUp);
  ASSERT_TRUE(rig.framesUntil([&] { return app.machine.probing.zProbePending == 0; }));
  EXPECT_EQ(app.machine.tcProbeState, 2);
  EXPECT_EQ(rig.messages.back(),
            "Z set with the new tool: take the plate off, then complete the tool change to "
            "resume");
  EXPECT_EQ(app.machine.controller.job, jsPaused);
  // The simulator stops at the contact: the plate's top is at Z = the plate's thickness, as
  // the overshooting fake's case below gives it too.
  const std::vector<SimProbeSurface> plate = demoPlateSurfaces(app);
  ASSERT_EQ(plate.size(), 1u);
  const double thickness = app.machines[0].probeThickness;
  EXPECT_TRUE(rig.framesUntil([&] {
    const ParamEntry* g54 = probeParam(app, "G54");
    return g54 && std::abs(g54->values[2] + thickness - plate[0].plane) < 0.001;
  }));
}

// The plate's X lip face the simulated controller was given for the run.
double lipFacePlane(AppState& app) {
  for (const SimProbeSurface& surface : demoPlateSurfaces(app))
    if (surface.axis == 0) return surface.plane;
  ADD_FAILURE() << "no X lip";
  return 0;
}

TEST(Probing, TwoCornersOfA200mmStockPutTheXZeroHalfWayBetweenItsEdges) {
  MachineRig rig(20);
  AppState& app = rig.app;
  app.doc = newDocument();
  app.doc->job.origin = soCenter;
  app.doc->job.width = 200;
  app.doc->job.height = 100;
  rig.connectDemo();
  ASSERT_TRUE(rig.connected());
  onlyProbe(app, true, false, false);
  app.machine.probing.probeToolDia = 6;
  const double lip = app.machines[0].probeLipX;

  startProbe(app);
  ASSERT_TRUE(app.machine.probing.running);
  EXPECT_EQ(app.statusMessage,
            "Probing X on the front left corner: then hook the plate over the back right corner "
            "and press Probe the back right corner");
  const double front = lipFacePlane(app);
  ASSERT_TRUE(rig.framesUntil([&] { return !app.machine.probing.running; }));
  ASSERT_EQ(app.machine.probing.nextStep, psBackRight) << rig.messages.back();

  // The tool to the start beside the back right corner's lip, 3 mm below the plate's top.
  const double size = app.machines[0].probePlateSize;
  sendGcode(app, "G90 G21\nG0 Z30\nG0 X" + formatCompact(100 + lip + 20, 3) + " Y" +
                     formatCompact(50 - size / 2, 3) + "\nG0 Z" +
                     formatCompact(app.machines[0].probeThickness - 3, 3));
  ASSERT_TRUE(rig.framesUntil([&] {
    return machineState(app) == msIdle && app.machine.controller.inFlight == 0 &&
           std::abs(app.machine.controller.status.workPos[0] - (120 + lip)) < 0.001;
  }));
  probeBackRightCorner(app);
  ASSERT_EQ(app.machine.probing.nextStep, psBackRightRunning);
  const double back = lipFacePlane(app);
  ASSERT_TRUE(rig.framesUntil([&] { return app.machine.probing.nextStep == psNone; }));
  EXPECT_EQ(rig.messages.back(),
            "Zero set half way between the corners: the stock measured 200.00 mm");
  EXPECT_NEAR(app.machine.probing.stockSize[0], 200, 0.001);
  // The machine X of the work zero: half way between the lips' faces.
  ASSERT_TRUE(rig.framesUntil([&] {
    return std::abs(app.machine.controller.wco[0] - (front + back) / 2) < 0.001;
  })) << app.machine.controller.wco[0]
      << " " << (front + back) / 2;
}

// The Z zero on the bed with X, Y and Z ticked: the plate over the corner finds X and Y, then the
// plate laid flat on the bed beside the stock finds Z.
TEST(Probing, WithTheZZeroOnTheBedTheCornerGivesXAndYThenThePlateOnTheBedGivesZ) {
  MachineRig rig(20);
  AppState& app = rig.app;
  app.doc = newDocument();
  app.doc->job.zZero = zzMachineBed;
  app.doc->job.thickness = 19.05;
  rig.connectDemo();
  ASSERT_TRUE(rig.connected());
  onlyProbe(app, true, true, true);
  ProbingState& p = app.machine.probing;
  p.probeToolDia = 6;
  const MachineProfile& profile = app.machines[0];
  const double thickness = profile.probeThickness;

  startProbe(app);
  ASSERT_TRUE(p.running);
  EXPECT_EQ(p.steps, (std::vector<std::int64_t>{2, 0, 1}));  // the plate's top, not zeroed
  EXPECT_EQ(app.statusMessage,
            "Probing XY: then lay the plate flat on the bed beside the stock, jog the tool over it "
            "and press Probe Z on the bed");
  double xFace = 0, yFace = 0;
  for (const SimProbeSurface& surface : demoPlateSurfaces(app)) {
    if (surface.axis == 0) xFace = surface.plane;
    if (surface.axis == 1) yFace = surface.plane;
  }
  ASSERT_TRUE(rig.framesUntil([&] { return !p.running; }));
  ASSERT_EQ(p.nextStep, psZOnBed) << rig.messages.back();
  // The stock's front left corner is the X Y zero: the lips' faces and their widths away.
  ASSERT_TRUE(rig.framesUntil([&] {
    const auto& wco = app.machine.controller.wco;
    return std::abs(wco[0] - (xFace + profile.probeLipX)) < 0.001 &&
           std::abs(wco[1] - (yFace + profile.probeLipY)) < 0.001;
  })) << app.machine.controller.wco[0]
      << " " << xFace;

  // Jogged over the plate on the bed, beside the stock and a few mm above the plate.
  sendGcode(app, "G90 G21\nG0 Z40\nG0 X-40 Y20\nG0 Z" + formatCompact(thickness + 5, 3));
  ASSERT_TRUE(rig.framesUntil([&] {
    const auto& w = app.machine.controller.status.workPos;
    return machineState(app) == msIdle && app.machine.controller.inFlight == 0 &&
           std::abs(w[0] + 40) < 0.001 && std::abs(w[2] - thickness - 5) < 0.001;
  }));
  const double zeroBefore = app.machine.controller.wco[2];
  startZProbe(app);
  ASSERT_EQ(p.zProbePending, 1);
  EXPECT_TRUE(p.onBed);
  const std::vector<SimProbeSurface> bed = demoPlateSurfaces(app);
  ASSERT_EQ(bed.size(), 1u);
  EXPECT_EQ(bed[0].axis, 2);
  // On the bed, not on the stock: its top a plate's thickness above the Z zero.
  EXPECT_NEAR(bed[0].plane - zeroBefore, thickness, 0.001);
  ASSERT_TRUE(rig.framesUntil([&] { return p.zProbePending == 0 && !p.running; }));
  EXPECT_EQ(rig.count("Probe done: work Z set on the bed"), 1u);
  ASSERT_TRUE(app.machine.controller.probeOk);
  EXPECT_NEAR(app.machine.controller.probe[2], bed[0].plane, 0.001);
  EXPECT_EQ(p.nextStep, psNone);
  // "$#" reads back the bed as Z 0: the plate's top at Z = the plate's thickness.
  ASSERT_TRUE(rig.framesUntil([&] {
    const ParamEntry* g54 = probeParam(app, "G54");
    return g54 && std::abs(g54->values[2] + thickness - bed[0].plane) < 0.001;
  }));
  // The retract rises above the stock's top.
  const double clear = std::max(thickness, 19.05) + std::abs(profile.probeRetract);
  EXPECT_TRUE(rig.framesUntil([&] {
    return machineState(app) == msIdle &&
           std::abs(app.machine.controller.status.workPos[2] - clear) < 0.001;
  })) << app.machine.controller.status.workPos[2];
  // X and Y stay where the corner put them.
  EXPECT_NEAR(app.machine.controller.wco[0], xFace + profile.probeLipX, 0.001);
  EXPECT_NEAR(app.machine.controller.wco[1], yFace + profile.probeLipY, 0.001);
}

// The texts of the step that follows, for the centre mark and for the two corners.
TEST(Probing, TheCentreMarkAndTheTwoCornersOfferZOnTheBedNext) {
  test::SimPeerRig t(kProbeClockScale);
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.peer && t.rig.connected());
  ASSERT_TRUE(t.idle());
  app.doc->job.zZero = zzMachineBed;
  app.doc->job.origin = soCenter;
  app.settings.probeCentreMark = true;
  onlyProbe(app, true, true, true);
  startProbe(app);
  EXPECT_EQ(app.statusMessage,
            "X and Y zeroed on the centre mark: now lay the plate flat on the bed beside the "
            "stock, jog over it and press Probe Z on the bed");
  EXPECT_EQ(app.machine.probing.nextStep, psZOnBed);

  app.settings.probeCentreMark = false;
  onlyProbe(app, true, false, true);
  app.machines[0].probeLipX = 10;
  ProbingState& p = app.machine.probing;
  p.probeToolDia = 6;
  p.firstCorner = {0, 0, 0};
  p.contact = {226, 0, 0};
  p.secondCorner = true;
  finishCornerProbe(app);
  EXPECT_EQ(app.statusMessage,
            "Zero set half way between the corners: the stock measured 200.00 mm. Now lay the "
            "plate flat on the bed beside the stock, jog over it and press Probe Z on the bed");
  EXPECT_EQ(p.nextStep, psZOnBed);
  // Without Z ticked nothing follows.
  onlyProbe(app, true, false, false);
  p.secondCorner = true;
  finishCornerProbe(app);
  EXPECT_EQ(p.nextStep, psNone);
}

// ---- Z from the contact, against a fake that runs on past it ----

struct FakeRun {
  test::FakeController fake;
  MachineRig rig;
  explicit FakeRun(std::vector<std::string> options) : fake(std::move(options)) {
    AppState& app = rig.app;
    MachineProfile profile = newMachineProfile("Fake");
    profile.conn = ckNetwork;
    profile.host = "127.0.0.1";
    profile.tcpPort = fake.port;
    app.machines = {profile};
    app.doc = newDocument();
    connectMachine(app);
  }
  bool ready() {
    AppState& app = rig.app;
    return rig.framesUntil([&] {
      return isConnected(app) && machineState(app) == msIdle &&
             app.machine.controller.settingsVersion > 0;
    });
  }
  // The G54 Z the fake's "$#" answer printed last, once it differs from 0.
  std::optional<double> g54z() {
    std::optional<double> z;
    rig.framesUntil([&] {
      const ParamEntry* g54 = probeParam(rig.app, "G54");
      if (g54 && g54->values[2] != 0) z = g54->values[2];
      return z.has_value();
    });
    return z;
  }
  std::vector<std::string> record() {
    disconnectMachine(rig.app);
    rig.framesUntil([&] { return rig.app.machine.controller.conn == csDisconnected; });
    return fake.finish();
  }
};

std::string fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

TEST(Probing, ZIsTakenAtTheContactNotWhereTheAxisStopped) {
  struct Case {
    double thickness, contact, overshoot;
    bool onBed;
    double g54;
  };
  // The third row touches at the probe's full 25 mm; the Z zero where the axis stopped would
  // have given -22.170 in the first.
  for (const Case& c : {Case{10, -12, 0.17, false, -22}, Case{10, -12, 0, false, -22},
                        Case{5, -25, 0.4, false, -30}, Case{10, -12, 0.17, true, -22}}) {
    SCOPED_TRACE(fixed(c.overshoot) + " " + fixed(c.contact));
    FakeRun run({"--probe-ms", "150", "--probe-contact", fixed(c.contact), "--probe-overshoot",
                 fixed(c.overshoot)});
    AppState& app = run.rig.app;
    app.machines[0].probeThickness = c.thickness;
    app.machines[0].probeDistance = 25;
    if (c.onBed) app.doc->job.zZero = zzMachineBed;
    ASSERT_TRUE(run.ready());
    startZProbe(app);
    ASSERT_TRUE(run.rig.framesUntil([&] { return app.machine.probing.zProbePending == 0; }));
    const std::optional<double> z = run.g54z();
    ASSERT_TRUE(z);
    EXPECT_NEAR(*z, c.g54, 0.001);
    EXPECT_EQ(run.rig.count(c.onBed ? "Probe done: work Z set on the bed"
                                    : "Probe done: work Z set to the plate surface"),
              1u);
    const std::vector<std::string> lines = run.record();
    const std::string retract = c.onBed ? "G90 G21" : "G91 G21";
    const auto g10 = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.starts_with("G10"); });
    ASSERT_NE(g10, lines.end());
    ASSERT_NE(g10 + 1, lines.end());
    EXPECT_EQ(*(g10 + 1), retract);
  }
}

TEST(Probing, AZProbeWithoutContactOrWithoutAReportAfterItWritesNoZero) {
  struct Case {
    const char* option;
    const char* message;
  };
  for (const Case& c :
       {Case{"--probe-fail", "Probe failed: the plate was not reached"},
        Case{"--silent-after-probe", "Probe failed: no position report after the touch"}}) {
    SCOPED_TRACE(c.option);
    FakeRun run({"--probe-ms", "150", c.option});
    AppState& app = run.rig.app;
    ASSERT_TRUE(run.ready());
    startZProbe(app);
    ASSERT_TRUE(run.rig.framesUntil([&] { return run.rig.count(c.message) > 0; }));
    EXPECT_EQ(app.machine.probing.zProbePending, 0);
    EXPECT_FALSE(app.machine.probing.running);
    for (int i = 0; i < 10; ++i) run.rig.frame();
    EXPECT_EQ(run.rig.count("Probe done"), 0u);
    for (const std::string& line : run.record()) EXPECT_FALSE(line.starts_with("G10")) << line;
  }
}

TEST(Probing, TheToolChangeProbeTakesZAtTheContactToo) {
  FakeRun run({"--probe-ms", "150", "--probe-overshoot", "0.17"});
  AppState& app = run.rig.app;
  app.machines[0].probeThickness = 10;
  // From Z 20, where the job pauses, down to the plate's top at machine Z -12.
  app.machines[0].probeDistance = 40;
  ASSERT_TRUE(run.ready());
  MachineJob job;
  job.name = "tool change";
  makeJobLines(job, {"G21 G90", "G0 Z20", "M0 (Tool change: load T2)", "G0 X1"}, {}, {}, true, true,
               false);
  indexMachineJob(job, 3000, MotionLimits{});
  app.machine.machineJob = job;
  postStartJob(app.machine.machineJob.program, 1, run.rig.link);
  ASSERT_TRUE(run.rig.framesUntil([&] { return atToolChangePause(app); }));
  startToolChangeProbe(app);
  probeZForToolChange(app);
  ASSERT_EQ(app.machine.probing.zProbePending, 1);
  ASSERT_TRUE(run.rig.framesUntil([&] { return app.machine.tcProbeState == 2; }));
  const std::optional<double> z = run.g54z();
  ASSERT_TRUE(z);
  EXPECT_NEAR(*z, -22, 0.001);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// Probe XYZ over the front left corner on a controller whose axes run on past each contact by a
// stated distance, as a machine does while it brakes: every zero is the contact's.
TEST(Probing, EveryZeroOfACornerRunIsTheContactsNotWhereTheAxisStopped) {
  for (const double overshoot : {0.0, 0.2}) {
    SCOPED_TRACE(overshoot);
    test::SimPeerRig t(kProbeClockScale);
    ASSERT_TRUE(t.peer);
    AppState& app = t.rig.app;
    ASSERT_TRUE(t.rig.connected());
    ASSERT_TRUE(t.idle());
    onlyProbe(app, true, true, true);
    app.machine.probing.probeToolDia = 6;
    t.peer->setProbeRunOn(overshoot);
    t.peer->stepEveryBlock();
    t.peer->holdLines(true);
    startProbe(app);
    ASSERT_TRUE(app.machine.probing.running);
    t.peer->setProbeSurfaces(demoPlateSurfaces(app), probeToolDiameter(app) / 2);
    t.peer->holdLines(false);
    ASSERT_TRUE(t.rig.framesUntil([&] { return !app.machine.probing.running; }));
    ASSERT_TRUE(t.idle());
    EXPECT_EQ(app.machine.probing.nextStep, psNone);
    // Z on the plate's top, then X and Y against the lips.
    const std::vector<test::SimPeer::ProbeContact> contacts = t.peer->probeContacts();
    ASSERT_EQ(contacts.size(), 3u);
    const ProbeOptions o = currentProbeOptions(app);
    const CornerFrame f = plateCornerFrame(app);
    const double r = probeToolDiameter(app) / 2;
    const double want[3] = {f.x - (o.plateLipX + r) * f.dirX, f.y - (o.plateLipY + r) * f.dirY,
                            stockTopZ(app.doc->job) + o.plateThickness};
    const int axisOf[3] = {2, 0, 1};
    for (int n = 0; n < 3; ++n) {
      const int k = axisOf[n];
      EXPECT_TRUE(contacts[static_cast<std::size_t>(n)].touched) << n;
      const double work = contacts[static_cast<std::size_t>(n)].at[static_cast<std::size_t>(k)] -
                          app.machine.controller.wco[static_cast<std::size_t>(k)];
      EXPECT_NEAR(work, want[k], 0.001) << axisLetter(k);
    }
  }
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// A program file's T3 is the library's End Mill 1.5mm; the user picks Ball Nose 6mm for it on
// the Run tab: the pause and the tool the prompt loads are the pick.
TEST(Probing, TheToolChangePauseAndItsPromptNameThePickedTool) {
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  app.tools = {newTool("End Mill 1.5mm", tkEndMill, 1.5), newTool("Ball Nose 6mm", tkBallNose, 6)};
  app.tools[0]->toolNumber = 3;
  MachineJob job;
  job.name = "t3.nc";
  job.source = jsrProgramFile;
  auto toolpath = newToolpath("t3.nc T3", "program", std::make_shared<Tool>(*app.tools[0]));
  toolpath->moves = {{mkRapid, 0, 0, 5}, {mkFeed, 10, 0, -1}};
  job.toolpaths = {toolpath};
  job.programTools = {3};
  job.programToolKnown = {true};
  job.lines = {{"G21 G90", 0},
               {std::string(1, kPausePointByte) + "Tool change: load T3 End Mill 1.5mm", 0},
               {"T3 M6", 0},
               {"G1 X10 Z-1 F300", 0}};
  indexMachineJob(job, 3000, MotionLimits{});
  app.machine.machineJob = job;
  pickProgramTool(app, 3, 1);
  const MachineJob& picked = app.machine.machineJob;
  ASSERT_EQ(picked.program.size(), 4u);
  EXPECT_EQ(picked.program[1],
            std::string(1, kPausePointByte) + "Tool change: load T3 Ball Nose 6mm");
  // At the pause the next line to send is the M6 line: its tool is the one to load.
  app.machine.controller.jobSent = 1;
  const std::shared_ptr<Tool> tool = toolAtCurrentLine(app);
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->name, "Ball Nose 6mm");
  // Back to the library's tool of that number.
  pickProgramTool(app, 3, -1);
  EXPECT_EQ(app.machine.machineJob.program[1],
            std::string(1, kPausePointByte) + "Tool change: load T3 End Mill 1.5mm");
}

// grblHAL holds an M6 in its Tool state: the Run tab's steps (Tool changed, Probe Z, Complete
// the tool change) work there as at the program's own pause.
TEST(Probing, GrblHalsToolStateOffersTheToolChangeSteps) {
  FakeRun run({"--hal", "--tool-mode", "1", "--probe-ms", "150"});
  AppState& app = run.rig.app;
  app.machines[0].probeThickness = 10;
  ASSERT_TRUE(run.ready());
  MachineJob job;
  job.name = "hal tool change";
  makeJobLines(job, {"G21 G90", "G0 Z20", "T2 M6", "G0 X1"}, {}, {}, true, false, true);
  indexMachineJob(job, 3000, MotionLimits{});
  app.machine.machineJob = job;
  postStartJob(app.machine.machineJob.program, 1, run.rig.link);
  ASSERT_TRUE(run.rig.framesUntil([&] { return atToolChangePause(app); }))
      << app.machine.controller.pauseReason;
  EXPECT_EQ(machineState(app), msTool);
  startToolChangeProbe(app);
  EXPECT_EQ(app.machine.tcProbeState, 1);
  ASSERT_TRUE(app.machine.tcTool);
  if (app.machine.controller.inFlight > 0) {
    // The job's next line waits in the controller's buffer: a probe would run after it.
    probeZForToolChange(app);
    EXPECT_EQ(app.machine.probing.zProbePending, 0);
    EXPECT_EQ(app.statusMessage,
              "Not sent: the controller holds for the tool change with job lines in its buffer; "
              "complete the tool change first");
  }
  continueAfterToolChange(app);
  ASSERT_TRUE(run.rig.framesUntil([&] { return app.machine.controller.job == jsDone; }))
      << app.machine.controller.pauseReason;
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// How far a program file's Z zero lands from the plate's contact, on a controller with grblHAL's
// default acceleration (10 mm/s^2) that notices a contact 40 ms late (what a grblHAL simulator
// showed: 0.024-0.028 mm after a touch at F25). The file's zero is set where the machine stops.
double fileZeroError(bool lastTouch) {
  test::SimPeerRig t(kProbeClockScale);
  EXPECT_TRUE(t.peer);
  if (!t.peer) return 1e9;
  AppState& app = t.rig.app;
  EXPECT_TRUE(t.rig.connected());
  for (const char* setting : {"$120=10.000", "$121=10.000", "$122=10.000"})
    t.peer->setSetting(setting);
  t.peer->setProbeRunOn(0, true, 0.040);
  EXPECT_TRUE(t.idle());
  // The plate's top 10 mm under the tool, in machine Z.
  const double kPlane = app.machine.controller.status.machinePos[2] - 10;
  t.peer->setProbeSurfaces({{2, -1, kPlane, -2000, -2000, 2000, 2000}}, 0);
  t.peer->stepEveryBlock();
  ProbeOptions o;
  o.probeZ = true;
  o.plateThickness = 10;
  o.slowTouch = true;
  OutputJob job;
  job.width = 600, job.height = 400, job.thickness = 18;
  job.zZeroTop = true;
  std::string text;
  for (const std::string& line : probeRoutine(o, 6, job, false)) {
    const std::string code = lineCode(line);
    if (code.empty()) continue;
    if (isProgramPause(code)) break;
    if (!lastTouch && line.find("last") != std::string::npos) continue;
    text += code + "\n";
  }
  sendGcode(app, text + "$#");
  EXPECT_TRUE(t.idle());
  const std::vector<test::SimPeer::ProbeContact> contacts = t.peer->probeContacts();
  EXPECT_EQ(contacts.size(), lastTouch ? 3u : 2u);
  const ParamEntry* g54 = nullptr;
  EXPECT_TRUE(t.rig.framesUntil([&] { return (g54 = probeParam(app, "G54")) != nullptr; }));
  if (!g54 || contacts.empty()) return 1e9;
  EXPECT_NEAR(contacts.back().at[2], kPlane, 1e-9);
  // The contact's work Z minus the plate's thickness it should read.
  return (kPlane - g54->values[2]) - o.plateThickness;
}

TEST(Probing, AProgramFilesZeroLandsWithin0p02mmOfTheContact) {
  const double twoTouches = fileZeroError(false);
  const double threeTouches = fileZeroError(true);
  std::printf(
      "probe file Z zero past the contact: %.4f mm with two touches (F25 last), %.4f mm "
      "with the last at F10\n",
      twoTouches, threeTouches);
  EXPECT_GT(std::fabs(twoTouches), 0.02);  // the old routine's figure
  EXPECT_LT(std::fabs(threeTouches), 0.02);
}

}  // namespace
}  // namespace torlen
