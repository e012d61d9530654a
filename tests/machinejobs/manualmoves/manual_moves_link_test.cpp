// Oracles: the simulated controller at the far end of a TCP connection and of a socat
// pseudo-terminal pair, recording every byte it receives and the path it drives; shapely measures
// that path against the avoid areas grown by the tool radius.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "geometry/path/shapes.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/machinejobs_rig.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "machinejobs/probing/probing.h"
#include "platform/platform.h"
#include "support/fake_controller.h"
#include "support/loopback.h"
#include "toolpaths/motion/motion.h"
#include "tools/tool.h"
#include "ui/core/context.h"

namespace torlen {
namespace {

using test::MachineRig;

struct GuardRow {
  const char* name;
  bool connected;
  JobState job;
  MachineState state;
  // What each kind of command gets: "" sent, else the refusal shown ("-" refused silently).
  const char* jog;
  const char* gcode;
  const char* home;
  const char* unlock;
};

struct GuardCommand {
  const char* name;
  MachineAction kind;
  const char* sent;  // what the peer then receives
  std::function<void(AppState&)> run;
};

void fakeGuardState(AppState& app, const GuardRow& row) {
  ControllerState& c = app.machine.controller;
  c.conn = row.connected ? csConnected : csDisconnected;
  c.job = row.job;
  c.status.state = row.state;
}

TEST(MachineGuard, EachCommandIsSentOrRefusedByTheControllersState) {
  const GuardRow rows[] = {
      {"not connected", false, jsIdle, msIdle, "-", "-", "-", "-"},
      {"running", true, jsRunning, msRun, "-", "Still running a job; please wait",
       "Still running a job; please wait", "Still running a job; please wait"},
      {"stopping", true, jsStopping, msIdle, "-", "Still running a job; please wait",
       "Still running a job; please wait", "Still running a job; please wait"},
      {"paused in hold", true, jsPaused, msHold, "-", "Not sent: the machine is Hold",
       "Not sent: the machine is Hold", "Not sent: the machine is Hold"},
      {"alarm", true, jsIdle, msAlarm, "-",
       "The machine is in alarm: unlock ($X) or home ($H) first", "", ""},
      {"jog", true, jsIdle, msJog, "", "Still moving; please wait", "Still moving; please wait",
       "Still moving; please wait"},
      {"door", true, jsIdle, msDoor, "-", "Not sent: the machine is Door",
       "Not sent: the machine is Door", "Not sent: the machine is Door"},
      {"paused at rest", true, jsPaused, msIdle, "", "", "", ""},
      {"idle", true, jsIdle, msIdle, "", "", "", ""},
  };
  const GuardCommand commands[] = {
      {"jog step", maJog, "$J=G91 G21 X0.1 F", [](AppState& a) { jogStep(a, 1, 0, 0); }},
      {"hold-to-jog", maJog, "$J=G91 G21 Y", [](AppState& a) { jogContinuous(a, 0, 1, 0); }},
      {"move to", maJog, "$J=G90 G21 X2 F", [](AppState& a) { moveAxisTo(a, 0, 2); }},
      {"go to zero", maGcode, "G0 X0 Y0\n", goToZero},
      {"frame job", maGcode, "G0 X100 Y0\n", frameJob},
      {"zero Z", maGcode, "G10 L20 P0 Z0\n$#\n",
       [](AppState& a) {
         const std::int64_t z[] = {2};
         setWorkZero(a, z);
       }},
      {"origin at the tool", maGcode, "G10 L20 P0 X0 Y0\n", setOriginAtTool},
      {"spindle on", maGcode, "M4 S1000\n", [](AppState& a) { spindleOn(a, false); }},
      {"spindle off", maGcode, "M5\n", spindleOff},
      {"macro", maGcode, "G4 P0.01\n",
       [](AppState& a) { runMacro(a, currentMachineProfile(a).macros[0]); }},
      {"probe Z", maGcode, "G38.2 Z-25 F100\n", startZProbe},
      {"home", maHome, "$H\n", homeMachine},
      {"unlock", maUnlock, "$X\nG90\n", unlockMachine},
  };
  test::SimPeerRig t(20);
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.peer && t.rig.connected());
  app.machines[0].macros = {{"Dwell", "G4 P0.01 (a short one)\n\n; nothing\n"}};
  app.machine.spindleSpeed = 1000;
  MachineJob job;
  job.program = {"G0 X0"};
  job.bounds = {0, 0, -5, 100, 50, 10};
  job.cutBounds = {0, 0, -5, 100, 50, 0};
  app.machine.machineJob = job;

