// Oracle: LinuxCNC's rs274 reads every Go to zero and frame program; the commands otherwise read
// the monitor's copy of the controller, set here by hand.
#include "machinejobs/manualmoves/manualmoves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "document/document.h"
#include "geometry/path/shapes.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/machinejobs_rig.h"
#include "state/app_state.h"
#include "support/rs274.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::MachineRig;
using test::settleJogs;
using test::standIdleAt;

// The corner x, y is the low one, so a side of 40 at 320, 180 covers X 320 .. 360 and Y 180 .. 220
// in work coordinates. The clearance keeps its default, and the areas count only once stockPlaced
// is set.
DocObjectPtr avoidSquare(std::int64_t id, double x, double y, double side, bool passOver) {
  auto o = std::make_shared<DocObject>();
  o->id = id;
  o->path = rectPath(x, y, side, side);
  o->avoid = true;
  o->passOver = passOver;
  return o;
}

// Splits at newlines and drops empty lines, so an index into the result counts only lines with
// text: "A\n\nB" gives A at 0 and B at 1.
std::vector<std::string> programLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text; start then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(JogSteps, TheProfilesStepsOrThoseOfTheDisplayUnits) {
  struct Case {
    std::vector<double> profile;
    bool inches;
    std::vector<double> steps;
    const char* text;
  };
  // Steps are kept in mm, and only the text follows the display units. The standard list turns
  // into round inch steps when inches are shown (0.001 in is 0.0254 mm), while a list of the
  // user's own keeps its lengths: 0.5 mm stays 0.5 and reads 0.5 / 25.4 = 0.0197.
  const Case cases[] = {
      {{0.1, 1, 10, 100}, false, {0.1, 1, 10, 100}, "0.1, 1, 10, 100"},
      {{0.1, 1, 10, 100}, true, {0.0254, 0.254, 2.54, 25.4}, "0.001, 0.01, 0.1, 1"},
      {{0.5, 5}, false, {0.5, 5}, "0.5, 5"},
      {{0.5, 5}, true, {0.5, 5}, "0.0197, 0.1969"},
      {{}, false, {0.1, 1, 10, 100}, "0.1, 1, 10, 100"},
  };
  MachineRig rig;
  for (const Case& c : cases) {
    rig.app.settings.inches = c.inches;
    MachineProfile profile = newMachineProfile("M");
    profile.jogSteps = c.profile;
    EXPECT_EQ(jogStepsOf(rig.app, profile), c.steps) << c.text;
    EXPECT_EQ(jogStepsText(rig.app, profile), c.text);
  }
  rig.app.machines = {newMachineProfile("M")};
  rig.app.settings.inches = false;
  rig.app.machine.jogStepIndex = 9;
  EXPECT_EQ(currentJogStep(rig.app), 100);  // clamped into the list

  // Typed numbers are in the display units and come back in mm, so 0.1 in gives 2.54. Commas and
  // semicolons both separate.
  struct Typed {
    const char* text;
    bool inches;
    std::vector<double> steps;
  };
  const Typed typed[] = {
      {"0.5, 5", false, {0.5, 5}},
      {"0.1; 1", true, {2.54, 25.4}},
      {"  ", true, {0.1, 1, 10, 100}},
      {"-1 x 0", true, {0.1, 1, 10, 100}},  // nothing positive: the defaults, in mm
  };
  for (const Typed& t : typed) {
    rig.app.settings.inches = t.inches;
    EXPECT_EQ(parseJogStepsText(rig.app, t.text), t.steps) << t.text;
  }
}

