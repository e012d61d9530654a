// Oracle: the simulated controller, whose probe moves stop on faces made from the same plate,
// stock and bed; its PRB reports are the contact points the frames must reach.
#include "machinejobs/probing/touch_plate_animation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/errors.h"
#include "machine/simcontroller/sim_rig.h"
#include "post/probe_routine.h"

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
};

const AnimationCase kAnimationCases[] = {
    {"X, Y and Z on the stock", axesOf(true, true, true), true},
    {"X, Y and Z with Z on the bed", axesOf(true, true, true), false},
    {"X alone", axesOf(true, false, false), true},
    {"Y alone", axesOf(false, true, false), true},
    {"X and Y", axesOf(true, true, false), true},
    {"X and Z", axesOf(true, false, true), true},
    {"Z on the stock", axesOf(false, false, true), true},
    {"Z on the bed", axesOf(false, false, true), false},
    {"two corners", axesOf(true, true, false, cmTwoCorners), true},
    {"two corners, Z on the bed", axesOf(true, true, true, cmTwoCorners), false},
    {"centre mark, Z on the plate", axesOf(true, true, true, cmMark), true},
    {"centre mark, Z on the bed", axesOf(true, true, true, cmMark), false},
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
  // With Z on the bed the plate goes to the bed at the end for one more Z probe.
  const ProbeAnimation bed =
      buildProbeAnimation(axesOf(true, true, true, cmTwoCorners), plateOf(false));
  ASSERT_GE(bed.frames.size(), 3u);
  const std::vector<ProbeFrame> last(bed.frames.end() - 4, bed.frames.end());
  EXPECT_EQ(frameText(last[0]), "170,125,15 > -42.5,62.5,15 hand moved place 4");
  EXPECT_EQ(frameText(last[1]), "-42.5,62.5,15 > -42.5,62.5,-4 hand place 4");
  EXPECT_EQ(frameText(last[2]), "-42.5,62.5,-4 > -42.5,62.5,-9 probe 2 place 4");
  EXPECT_EQ(frameText(last[3]), "-42.5,62.5,-9 > -42.5,62.5,5 place 4");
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
