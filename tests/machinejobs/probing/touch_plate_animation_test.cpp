// Oracles: the simulated controller, whose probe moves stop on faces made from the same plate,
// stock and bed, its PRB reports being the contact points the frames must reach; and the
// machine's own probing runs, driven on the simulated controller at the far end of a TCP
// connection against the plate they hand it, whose moves the frames must retrace.
#include "machinejobs/probing/touch_plate_animation.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "base/errors.h"
#include "commands/files/files.h"
#include "document/stock.h"
#include "machine/machinejob/machinejob.h"
#include "machine/simcontroller/sim_rig.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinejobs_rig.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "machinejobs/probing/probing.h"
#include "post/probe_routine.h"
#include "toolpaths/motion/motion.h"

namespace torlen {
namespace {

TouchPlateSettings plateOf(bool zeroTop = true) {
  TouchPlateSettings s;
  s.lip = 10;
  s.size = 55;
  s.thick = 10;
  s.drop = 8;
  s.toolDia = 6;
  s.stockThick = 19;
  s.zeroTop = zeroTop;
  return s;
}

ProbeOptions axesOf(bool x, bool y, bool z, CentreMode mode = cmNone) {
  ProbeOptions o;
  o.probeX = x;
  o.probeY = y;
  o.probeZ = z;
  o.centreMode = mode;
  return o;
}

std::string frameText(const ProbeFrame& f) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%g,%g,%g > %g,%g,%g%s%s%s%s%s place %d", f.from[0],
                f.from[1], f.from[2], f.to[0], f.to[1], f.to[2],
                f.probe ? (" probe " + std::to_string(f.axis)).c_str() : "",
                f.notZeroed ? " not zeroed" : "", f.hand ? " hand" : "",
                f.plateMoved ? " moved" : "", "", static_cast<int>(f.place));
  return buffer;
}

std::string framesText(const ProbeAnimation& a) {
  std::string text;
  for (const ProbeFrame& f : a.frames) text += frameText(f) + "\n";
  return text;
}

struct AnimationCase {
  const char* name;
  ProbeOptions options;
  bool zeroTop;
  // What the user does on the machine, in order: P "Probe", B "Probe the back right corner",
  // Z "Probe Z", T "Probe Z" at a tool-change pause of a job, H the moves of the user's own that
  // the animation shows between them.
  const char* steps;
  // The stock corner the machine probes (0 front left .. 3 back right); the animation, always
  // at the front left corner, is mirrored onto it.
  std::uint8_t corner = 0;
};

const AnimationCase kAnimationCases[] = {
    {"X, Y and Z on the stock", axesOf(true, true, true), true, "P"},
    {"X, Y and Z with Z on the bed", axesOf(true, true, true), false, "PHZ"},
    {"X alone", axesOf(true, false, false), true, "P"},
    {"Y alone", axesOf(false, true, false), true, "P"},
    {"X and Y", axesOf(true, true, false), true, "P"},
    {"X and Z", axesOf(true, false, true), true, "P"},
    {"Z on the stock", axesOf(false, false, true), true, "P"},
    {"Z on the bed", axesOf(false, false, true), false, "P"},
    {"two corners", axesOf(true, true, false, cmTwoCorners), true, "PHB"},
    {"two corners, Z on the bed", axesOf(true, true, true, cmTwoCorners), false, "PHBHZ"},
    {"centre mark, Z on the plate", axesOf(true, true, true, cmMark), true, "PHZ"},
    {"centre mark, Z on the bed", axesOf(true, true, true, cmMark), false, "PHZ"},
};

// The machine's runs beside those layouts that the animation shows too.
const AnimationCase kMachineOnlyCases[] = {
    {"X, Y and Z on the front right corner", axesOf(true, true, true), true, "P", 1},
    {"X, Y and Z on the back left corner", axesOf(true, true, true), true, "P", 2},
    {"X, Y and Z on the back right corner", axesOf(true, true, true), true, "P", 3},
    {"X alone on the back right corner", axesOf(true, false, false), true, "P", 3},
    {"X and Z on the front right corner", axesOf(true, false, true), true, "P", 1},
    {"Z with the new tool at a tool change", axesOf(false, false, true), true, "T"},
};