// A travel of 0 in the profile falls back to the controller's own setting, $130 for X and $131 for
// Y. The direction then says on which side of machine zero the axis runs: 800 mm with -1 is -800
// .. 0, with 1 it is 0 .. 800.
TEST(SoftLimits, TheTravelBoxFromTheProfileAndTheControllersSettings) {
  struct Case {
    std::array<double, 3> travel;
    GrblSettings settings;
    std::array<std::int64_t, 3> directions;
    bool valid;
    std::array<double, 3> min, max;
    bool hasZ;
  };
  // In the first two rows Z has no length from either source: the box takes 100 mm for it and says
  // so with hasZ false. The third shows that spaces round a setting are accepted. In the last two,
  // X has no usable length and the directions are unknown too, so there is no box.
  const Case cases[] = {
      {{800, 0, 0},
       {{22, "1"}, {131, "760"}},
       {-1, -1, -1},
       true,
       {-800, -760, -100},
       {0, 0, 0},
       false},
      {{800, 0, 0},
       {{22, "1"}, {131, "760"}},
       {1, -1, -1},
       true,
       {0, -760, -100},
       {800, 0, 0},
       false},
      {{0, 500, 80},
       {{22, "1"}, {130, " 300 "}},
       {-1, -1, -1},
       true,
       {-300, -500, -80},
       {0, 0, 0},
       true},
      {{0, 500, 80}, {{22, "1"}, {130, "x"}}, {}, false, {}, {}, false},
      {{0, 500, 80}, {{22, "1"}}, {}, false, {}, {}, false},
  };
  for (const Case& c : cases) {
    MachineRig rig;
    AppState& app = rig.app;
    standIdleAt(app, {-1, -1, -1});
    app.machines[0].travel = c.travel;
    app.machine.controllerSettings = c.settings;
    app.machine.axisDirection = c.directions;
    const TravelBox box = travelBox(app);
    EXPECT_EQ(box.valid, c.valid);
    EXPECT_EQ(softLimitsActive(app), c.valid);
    // Which way the axes run unknown: no limits, and not a guess.
    app.machine.axisDirection = {};
    EXPECT_FALSE(softLimitsActive(app));
    // Wanted and active are different questions: $22 is 1 in these rows, so the limits stay wanted
    // even while the unknown directions keep them from acting.
    EXPECT_EQ(softLimitsWanted(app), true);
    app.machine.axisDirection = c.directions;
    // A row without a valid box has no corners to compare.
    if (!c.valid) continue;
    EXPECT_EQ(box.min, c.min);
    EXPECT_EQ(box.max, c.max);
    EXPECT_EQ(box.hasZ, c.hasZ);
  }

  // Homing must be on: bit 0 of $22, read only as a whole integer.
  for (const char* homing : {"2", "1.5", "", "x"}) {
    MachineRig rig;
    standIdleAt(rig.app, {-1, -1, -1});
    // The number 2 is whole but has bit 0 clear; 1.5, the empty text and x are not whole integers
    // at all. Either way the limits are off.
    rig.app.machine.controllerSettings[22] = homing;
    EXPECT_FALSE(softLimitsActive(rig.app)) << homing;
  }
  MachineRig rig;
  standIdleAt(rig.app, {-1, -1, -1});
  // Z -50 lies inside the travel, so only X and Y may appear in the text.
  const double beyond[] = {5, -770, -50};
  EXPECT_EQ(travelViolations(rig.app, beyond, 0.01),
            "X 5 (travel -800 .. 0), Y -770 (travel -760 .. 0)");
  // True here means that the move is refused, the opposite sense to jogBy, which returns true when
  // the jog goes out. The reason is left in statusMessage.
  EXPECT_TRUE(checkTravel(rig.app, "move", {5, -10, -10}));
  EXPECT_EQ(rig.app.statusMessage, "Soft limits: move goes past X");
}