  for (const GuardRow& row : rows) {
    std::vector<const GuardCommand*> refused;
    ASSERT_TRUE(t.idle()) << row.name;
    const std::size_t before = t.peer->bytes().size();
    for (const GuardCommand& command : commands) {
      const char* wanted = command.kind == maJog     ? row.jog
                           : command.kind == maGcode ? row.gcode
                           : command.kind == maHome  ? row.home
                                                     : row.unlock;
      if (std::string(wanted).empty()) continue;
      fakeGuardState(app, row);
      app.statusMessage.clear();
      command.run(app);
      const std::string shown = std::string(wanted) == "-" ? "" : wanted;
      EXPECT_EQ(app.statusMessage, shown) << row.name << ": " << command.name;
      refused.push_back(&command);
    }
    // Whatever was posted has reached the peer by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(t.linesAfter(before), "") << row.name;

    for (const GuardCommand& command : commands) {
      const char* wanted = command.kind == maJog     ? row.jog
                           : command.kind == maGcode ? row.gcode
                           : command.kind == maHome  ? row.home
                                                     : row.unlock;
      if (!std::string(wanted).empty()) continue;
      ASSERT_TRUE(t.idle()) << row.name << ": " << command.name;
      const std::size_t from = t.peer->bytes().size();
      fakeGuardState(app, row);
      command.run(app);
      const bool arrived = t.rig.framesUntil(
          [&] { return t.linesAfter(from).find(command.sent) != std::string::npos; });
      EXPECT_TRUE(arrived) << row.name << ": " << command.name << " sent " << t.linesAfter(from)
                           << "; status: " << app.statusMessage;
      if (command.kind == maJog) jogCancel(app);
    }
  }
}

// The job's end position, run straight through or with a pause at which the machine is jogged.
SimPoint resumedJobEnd(bool pause, bool jog) {
  MachineRig rig;
  AppState& app = rig.app;
  app.doc = newDocument();
  rig.connectDemo();
  EXPECT_TRUE(rig.connected());
  std::vector<std::string> program = {"G21 G90", "G0 Z2", "G1 X10 F3000"};
  if (pause) program.push_back("M0");
  for (const char* line : {"G91", "G1 X5 Y5", "G90"}) program.emplace_back(line);
  MachineJob job;
  job.name = "resume";
  makeJobLines(job, program, {}, {}, true, true, false);
  indexMachineJob(job, 3000, MotionLimits{});
  app.machine.machineJob = job;
  postStartJob(app.machine.machineJob.program, 1, rig.link);
  auto at = [&](double x, double y, double z) {
    const auto& p = app.machine.controller.status.workPos;
    return machineState(app) == msIdle && std::abs(p[0] - x) < 0.001 &&
           std::abs(p[1] - y) < 0.001 && std::abs(p[2] - z) < 0.001;
  };
  if (pause) {
    EXPECT_TRUE(rig.framesUntil([&] { return jobPausedAtRest(app) && at(10, 0, 2); }));
    if (jog) {
      EXPECT_TRUE(jogBy(app, {0, 30, 8}, 3000));
      EXPECT_TRUE(rig.framesUntil([&] { return at(10, 30, 10); }));
      for (int i = 0; i < 3; ++i) rig.frame();
    }
    resumeJob(app);
  }
  EXPECT_TRUE(rig.framesUntil([&] { return app.machine.lastJob == jsDone; }));
  EXPECT_TRUE(rig.framesUntil([&] { return machineState(app) == msIdle; }));
  const auto& p = app.machine.controller.status.workPos;
  return {p[0], p[1], p[2]};
}

TEST(Resume, AJobMovedAtAPauseGoesOnFromWhereItStopped) {
  const SimPoint straight = resumedJobEnd(false, false);
  EXPECT_NEAR(straight[0], 15, 0.001);
  EXPECT_NEAR(straight[1], 5, 0.001);
  const SimPoint jogged = resumedJobEnd(true, true);
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(jogged[axis], straight[axis], 0.01) << axis;
}

// A controller whose reports say Idle while the lines sent ahead of the pause wait in its
// planner: the rest position is where those lines end, not where the machine stood before them.
// Nor is it taken from a report that came ahead of the answers to those lines, which a frame can
// first see together with the pause.
TEST(Resume, TheRestPositionWaitsForThePlannerToEmpty) {
  for (const bool staleReport : {false, true}) {
    std::vector<std::string> options = {"--planner-ms", "300", "--line-ms", "0"};
    if (staleReport) options.insert(options.end(), {"--report-before", "G0 Z2"});
    test::FakeController fake(options);
    MachineRig rig;
    AppState& app = rig.app;
    MachineProfile profile = newMachineProfile("Fake");
    profile.conn = ckNetwork;
    profile.host = "127.0.0.1";
    profile.tcpPort = fake.port;
    app.machines = {profile};
    app.doc = newDocument();
    connectMachine(app);
    // Connected, with a report of the empty planner seen.
    ASSERT_TRUE(rig.framesUntil([&] {
      return isConnected(app) && app.machine.controller.settingsVersion > 0 &&
             app.machine.plannerFreeMost == 15;
    }));
    MachineJob job;
    job.name = "rest";
    makeJobLines(job, {"G21 G90", "G0 Z2", "G1 X10 F3000", "M0", "G1 X15"}, {}, {}, true, true,
                 false);
    indexMachineJob(job, 3000, MotionLimits{});
    app.machine.machineJob = job;
    postStartJob(app.machine.machineJob.program, 1, rig.link);
    // No frame between the early report and the pause.
    for (int i = 0; staleReport && controllerSnapshot(rig.link).job != jsPaused; ++i) {
      ASSERT_LT(i, 10000) << "the job did not pause";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(rig.framesUntil([&] { return app.machine.restNoted; }));
    EXPECT_EQ(app.machine.controller.job, jsPaused);
    EXPECT_NEAR(app.machine.restPos[0], 10, 1e-9) << staleReport;
    EXPECT_NEAR(app.machine.restPos[1], 0, 1e-9) << staleReport;
    EXPECT_NEAR(app.machine.restPos[2], 2, 1e-9) << staleReport;
  }
}

TEST(Jogging, HoldToJogEndsWhenTheWindowLosesTheFocusIsMinimisedOrLosesTheGrab) {
  for (const std::string how : {"focus", "minimised", "grab"}) {
    MachineRig rig;
    AppState& app = rig.app;
    app.ui = std::make_shared<UiContext>();
    app.window = std::make_shared<OsWindow>();
    app.window->width = 800;
    app.window->height = 600;
    InputEvent press;
    press.kind = ieMouseDown;
    press.button = 1;
    feedInputEvent(*app.ui, press);
    app.machine.heldJogButton = 7;
    app.machine.jogPending = true;
    rig.frame();
    EXPECT_EQ(app.machine.heldJogButton, 7);  // still held
    if (how == "focus") {
      app.window->focused = false;
    } else if (how == "minimised") {
      app.window->width = app.window->height = 0;
    } else {
      InputEvent lost;
      lost.kind = ieCaptureLost;
      feedInputEvent(*app.ui, lost);
    }
    rig.frame();  // X sends no release now: the jog ends anyway
    EXPECT_EQ(app.machine.heldJogButton, 0) << how;
    EXPECT_FALSE(app.machine.jogPending) << how;
  }
}

// Per line "G x0 y0 x1 y1 grow" a go-around square, "O ..." a pass-over one, "R x y x y ..." a
// ring of ours that the jogs keep out of, "S safe", "P x y z" the driven path in work coordinates,
// "E x y z" the end of a jog an area shortened. Prints each part of the path inside an area grown
// by shapely (a pass-over one only below the safe height) and each shortened end farther than
// 0.01 mm from the edge of our rings, then "done".
constexpr const char* kJogPathScript = R"(
import sys
from shapely.geometry import LineString, Point, Polygon, box
around, over, rings, path, ends, safe = [], [], [], [], [], 0.0
for line in open(sys.argv[1]):
    w = line.split()
    v = [float(x) for x in w[1:]]
    if w[0] == 'G': around.append(box(v[0], v[1], v[2], v[3]).buffer(v[4], resolution=64))
    elif w[0] == 'O': over.append(box(v[0], v[1], v[2], v[3]).buffer(v[4], resolution=64))
    elif w[0] == 'R': rings.append(Polygon(list(zip(v[0::2], v[1::2]))))
    elif w[0] == 'S': safe = v[0]
    elif w[0] == 'P': path.append(v)
    elif w[0] == 'E': ends.append(v)
def below(p, q):
    # The part of p-q below the safe height, in XY.
    lo = safe - 1e-6
    if p[2] >= lo and q[2] >= lo: return None
    if p[2] < lo and q[2] < lo: return (p, q)
    t = (lo - p[2]) / (q[2] - p[2])
    m = [p[i] + (q[i] - p[i]) * t for i in range(3)]
    return (p, m) if p[2] < lo else (m, q)
for p, q in zip(path, path[1:]):
    seg = LineString([p[:2], q[:2]]) if p[:2] != q[:2] else Point(p[:2])
    for g in around:
        if seg.intersects(g.buffer(-0.01)): print('inside', p, q)
    part = below(p, q)
    if part:
        a, b = part
        low = LineString([a[:2], b[:2]]) if a[:2] != b[:2] else Point(a[:2])
        for g in over:
            if low.intersects(g.buffer(-0.01)): print('under', p, q)
for e in ends:
    pt = Point(e[:2])
    near = min([r.exterior.distance(pt) for r in rings] +
               [abs(e[2] - safe) for g in over if g.contains(pt)])
    if near > 0.011: print('short', e, near)
print('done')
)";

// Seeded jogs, held jogs with their cancel and typed moves against the travel 800 x 760 x 100
// ($22=1) and a project of a go-around and a pass-over area, over a pseudo-terminal pair.
TEST(JogProperties, TheMachineStaysInItsTravelAndOutOfTheAreas) {
  // Both clocks 120 times as fast; the link waits at most 1 ms for input before it polls, and
  // gives the controller up after five seconds of the wall clock without a byte, as a loaded
  // machine can stall both ends for longer than five seconds of the fast clock.
  constexpr double kScale = 120;
  MachineRig rig(kScale, 5 * kScale, 1);
  AppState& app = rig.app;
  test::Socat socat(rig.dir);
  const int far = ::open(socat.b.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(far, 0);
  test::SimPeer peer(far, test::scaledSimClock(kScale));
  MachineProfile profile = newMachineProfile("Router");
  profile.port = socat.a;
  profile.jogFeedXY = 20000;
  profile.jogFeedZ = 20000;
  profile.pollMs = 50;
  app.machines = {profile};
  app.doc = newDocument();
  // A go-around area grown by the clearance 2 and the tool's radius 3, a pass-over one by 3.
  auto square = [](std::int64_t id, double x, double y, double clearance, bool passOver) {
    auto o = std::make_shared<DocObject>();
    o->id = id;
    o->path = rectPath(x, y, 100, 100);
    o->avoid = true;
    o->clearance = clearance;
    o->passOver = passOver;
    return o;
  };
  app.doc->objects = {square(1, 30, -50, 2, false), square(2, -130, -50, 0, true)};
  app.machine.machineJob.toolpaths = {
      newToolpath("Profile", "Profile", newTool("End Mill", tkEndMill, 6))};
  app.toolpathForm.safeZ = 5;
  connectMachine(app);
  ASSERT_TRUE(rig.connected());
  // Fast axes: the moves take less of the test's time.
  for (const char* setting :
       {"$110=20000", "$111=20000", "$112=20000", "$120=4000", "$121=4000", "$122=4000"})
    sendGcode(app, setting);
  app.machine.stockPlaced = true;
  // Never homed, the travel is not known: homing makes it known.
  EXPECT_FALSE(softLimitsActive(app));
  homeMachine(app);
  // The travel is known once the controller has answered the homing cycle; at rest before that
  // the machine has not started it.
  ASSERT_TRUE(rig.framesUntil([&] { return softLimitsActive(app); }));

  // At rest: nothing in flight, every jog and cancel ended as the link sees it, and the next
  // report agrees on where the machine stands.
  auto settle = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::int64_t quietSince = -1;
    std::array<double, 6> restAt{};
    do {
      rig.frame();
      const ControllerState& c = app.machine.controller;
      if (c.status.state == msIdle && c.inFlight == 0 && jogsSettled(c, rig.link)) {
        if (quietSince < 0 || c.status.machinePos != restAt) {
          quietSince = c.statusCount;
          restAt = c.status.machinePos;
        } else if (c.statusCount >= quietSince + 1) {
          return true;
        }
      } else {
        quietSince = -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  };
  ASSERT_TRUE(settle());
  const TravelBox travel = travelBox(app);
  ASSERT_TRUE(softLimitsActive(app));
  ASSERT_EQ(travel.min, (std::array<double, 3>{-800, -760, -100}));

  std::mt19937 random(20261218);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const double steps[] = {0.1, 1, 10, 100};
  struct Shortened {
    int axis;
    double boundary;  // the travel's end it stops at; NaN for an area
  };
  std::vector<std::array<double, 3>> areaEnds;
  int travelShortened = 0;
  std::string lastMessage;
  // 1,000 steps; TORLEN_JOG_STEPS sets another count.
  const char* stepsAsked = std::getenv("TORLEN_JOG_STEPS");
  const int stepCount = stepsAsked ? std::max(1, std::atoi(stepsAsked)) : 1000;
  for (int i = 0; i < stepCount; ++i) {
    if (i % 8 == 0) {
      // Back between the two areas, above them, from where jogs soon meet one.
      moveAxisTo(app, 2, 20);
      ASSERT_TRUE(settle()) << i;
      moveAxisTo(app, 1, -45 + pick(90));
      ASSERT_TRUE(settle()) << i;
      moveAxisTo(app, 0, -20 + pick(40));
      ASSERT_TRUE(settle()) << i;
    }
    const int action = pick(100);
    const int axis = pick(3);
    const double sign = pick(2) ? 1 : -1;
    std::optional<Shortened> shortened;
    if (action < 75) {
      std::array<double, 3> delta{};
      delta[axis] = sign * steps[pick(4)];
      const std::array<double, 3> clamped = clampJogToTravel(app, delta);
      const std::array<double, 3> base = jogBase(app);
      lastMessage = std::to_string(base[axis]) + " d " + std::to_string(delta[axis]) + " c " +
                    std::to_string(clamped[axis]);
      app.statusMessage.clear();
      jogBy(app, delta, axis == 2 ? profile.jogFeedZ : profile.jogFeedXY);
      const bool byArea = app.statusMessage == "Stopped at an avoid area";
      lastMessage += " " + app.statusMessage;
      if (byArea)
        shortened = Shortened{axis, std::nan("")};
      else if (std::abs(clamped[axis] - delta[axis]) > 1e-6 && clamped[axis] != 0)
        shortened = Shortened{axis, sign > 0 ? travel.max[axis] : travel.min[axis]};
    } else if (action < 90) {
      jogContinuous(app, axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2 + pick(18)));
      jogCancel(app);
    } else {
      const double lo[] = {-250, -300, -70}, span[] = {1100, 1100, 140};
      moveAxisTo(app, axis, lo[axis] + span[axis] * pick(1000) / 1000.0);
    }
    ASSERT_TRUE(settle()) << i;
    if (!shortened) continue;
    const auto& machine = app.machine.controller.status.machinePos;
    if (std::isnan(shortened->boundary)) {
      const auto& wco = app.machine.controller.wco;
      areaEnds.push_back({machine[0] - wco[0], machine[1] - wco[1], machine[2] - wco[2]});
    } else {
      ++travelShortened;
      EXPECT_NEAR(machine[static_cast<std::size_t>(shortened->axis)], shortened->boundary, 0.01)
          << i << " " << lastMessage << " axis " << shortened->axis;
    }
  }
  EXPECT_GT(travelShortened, 3);
  EXPECT_GT(areaEnds.size(), 3u);

  const std::vector<SimPoint> path = peer.drivenPath();
  ASSERT_GT(path.size(), 100u);
  for (const SimPoint& p : path)
    for (int a = 0; a < 3; ++a)
      ASSERT_TRUE(p[a] >= travel.min[a] - 0.01 && p[a] <= travel.max[a] + 0.01) << a << " " << p[a];

  const auto& wco = app.machine.controller.wco;
  std::ostringstream out;
  out.precision(17);
  out << "G 30 -50 130 50 5\nO -130 -50 -30 50 3\nS 5\n";
  for (const SimPoint& p : path)
    out << "P " << p[0] - wco[0] << " " << p[1] - wco[1] << " " << p[2] - wco[2] << "\n";
  for (const auto& e : areaEnds) out << "E " << e[0] << " " << e[1] << " " << e[2] << "\n";
  const JogObstacles obstacles = jogObstacles(app);
  ASSERT_TRUE(obstacles.valid);
  for (const ObstacleSet* set : {&obstacles.keepOut->aroundSet, &obstacles.keepOut->overSet})
    for (const Polyline& ring : set->polygons) {
      out << "R";
      for (const Vec2& v : ring) out << " " << v.x << " " << v.y;
      out << "\n";
    }
  const std::filesystem::path data = rig.dir / "path.txt";
  const std::filesystem::path script = rig.dir / "path.py";
  std::ofstream(data) << out.str();
  std::ofstream(script) << kJogPathScript;
  const test::CommandResult checked =
      test::runCommand(std::string(test::kSystemPython) + " " + test::shellQuote(script.string()) +
                       " " + test::shellQuote(data.string()));
  EXPECT_EQ(checked.output, "done\n");
}

}  // namespace
}  // namespace torlen