TEST(TouchPlateAnimation, TheCornerRoutineFollowsThePlate) {
  const ProbeAnimation a = buildProbeAnimation(axesOf(true, true, true), plateOf());
  EXPECT_EQ(a.toolStart, (ProbePoint{-10, -10, 15}));
  EXPECT_EQ(a.startPlace, PlatePlace::ppFrontLeft);
  EXPECT_EQ(a.stockSize, (std::array<double, 2>{170, 125}));
  EXPECT_EQ(a.bedPlate, (std::array<double, 2>{-42.5, 27.5}));
  EXPECT_FALSE(a.cornerLayout);
  // Z on the plate's top, then X and Y against the outer faces of the lips (lip 10, radius 3).
  EXPECT_EQ(framesText(a),
            "-10,-10,15 > 12.5,12.5,15 place 1\n"
            "12.5,12.5,15 > 12.5,12.5,10 probe 2 place 1\n"
            "12.5,12.5,10 > 12.5,12.5,15 place 1\n"
            "12.5,12.5,15 > -30,0,15 place 1\n"
            "-30,0,15 > -30,0,4 place 1\n"
            "-30,0,4 > -13,0,4 probe 0 place 1\n"
            "-13,0,4 > -15,0,4 place 1\n"
            "-15,0,4 > -15,0,15 place 1\n"
            "-15,0,15 > 15,-30,15 place 1\n"
            "15,-30,15 > 15,-30,4 place 1\n"
            "15,-30,4 > 15,-13,4 probe 1 place 1\n"
            "15,-13,4 > 15,-15,4 place 1\n"
            "15,-15,4 > 15,-15,15 place 1\n"
            "15,-15,15 > 0,0,15 place 1\n");
}

TEST(TouchPlateAnimation, StartPositionsAndPlatesByAxes) {
  const struct {
    const char* name;
    ProbeOptions options;
    bool zeroTop;
    ProbePoint start;
    PlatePlace place;
    const char* frames;
  } cases[] = {
      {"X alone",
       axesOf(true, false, false),
       true,
       {-30, 17.5, 7},
       PlatePlace::ppFrontLeft,
       "-30,17.5,7 > -13,17.5,7 probe 0 place 1\n"
       "-13,17.5,7 > -15,17.5,7 place 1\n"},
      {"Y alone",
       axesOf(false, true, false),
       true,
       {17.5, -30, 7},
       PlatePlace::ppFrontLeft,
       "17.5,-30,7 > 17.5,-13,7 probe 1 place 1\n"
       "17.5,-13,7 > 17.5,-15,7 place 1\n"},
      // Over the plate on the bed: the contact is its top, thick - stockThick.
      {"Z on the bed",
       axesOf(false, false, true),
       false,
       {-42.5, 27.5, -4},
       PlatePlace::ppOnBed,
       "-42.5,27.5,-4 > -42.5,27.5,-9 probe 2 place 4\n"
       "-42.5,27.5,-9 > -42.5,27.5,5 place 4\n"},
      {"Z on the stock",
       axesOf(false, false, true),
       true,
       {0, 0, 15},
       PlatePlace::ppOnStock,
       "0,0,15 > 0,0,10 probe 2 place 3\n"
       "0,0,10 > 0,0,15 place 3\n"},
      // The plate laid on the stock by hand, under the tool over the centre mark.
      {"centre mark",
       axesOf(true, true, true, cmMark),
       true,
       {85, 62.5, 2},
       PlatePlace::ppNone,
       "85,62.5,2 > 85,62.5,15 hand place 0\n"
       "85,62.5,15 > 85,62.5,10 probe 2 moved place 3\n"
       "85,62.5,10 > 85,62.5,15 place 3\n"},
      {"centre mark, Z on the bed",
       axesOf(true, true, true, cmMark),
       false,
       {85, 62.5, 2},
       PlatePlace::ppNone,
       "85,62.5,2 > 85,62.5,15 hand moved place 4\n"
       "85,62.5,15 > -42.5,62.5,15 hand place 4\n"
       "-42.5,62.5,15 > -42.5,62.5,-4 hand place 4\n"
       "-42.5,62.5,-4 > -42.5,62.5,-9 probe 2 place 4\n"
       "-42.5,62.5,-9 > -42.5,62.5,5 place 4\n"},
  };
  for (const auto& c : cases) {
    const ProbeAnimation a = buildProbeAnimation(c.options, plateOf(c.zeroTop));
    EXPECT_EQ(a.toolStart, c.start) << c.name;
    EXPECT_EQ(a.startPlace, c.place) << c.name;
    EXPECT_EQ(framesText(a), c.frames) << c.name;
  }
  const ProbeAnimation mark = buildProbeAnimation(axesOf(true, true, true, cmMark), plateOf());
  EXPECT_TRUE(mark.cornerLayout);
  EXPECT_EQ(mark.centre, (std::array<double, 2>{85, 62.5}));
  EXPECT_EQ(mark.bedPlate, (std::array<double, 2>{-42.5, 62.5}));
}