TEST(SoftLimits, JogsStopAtTheEndOfTravel) {
  MachineRig rig;
  AppState& app = rig.app;
  standIdleAt(app, {-799.9, -300, -50});
  // The machine X at which the latest jog will end. While a jog is pending this, and not the
  // reported position, is the base of the next one.
  auto target = [&] { return app.machine.jogTarget[0]; };
  ASSERT_TRUE(jogBy(app, {-10, 0, 0}, 2000));
  EXPECT_NEAR(target(), -800, 1e-9);            // shortened to -0.1
  EXPECT_FALSE(jogBy(app, {-10, 0, 0}, 2000));  // from the first one's end
  EXPECT_EQ(app.statusMessage, "Soft limits: X at the end of travel");

  // Beyond the maximum: only jogs back are let through.
  app.machine.jogPending = false;
  standIdleAt(app, {5, -300, 0});
  app.statusMessage.clear();
  // X 5 is already past its end at 0 and Z stands exactly on its own, so nothing is left of either
  // part and the message names both axes.
  EXPECT_FALSE(jogBy(app, {1, 0, 1}, 2000));
  EXPECT_EQ(app.statusMessage, "Soft limits: X, Z at the end of travel");
  // From 5 the jog back ends at -5, inside the travel, so it goes out at full length.
  ASSERT_TRUE(jogBy(app, {-10, 0, 0}, 2000));
  EXPECT_NEAR(target(), -5, 1e-9);

  // Two jogs 0.2 s apart while the first runs: the second starts where the first ends.
  app.machine.jogPending = false;
  standIdleAt(app, {-15, -300, -50});
  ASSERT_TRUE(jogBy(app, {10, 0, 0}, 2000));
  ASSERT_TRUE(jogBy(app, {10, 0, 0}, 2000));
  // The first jog ends at -15 + 10 = -5, and the second would reach 5 and is cut to 0. Measured
  // from the reported -15, it would have ended at -5 again and the limit would not have been
  // tested.
  EXPECT_NEAR(target(), 0, 1e-9);
  // Once the link has seen them end, the reported position is the base again.
  settleJogs(app);
  // The reported position is set by hand and still says -15, so the target is -5 once more.
  ASSERT_TRUE(jogBy(app, {10, 0, 0}, 2000));
  EXPECT_NEAR(target(), -5, 1e-9);

  // After a cancel no position is known until the link has seen the machine stop: the jog waits.
  jogCancel(app);
  app.statusMessage.clear();
  // This refusal is silent, as the jog only comes too early; a message here would wrongly tell of
  // a limit or an area.
  EXPECT_FALSE(jogBy(app, {-10, 0, 0}, 2000));
  EXPECT_EQ(app.statusMessage, "");
  EXPECT_FALSE(app.machine.jogPending);
  settleJogs(app);
  // With the stop seen, the base is the reported -15 again, and -15 - 10 = -25.
  ASSERT_TRUE(jogBy(app, {-10, 0, 0}, 2000));
  EXPECT_NEAR(target(), -25, 1e-9);

  // NaN compares false with both ends of the travel, so a range test alone would let it through;
  // it needs a refusal of its own.
  EXPECT_FALSE(jogBy(app, {std::nan(""), 0, 0}, 2000));
  EXPECT_EQ(app.statusMessage, "Not moved: the position is not a number");
}

// One long jog stands for the held button, and its length is the shortest of the three travels
// whichever axis moves: X goes 80 here though its own travel is 300. With no travel given it is
// 1000.
TEST(Jogging, HoldToJogGoesAsFarAsTheShortestTravel) {
  struct Case {
    std::array<double, 3> travel;
    double distance;
  };
  for (const Case& c : {Case{{300, 200, 80}, 80}, Case{{0, 0, 0}, 1000}}) {
    MachineRig rig;
    AppState& app = rig.app;
    standIdleAt(app, {-400, -300, -50});
    // Soft limits could shorten the jog; without them jogTarget shows the whole distance.
    app.machine.controllerSettings.clear();  // no soft limits
    app.machines[0].travel = c.travel;
    jogContinuous(app, 1, 0, 0);
    ASSERT_TRUE(app.machine.jogPending);
    EXPECT_NEAR(app.machine.jogTarget[0] + 400, c.distance, 1e-9);
  }
}

TEST(Jogging, MoveToChecksTheTravelTheAreasAndTheNumber) {
  MachineRig rig;
  AppState& app = rig.app;
  // The second triple is the work offset, and work is machine minus offset: the tool stands at
  // work X 300, Y 200, Z -10. moveAxisTo takes work coordinates, while the travel is checked in
  // machine ones.
  standIdleAt(app, {-300, -300, -50}, {-600, -500, -40});
  moveAxisTo(app, 0, 700);  // machine X 100
  EXPECT_EQ(app.statusMessage, "Soft limits: move goes past X");
  moveAxisTo(app, 1, std::nan(""));
  EXPECT_EQ(app.statusMessage, "Not moved: the position is not a number");
  // The target stays in mm and only the message follows the job's units: 25.4 reads as 1 in.
  app.doc->job.units = unInches;
  moveAxisTo(app, 2, 25.4);
  EXPECT_EQ(app.statusMessage, "Moving Z to 1 in");
  // A jog sent while the move runs is planned behind it: the travel is checked from its end.
  ASSERT_TRUE(jogBy(app, {0, 0, 20}, 600));
  EXPECT_NEAR(app.machine.jogTarget[2], 0, 1e-9);

  app.doc->objects = {avoidSquare(1, 320, 180, 40, false)};
  app.machine.stockPlaced = true;
  // Machine X would be -200, well inside the travel, so the area alone can cause this refusal.
  moveAxisTo(app, 0, 400);  // from work X 300 across the area at X 320 .. 360
  EXPECT_EQ(app.statusMessage, "Not moved: an avoid area is in the way");
}

TEST(GoToZero, TheProgramLiftsAboveTheStockAndComesDownOnItsTop) {
  struct Case {
    ZZero zZero;
    bool inches;
    double jogFeedZ;
    const char* program;
    const char* message;
  };
  // The travel height is 10 above the stock's top: 10 with the zero on the surface, 19.05 + 10 =
  // 29.05 with it on the bed. The program is in mm even when the message shows inches (19.05 /
  // 25.4 = 0.75). A Z feed of 0 becomes F1, as a G1 move needs a feed above zero.
  const Case cases[] = {
      {zzMaterialSurface, false, 600, "G90 G21\nG0 Z10\nG0 X0 Y0\nG1 Z0 F600\n", ""},
      {zzMachineBed, false, 600, "G90 G21\nG0 Z29.05\nG0 X0 Y0\nG1 Z19.05 F600\n",
       "Going to the work zero: Z stops on the stock's top (Z 19.05 mm), as the job's Z zero is "
       "the bed"},
      {zzMachineBed, true, 600, "G90 G21\nG0 Z29.05\nG0 X0 Y0\nG1 Z19.05 F600\n",
       "Going to the work zero: Z stops on the stock's top (Z 0.75 in), as the job's Z zero is "
       "the bed"},
      {zzMaterialSurface, false, 0, "G90 G21\nG0 Z10\nG0 X0 Y0\nG1 Z0 F1\n", ""},
  };
  for (const Case& c : cases) {
    MachineRig rig;
    AppState& app = rig.app;
    standIdleAt(app, {-300, -300, -20}, {-600, -500, -60});
    app.doc->job.thickness = 19.05;
    app.doc->job.zZero = c.zZero;
    app.settings.inches = c.inches;
    app.machines[0].jogFeedZ = c.jogFeedZ;
    const double top = c.zZero == zzMachineBed ? 19.05 : 0;
    const std::string program = travelProgram(app, "Go to zero", {0, 0, top}, c.jogFeedZ);
    EXPECT_EQ(program, c.program);
    // The program has no end of its own, so M2 is added for the interpreter.
    const test::Rs274Result read = test::runRs274(program + "\nM2\n");
    EXPECT_EQ(read.exitCode, 0) << read.output;
    ASSERT_FALSE(read.moves.empty());
    EXPECT_NEAR(read.moves.back().z, top, 1e-4);
    app.statusMessage.clear();
    goToZero(app);
    EXPECT_EQ(app.statusMessage, c.message);
  }
}