TEST(TouchPlateAnimation, TwoCornersMirrorTheSecondRoutine) {
  const ProbeAnimation a = buildProbeAnimation(axesOf(true, true, false, cmTwoCorners), plateOf());
  EXPECT_TRUE(a.cornerLayout);
  EXPECT_EQ(a.startPlace, PlatePlace::ppFrontLeft);
  // The first corner finds the plate's top without zeroing Z, then X and Y; the plate moves to
  // the back right corner, where the same routine runs measured from that corner.
  EXPECT_EQ(framesText(a),
            "-10,-10,15 > 12.5,12.5,15 place 1\n"
            "12.5,12.5,15 > 12.5,12.5,10 probe 2 not zeroed place 1\n"
            "12.5,12.5,10 > 12.5,12.5,15 place 1\n"
            "12.5,12.5,15 > -30,0,15 place 1\n"
            "-30,0,15 > -30,0,4 place 1\n"
            "-30,0,4 > -13,0,4 probe 0 place 1\n"
            "-13,0,4 > -15,0,4 place 1\n"
            "-15,0,4 > -15,0,15 place 1\n"
            "-15,0,15 > 15,-30,15 place 1\n"
            "15,-30,15 > 15,-30,4 place 1\n"
            "15,-30,4 > 15,-13,4 probe 1 place 1\n"
            "15,-13,4 > 15,-15,4 place 1\n"
            "15,-15,4 > 15,-15,15 place 1\n"
            "15,-15,15 > 0,0,15 place 1\n"
            "0,0,15 > 180,135,15 moved place 2\n"
            "180,135,15 > 157.5,112.5,15 place 2\n"
            "157.5,112.5,15 > 157.5,112.5,10 probe 2 not zeroed place 2\n"
            "157.5,112.5,10 > 157.5,112.5,15 place 2\n"
            "157.5,112.5,15 > 200,125,15 place 2\n"
            "200,125,15 > 200,125,4 place 2\n"
            "200,125,4 > 183,125,4 probe 0 place 2\n"
            "183,125,4 > 185,125,4 place 2\n"
            "185,125,4 > 185,125,15 place 2\n"
            "185,125,15 > 155,155,15 place 2\n"
            "155,155,15 > 155,155,4 place 2\n"
            "155,155,4 > 155,138,4 probe 1 place 2\n"
            "155,138,4 > 155,140,4 place 2\n"
            "155,140,4 > 155,140,15 place 2\n"
            "155,140,15 > 170,125,15 place 2\n");
  // With Z on the bed both corners are probed as without Z, then the plate goes to the bed once
  // for the Z probe.
  const ProbeAnimation bed =
      buildProbeAnimation(axesOf(true, true, true, cmTwoCorners), plateOf(false));
  EXPECT_EQ(framesText(bed), framesText(a) +
                                 "170,125,15 > -42.5,62.5,15 hand moved place 4\n"
                                 "-42.5,62.5,15 > -42.5,62.5,-4 hand place 4\n"
                                 "-42.5,62.5,-4 > -42.5,62.5,-9 probe 2 place 4\n"
                                 "-42.5,62.5,-9 > -42.5,62.5,5 place 4\n");
}