TEST(GoToZero, RefusedInAnAvoidAreaBeyondTheTravelAndForANumberThatIsNot) {
  MachineRig rig;
  AppState& app = rig.app;
  // Work X 300, Y 200 stands in the go-around area; the work zero in the other.
  standIdleAt(app, {-300, -300, -20}, {-600, -500, -60});
  app.doc->objects = {avoidSquare(1, 280, 180, 40, false), avoidSquare(2, -10, -10, 20, false)};
  app.machine.stockPlaced = true;
  // The tool and its goal are both inside an area now; where the tool stands is checked first, so
  // that message wins.
  goToZero(app);
  EXPECT_EQ(app.statusMessage, "Go to zero: in an avoid area, jog out first");
  // Work X 200, Y 100 is clear of both areas, which lets the check of the goal be reached.
  standIdleAt(app, {-400, -400, -20}, {-600, -500, -60});
  goToZero(app);
  EXPECT_EQ(app.statusMessage, "Go to zero: zero is in an avoid area");

  // Round an area between the tool and the zero, at the travel height.
  app.doc->objects = {avoidSquare(3, 80, 30, 40, false)};
  const std::string program = travelProgram(app, "Go to zero", {0, 0, 0}, 600);
  const std::vector<std::string> lines = programLines(program);
  // An unobstructed program has four lines: modes, height, rapid and descent. The straight way
  // from 200, 100 to 0, 0 runs through 100, 50, the middle of the area, so there must be extra
  // corners.
  ASSERT_GT(lines.size(), 4u) << program;
  EXPECT_EQ(lines[1], "G0 Z10");
  EXPECT_EQ(lines.back(), "G1 Z0 F600");
  const test::Rs274Result read = test::runRs274(program + "\nM2\n");
  EXPECT_EQ(read.exitCode, 0) << read.output;
  // Every travel move, sampled along its length, stays out of the area's inside.
  test::CanonMove from;
  for (const test::CanonMove& m : read.moves) {
    // The height test leaves out the final descent to Z 0 and keeps the moves at the travel height
    // of 10.
    for (int i = 0; i <= 100 && m.z > 5; ++i) {
      const double t = i / 100.0;
      const double x = from.x + (m.x - from.x) * t, y = from.y + (m.y - from.y) * t;
      // The 0.01 mm margin allows a path along the edge itself.
      EXPECT_FALSE(x > 80.01 && x < 119.99 && y > 30.01 && y < 69.99) << x << " " << y;
    }
    from = m;
  }

  // The lift to Z 10 + 60 (machine 10) is beyond the travel's top at 0.
  app.doc->objects.clear();
  app.machines[0].safeZ = 70;
  goToZero(app);
  EXPECT_EQ(app.statusMessage, "Soft limits: Go to zero goes past Z");
  // A NaN from the profile reaches the computed height, and is caught as a bad number, not
  // reported as a limit.
  app.machines[0].safeZ = std::nan("");
  goToZero(app);
  EXPECT_EQ(app.statusMessage, "Not moved: the position is not a number");
}

TEST(FrameJob, RapidsRiseBeforeAndSinkAfter) {
  struct Case {
    double currentZ;
    bool high;
    const char* text;
  };
  // The XY move runs at the higher of the old and new heights: going up, Z moves first; going
  // down, it moves last. At the right height already, no Z line is written.
  const Case cases[] = {
      {5, false, "\nG0 X1 Y2.5"},
      {20, false, "\nG0 X1 Y2.5\nG0 Z5"},
      {5, true, "\nG0 Z20\nG0 X1 Y2.5"},
      {20, true, "\nG0 X1 Y2.5"},
  };
  for (const Case& c : cases) {
    // In order: the low height, the high height, where Z is now, and the text so far. addRapidTo
    // updates the last two, so a chain of calls must share one frame.
    FrameProgram frame{5, 20, c.currentZ, {}};
    addRapidTo({1, 2.5}, c.high, frame);
    EXPECT_EQ(frame.text, c.text);
    EXPECT_EQ(frame.currentZ, c.high ? 20 : 5);
  }
}

// A job of one toolpath over 0..100 x 0..50 with a 6 mm tool.
void frameTestJob(AppState& app, double toolpathSafeZ, std::vector<AvoidArea> areas) {
  MachineJob job;
  job.name = "frame";
  job.program = {"G0 X0"};
  job.bounds = {0, 0, -5, 100, 50, 10};
  job.cutBounds = {0, 0, -5, 100, 50, 0};
  ToolpathPtr toolpath = newToolpath("Profile 1", "Profile", newTool("End Mill", tkEndMill, 6));
  toolpath->safeZ = toolpathSafeZ;
  job.toolpaths = {toolpath};
  job.avoidAreas = std::move(areas);
  // The whole job is replaced, which also drops the frame worked out for the job before it.
  // Changing areas inside an existing job would not do that.
  app.machine.machineJob = std::move(job);
}

// One ring with its corner at x, y, listed without repeating the first point.
AvoidArea frameArea(double x, double y, double w, double h, bool passOver) {
  AvoidArea area;
  area.polygons = {{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
  area.passOver = passOver;
  return area;
}

TEST(FrameJob, TheOutlineAtTheSafeHeightAndItsNotice) {
  MachineRig rig;
  AppState& app = rig.app;
  standIdleAt(app, {-550, -450, -20}, {-600, -500, -60});

  frameTestJob(app, 10, {});
  std::string program = frameProgram(app);
  test::Rs274Result read = test::runRs274(program + "\nM2\n");
  ASSERT_EQ(read.exitCode, 0) << read.output;
  ASSERT_GE(read.moves.size(), 5u) << program;
  for (const test::CanonMove& m : read.moves) EXPECT_NEAR(m.z, 10, 1e-4) << program;
  const test::CanonMove& last = read.moves.back();
  // The last four moves trace the four sides, so the move before them is the one that arrives at
  // the first corner.
  const test::CanonMove& first = read.moves[read.moves.size() - 5];
  EXPECT_NEAR(last.x, first.x, 1e-4);  // ends above its first corner
  EXPECT_NEAR(last.y, first.y, 1e-4);
  EXPECT_EQ(frameNotice(app), "");

  // A pass-over area across the bottom edge: that edge is traced at the toolpath's safe Z.
  frameTestJob(app, 20, {frameArea(40, -10, 20, 20, true)});
  program = frameProgram(app);
  read = test::runRs274(program + "\nM2\n");
  ASSERT_EQ(read.exitCode, 0) << read.output;
  // No move may be below 10, and at least one must reach 20; without this flag a frame that stayed
  // low across the area would pass.
  bool rose = false;
  for (const test::CanonMove& m : read.moves) {
    EXPECT_GE(m.z, 10 - 1e-4);
    rose = rose || std::abs(m.z - 20) < 1e-4;
  }
  EXPECT_TRUE(rose) << program;
  EXPECT_EQ(frameNotice(app), "Frame job rises to Z 20 mm over the avoid areas it may pass over.");

  // One area lies across the bottom edge at Y 0 and the other across the top edge at Y 50, so both
  // sides need a detour.
  frameTestJob(app, 10, {frameArea(40, -10, 20, 20, false), frameArea(40, 40, 20, 20, false)});
  EXPECT_EQ(frameNotice(app),
            "Frame job goes around 2 avoid areas instead of following the job's bounds.");
  EXPECT_FALSE(frameProgram(app).empty());
  // Computed once per job: a change to the job's areas shows only in a new job.
  app.machine.machineJob.avoidAreas.clear();
  EXPECT_EQ(frameNotice(app),
            "Frame job goes around 2 avoid areas instead of following the job's bounds.");
  frameTestJob(app, 10, {frameArea(40, -10, 20, 20, false)});
  EXPECT_EQ(frameNotice(app),
            "Frame job goes around an avoid area instead of following the job's bounds.");

  // The area spans X -50 .. 150 and Y -50 .. 100 and holds the entire frame, so no detour exists.
  frameTestJob(app, 10, {frameArea(-50, -50, 200, 150, false)});
  EXPECT_EQ(frameNotice(app),
            "An avoid area covers the frame: Frame job cannot go round the job's bounds without "
            "crossing it.");
  frameJob(app);
  EXPECT_EQ(app.statusMessage, "Frame job: an avoid area covers it");

  // With the Z zero on the bed the frame is traced above the stock's top.
  app.doc->job.zZero = zzMachineBed;
  app.doc->job.thickness = 19.05;
  frameTestJob(app, 5, {});
  // The low height is 19.05 + 10 = 29.05. The toolpath's safe Z of 5 does not reach that, and the
  // high height is never less than the low one, so both are equal.
  EXPECT_EQ(frameHeights(app), (std::array<double, 2>{29.05, 29.05}));
  EXPECT_EQ(programLines(frameProgram(app))[1], "G0 Z29.05");
}

TEST(AvoidKey, ChangesWithEveryAvoidAreaValueAndNothingElse) {
  // The key is carried through the objects in turn, starting from 77, so a hash still at 77 shows
  // that nothing was mixed in.
  auto keyOf = [](const std::vector<DocObjectPtr>& objects) {
    AvoidKey key{false, 77};
    for (const DocObjectPtr& o : objects) hashAvoidObject(*o, key);
    return key;
  };
  auto plain = std::make_shared<DocObject>();
  plain->id = 9;
  plain->path = rectPath(0, 0, 5, 5);
  const AvoidKey none = keyOf({plain});
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.hash, 77u);

  const AvoidKey base = keyOf({avoidSquare(1, 0, 0, 10, false), plain});
  EXPECT_TRUE(base.found);
  // Builds the same area anew before the edit, so an unchanged result also proves that the hash
  // rests on values and not on which object holds them.
  const auto changed = [&](const std::function<void(DocObject&)>& edit) {
    DocObjectPtr area = avoidSquare(1, 0, 0, 10, false);
    edit(*area);
    return keyOf({area, plain}).hash != base.hash;
  };
  EXPECT_TRUE(changed([](DocObject& o) { o.path.verts[2].p.x += 0.001; }));
  EXPECT_TRUE(changed([](DocObject& o) { o.clearance = 1; }));
  EXPECT_TRUE(changed([](DocObject& o) { o.passOver = true; }));
  // Repeats an existing point, so that a change in the number of vertices alone is seen.
  EXPECT_TRUE(changed([](DocObject& o) { o.path.verts.push_back(o.path.verts[1]); }));
  EXPECT_FALSE(changed([](DocObject&) {}));
  plain->path = rectPath(3, 3, 5, 5);
  EXPECT_EQ(keyOf({avoidSquare(1, 0, 0, 10, false), plain}).hash, base.hash);
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  group->children = {avoidSquare(1, 0, 0, 10, false)};
  // Areas inside a group must count too, or grouping one would make it vanish from the jog checks.
  EXPECT_TRUE(keyOf({group}).found);
  // The two zeros are equal but differ in their bits; hashing the raw bits would rebuild the
  // obstacles for no change.
  EXPECT_EQ(hashAvoidFloat(-0.0), hashAvoidFloat(0.0));
}

TEST(AvoidKey, TheObstaclesAreRebuiltOnlyWhenTheKeyChanges) {
  MachineRig rig;
  AppState& app = rig.app;
  standIdleAt(app, {-300, -300, -20}, {-600, -500, -60});
  app.doc->objects = {avoidSquare(1, 0, 0, 10, false)};
  EXPECT_FALSE(jogObstacles(app).valid);  // the stock is not placed
  app.machine.stockPlaced = true;
  const JogObstacles first = jogObstacles(app);
  ASSERT_TRUE(first.valid);
  // Compares the pointers: an unchanged key must give back the very same set, not an equal one
  // built again.
  EXPECT_EQ(jogObstacles(app).keepOut, first.keepOut);
  // Edited in place, with nothing told of it; the next call must find out from the key.
  app.doc->objects[0]->clearance = 2;
  EXPECT_NE(jogObstacles(app).keepOut, first.keepOut);
  app.machines[0].keepOutAvoid = false;
  EXPECT_FALSE(jogObstacles(app).valid);
}

TEST(Pauses, AtRestAndAtAToolChange) {
  struct Case {
    JobState job;
    MachineState state;
    const char* reason;
    bool atRest, toolChange;
  };
  // A pause counts as at rest while idle or jogging, but not in a hold, where the machine may have
  // stopped in mid-move. A tool change needs that rest as well as the word tool in the reason, in
  // any case of letters, so the running row gives false for both.
  const Case cases[] = {
      {jsPaused, msIdle, "Tool change: load T2 (End Mill)", true, true},
      {jsPaused, msJog, "Program pause (M0)", true, false},
      {jsPaused, msHold, "Tool change: load T2", false, false},
      {jsRunning, msIdle, "Tool change", false, false},
      {jsPaused, msIdle, "Change the TOOL now", true, true},
  };
  for (const Case& c : cases) {
    MachineRig rig;
    rig.app.machine.controller.job = c.job;
    rig.app.machine.controller.status.state = c.state;
    rig.app.machine.controller.pauseReason = c.reason;
    EXPECT_EQ(jobPausedAtRest(rig.app), c.atRest) << c.reason;
    EXPECT_EQ(atToolChangePause(rig.app), c.toolChange) << c.reason;
  }
}

}  // namespace
}  // namespace torlen