TEST(TouchPlateAnimation, ZOnTheBedFollowsTheCornerProbedWithoutZ) {
  // The corner's routine only finds the plate's top; Z is zeroed on the bed afterwards.
  const ProbeAnimation corner = buildProbeAnimation(axesOf(true, true, false), plateOf());
  const ProbeAnimation bed = buildProbeAnimation(axesOf(true, true, true), plateOf(false));
  EXPECT_EQ(framesText(bed), framesText(corner) +
                                 "0,0,15 > -42.5,27.5,15 hand moved place 4\n"
                                 "-42.5,27.5,15 > -42.5,27.5,-4 hand place 4\n"
                                 "-42.5,27.5,-4 > -42.5,27.5,-9 probe 2 place 4\n"
                                 "-42.5,27.5,-9 > -42.5,27.5,5 place 4\n");
}

TEST(TouchPlateAnimation, ZOnTheBedNeedsZAndAZeroOffTheTop) {
  EXPECT_TRUE(probesZOnBed(axesOf(false, false, true), plateOf(false)));
  EXPECT_TRUE(probesZOnBed(axesOf(true, true, true), plateOf(false)));
  EXPECT_FALSE(probesZOnBed(axesOf(false, false, true), plateOf(true)));
  EXPECT_FALSE(probesZOnBed(axesOf(true, true, false), plateOf(false)));
  EXPECT_TRUE(buildProbeAnimation(axesOf(false, false, false), plateOf()).frames.empty());
}

// The faces the plate, the stock and the bed offer a probe, in the illustration's frame, as the
// simulated controller takes them.
std::vector<SimProbeSurface> plateSurfaces(const ProbeAnimation& a, const ProbeFrame& frame,
                                           const TouchPlateSettings& s, bool stockBounded) {
  const double l = s.lip, z = s.size, t = s.thick, low = s.thick - s.drop;
  const double w = a.stockSize[0], d = a.stockSize[1], far = 1e6;
  std::vector<SimProbeSurface> faces;
  switch (frame.place) {
    case PlatePlace::ppFrontLeft:
      faces = {{0, 1, -l, -l, low, z - l, t},
               {1, 1, -l, -l, low, z - l, t},
               {2, -1, t, -l, -l, z - l, z - l}};
      break;
    case PlatePlace::ppBackRight:
      faces = {{0, -1, w + l, d - (z - l), low, d + l, t},
               {1, -1, d + l, w - (z - l), low, w + l, t},
               {2, -1, t, w - (z - l), d - (z - l), w + l, d + l}};
      break;
    case PlatePlace::ppOnStock:
      faces = {{2, -1, t, frame.from[0] - z / 2, frame.from[1] - z / 2, frame.from[0] + z / 2,
                frame.from[1] + z / 2}};
      break;
    case PlatePlace::ppOnBed:
      faces = {{2, -1, t - s.stockThick, a.bedPlate[0] - z / 2, a.bedPlate[1] - z / 2,
                a.bedPlate[0] + z / 2, a.bedPlate[1] + z / 2}};
      break;
    default:
      break;
  }
  faces.push_back({2, -1, 0, 0, 0, stockBounded ? w : far, stockBounded ? d : far});
  faces.push_back({2, -1, -s.stockThick, -far, -far, far, far});
  return faces;
}

TEST(TouchPlateAnimation, ProbeFramesEndWhereTheSimulatorTouches) {
  const TouchPlateSettings base = plateOf();
  for (const AnimationCase& c : kAnimationCases) {
    TouchPlateSettings s = base;
    s.zeroTop = c.zeroTop;
    const ProbeAnimation a = buildProbeAnimation(c.options, s);
    int probes = 0;
    for (const ProbeFrame& f : a.frames) {
      if (!f.probe) continue;
      ++probes;
      const int axis = static_cast<int>(f.axis);
      const double travel = f.to[axis] - f.from[axis];
      ASSERT_NE(travel, 0) << c.name;
      for (int other = 0; other < 3; ++other) {
        if (other != axis) {
          EXPECT_EQ(f.to[other], f.from[other]) << c.name;
        }
      }
      test::SimRig sim;
      sim.c.workOffset = {0, 0, 0};
      sim.c.workPos = sim.c.plannerEnd = f.from;
      setSimProbeSurfaces(sim.c, plateSurfaces(a, f, s, a.cornerLayout), s.toolDia / 2);
      SimPoint target = f.from;
      target[axis] += travel + (travel > 0 ? 5 : -5);  // past the contact
      char line[160];
      std::snprintf(line, sizeof line, "G90 G38.2 %c%.4f F600\n", "XYZ"[axis], target[axis]);
      sim.send(line);
      const std::string reply = sim.at(60 * test::kSecond);
      char expected[160];
      std::snprintf(expected, sizeof expected, "[PRB:%.3f,%.3f,%.3f:1]", f.to[0], f.to[1], f.to[2]);
      EXPECT_NE(reply.find(expected), std::string::npos)
          << c.name << ": " << frameText(f) << " gave " << reply;
    }
    EXPECT_GT(probes, 0) << c.name;
  }
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

std::string pointText(const SimPoint& p) {
  char buffer[100];
  std::snprintf(buffer, sizeof buffer, "%g,%g,%g", p[0], p[1], p[2]);
  return buffer;
}

// The animation's tool positions: where it starts, then the end of each frame.
std::vector<SimPoint> animationCorners(const ProbeAnimation& a) {
  std::vector<SimPoint> corners = {a.toolStart};
  for (const ProbeFrame& f : a.frames) corners.push_back(f.to);
  return corners;
}

// The frames the user makes by hand from `first` on: hand moves, and the move over a plate that
// was just moved.
std::size_t usersMovesEnd(const ProbeAnimation& a, std::size_t first) {
  std::size_t k = first;
  while (k < a.frames.size() &&
         (a.frames[k].hand || (a.frames[k].plateMoved && !a.frames[k].probe)))
    ++k;
  return k;
}

// Each layout's steps run on the machine as the user takes them, with the profile's plate and
// the job's stock those of the animation, the tool standing where the animation starts it: the
// positions the controller drives through, and the probe contacts it reports, are the animation's
// corners and probing frames in the same order.
class TouchPlateMachineRuns : public testing::TestWithParam<AnimationCase> {};

TEST_P(TouchPlateMachineRuns, TheFramesRetraceTheMachinesProbingRuns) {
  constexpr double kTolerance = 0.001;
  const AnimationCase& c = GetParam();
  const TouchPlateSettings s = plateOf(c.zeroTop);
  const ProbeAnimation a = buildProbeAnimation(c.options, s);
  const std::vector<SimPoint> expected = animationCorners(a);

  // The controller's clock runs 20 times as fast: the probing moves at their slow feeds would
  // otherwise keep the case waiting for seconds.
  test::SimPeerRig t(20);
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.peer && t.rig.connected());
  t.peer->stepEveryBlock();
  MachineProfile& m = app.machines[0];
  m.probeLipX = m.probeLipY = s.lip;
  m.probePlateSize = s.size;
  m.probeThickness = s.thick;
  m.probeLipDrop = s.drop;
  m.probeRetract = 5;  // as far as the routine climbs off the plate
  m.probeDistance = 25;
  m.probeFeed = 300;
  app.machine.probing.probeToolDia = s.toolDia;
  JobSetup& job = app.doc->job;
  job.width = a.stockSize[0];
  job.height = a.stockSize[1];
  job.thickness = s.stockThick;
  constexpr StockOrigin kCornerOrigins[] = {soBottomLeft, soBottomRight, soTopLeft, soTopRight};
  job.origin = a.cornerLayout ? soCenter : kCornerOrigins[c.corner];
  job.zZero = c.zeroTop ? zzMaterialSurface : zzMachineBed;
  app.settings.probeX = c.options.probeX;
  app.settings.probeY = c.options.probeY;
  app.settings.probeZ = c.options.probeZ;
  app.settings.probeCentreMark = c.options.centreMode == cmMark;

  // The animation's frame in work coordinates: its origin is the stock's front left corner on
  // the top.
  const Rect stock = stockRect(job);
  const SimPoint shift = {stock.minX, stock.minY, stockTopZ(job)};
  // The animation's corner onto the machine's, and back.
  const auto mirrored = [&](SimPoint p) {
    if (c.corner & 1) p[0] = a.stockSize[0] - p[0];
    if (c.corner & 2) p[1] = a.stockSize[1] - p[1];
    return p;
  };
  const auto workLine = [&](const char* head, const ProbePoint& p) {
    const SimPoint q = mirrored(p);
    char line[160];
    std::snprintf(line, sizeof line, "%s X%.4f Y%.4f Z%.4f", head, q[0] + shift[0], q[1] + shift[1],
                  q[2] + shift[2]);
    return std::string(line);
  };
  // The user has brought the tool to the animation's start.
  const SimPoint start = mirrored(a.toolStart);
  sendGcode(app, workLine("G10 L20 P0", a.toolStart));
  ASSERT_TRUE(t.rig.framesUntil([&] {
    const auto& w = app.machine.controller.status.workPos;
    return std::abs(w[0] - start[0] - shift[0]) < kTolerance &&
           std::abs(w[1] - start[1] - shift[1]) < kTolerance &&
           std::abs(w[2] - start[2] - shift[2]) < kTolerance;
  }));
  ASSERT_TRUE(t.idle());
  // The animation's origin in machine coordinates, and a machine position in the animation.
  SimPoint origin = t.peer->machinePosition();
  for (int i = 0; i < 3; ++i) origin[i] -= start[i];
  const auto animated = [&](const SimPoint& p) {
    return mirrored({p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]});
  };

  const auto drivenText = [&] {
    std::string text = "driven:\n";
    for (const SimPoint& p : t.peer->drivenCorners()) text += pointText(animated(p)) + "\n";
    return text + "animated:\n" + framesText(a);
  };
  // The corners driven so far are the animation's first ones.
  const auto followed = [&](std::size_t& count) {
    const std::vector<SimPoint> driven = t.peer->drivenCorners();
    count = driven.size();
    if (driven.size() > expected.size()) return false;
    for (std::size_t k = 0; k < driven.size(); ++k)
      for (int i = 0; i < 3; ++i)
        if (std::abs(animated(driven[k])[i] - expected[k][i]) > kTolerance) return false;
    return true;
  };

  const std::size_t stepsFrom = t.peer->bytes().size();
  std::size_t done = 0;
  for (const char step : std::string_view(c.steps)) {
    const std::size_t from = t.peer->bytes().size();
    std::string last;  // the step's last line to the controller
    const ProbingState& p = app.machine.probing;
    if (step == 'H') {
      const std::size_t end = usersMovesEnd(a, done - 1);
      ASSERT_GT(end, done - 1) << "no move of the user's after corner " << done << "\n"
                               << drivenText();
      std::string moves = "G90 G21";
      for (std::size_t k = done - 1; k < end; ++k)
        moves += "\n" + (last = workLine("G0", a.frames[k].to));
      sendGcode(app, moves);
    } else {
      if (step == 'T') {
        MachineJob& pausing = app.machine.machineJob;
        makeJobLines(pausing, {"G21 G90", "M0 (Tool change: load T2)", "G4 P0"}, {}, {}, true, true,
                     false);
        indexMachineJob(pausing, 3000, MotionLimits{});
        postStartJob(pausing.program, 1, t.rig.link);
        ASSERT_TRUE(t.rig.framesUntil([&] { return atToolChangePause(app); }));
        startToolChangeProbe(app);
      }
      // The plate the run hands the simulated controller is in place before its lines arrive.
      t.peer->holdLines(true);
      if (step == 'P') {
        startProbe(app);
      } else if (step == 'B') {
        probeBackRightCorner(app);
      } else if (step == 'Z') {
        startZProbe(app);
      } else {
        probeZForToolChange(app);
        EXPECT_TRUE(p.plateLipUp);
      }
      if (p.zProbePending == 1)
        last = "$#";  // after the contact, the zero and the retract
      else if (p.running)
        last = probeRoutineLines(app, currentProbeOptions(app), makePostJob(app)).back();
      else
        last = std::string("G10 L20 P0") + (c.options.probeX ? " X0" : "") +
               (c.options.probeY ? " Y0" : "");  // on the centre mark
      t.peer->setProbeSurfaces(demoPlateSurfaces(app), probeToolDiameter(app) / 2);
      t.peer->holdLines(false);
    }
    ASSERT_TRUE(t.rig.framesUntil([&] {
      return t.linesAfter(from).find(last + "\n") != std::string::npos;
    })) << "step "
        << step << " never sent " << last << "\n"
        << t.linesAfter(from) << "\n"
        << t.rig.app.statusMessage;
    ASSERT_TRUE(t.idle());
    ASSERT_TRUE(t.rig.framesUntil([&] { return !p.running && p.zProbePending == 0; }));
    ASSERT_TRUE(followed(done)) << "after step " << step << "\n" << drivenText();
  }
  EXPECT_EQ(done, expected.size()) << drivenText();

  // The contacts, in order, are the ends of the probing frames.
  std::vector<ProbePoint> touched;
  for (const ProbeFrame& f : a.frames)
    if (f.probe) touched.push_back(f.to);
  const std::vector<test::SimPeer::ProbeContact> contacts = t.peer->probeContacts();
  ASSERT_EQ(contacts.size(), touched.size()) << drivenText();
  for (std::size_t k = 0; k < contacts.size(); ++k) {
    EXPECT_TRUE(contacts[k].touched) << k;
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(animated(contacts[k].at)[i], touched[k][i], kTolerance) << "contact " << k << "\n"
                                                                          << drivenText();
  }

  // A probe whose axis the next lines zero before the next probe sets a zero; the others only
  // found the plate.
  std::vector<bool> zeroed;
  std::string lastProbeAxis;
  const std::string sent = t.linesAfter(stepsFrom);
  for (std::size_t start = 0, end; (end = sent.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = sent.substr(start, end - start);
    const std::size_t axis = line.find_first_of("XYZ");
    if (line.starts_with("G38.2") && axis != std::string::npos) {
      lastProbeAxis = line.substr(axis, 1);
      zeroed.push_back(false);
    } else if (line.starts_with("G10") && !zeroed.empty() &&
               line.find(lastProbeAxis) != std::string::npos) {
      zeroed.back() = true;
    }
  }
  std::vector<bool> animatedZeroed;
  for (const ProbeFrame& f : a.frames)
    if (f.probe) animatedZeroed.push_back(!f.notZeroed);
  EXPECT_EQ(zeroed, animatedZeroed) << sent;
}

void PrintTo(const AnimationCase& c, std::ostream* os) { *os << c.name; }

std::string caseTestName(const testing::TestParamInfo<AnimationCase>& info) {
  std::string name;
  bool upper = true;
  for (const char* p = info.param.name; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
      upper = false;
    } else {
      upper = *p == ' ';
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TouchPlateMachineRuns, testing::ValuesIn(kAnimationCases),
                         caseTestName);
INSTANTIATE_TEST_SUITE_P(MachineOnly, TouchPlateMachineRuns, testing::ValuesIn(kMachineOnlyCases),
                         caseTestName);

}  // namespace
}  // namespace torlen
