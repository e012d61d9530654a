/*
 * Pins the text that probeRoutine writes for a touch plate, line by line, using one plate and one
 * stock. Tests copy the shared inputs from examplePlate and exampleJob, change a few options and
 * compare chosen lines, by index, with the worked example or with numbers computed by hand.
 * Because lines are picked by index, a line added to or dropped from the routine shifts the
 * expectations of several tests at once. The last test leaves exact text aside: it joins the
 * routines of many option sets into one program, has rs274 run it and compares the calls with
 * counts taken from the text.
 */
#include "post/probe_routine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/error_text.h"
#include "support/rs274.h"

namespace torlen {
namespace {

using test::valueErrorOf;
using Lines = std::vector<std::string>;

// Corner, centre mode and slow touch stay at their defaults here, so a test that changes one
// option differs from the worked example by that option alone.
ProbeOptions examplePlate() {
  ProbeOptions o;
  o.probeX = o.probeY = o.probeZ = true;
  o.plateLipX = o.plateLipY = 10;
  o.plateThickness = 9;
  o.probeFeed = 100;
  o.probeDistance = 25;
  return o;
}

// The thickness shows up only where Z zero lies on the bed: the stock's top is then at Z18 and
// retracts and plate heights are counted from there.
OutputJob exampleJob() {
  OutputJob job;
  job.width = 600, job.height = 400, job.thickness = 18;
  return job;
}

// X and Y begin at a rough zero where the tool was set down, and each touch replaces one of them
// with the stock's own zero. The X touch leaves the tool's centre a lip plus a radius outside the
// stock, 10 + 6.35 / 2 = 13.175, so that spot becomes X-13.175, and backing off 2 mm gives
// X-15.175. Z3 is 6 mm below the plate's top at 9 and Z14 is 5 mm above it. At the Y approach, X15
// already counts from the stock's edge while Y-20 still counts from the rough zero.
const Lines kWorkedExample = {
    "(Probe XYZ: touch plate on the front left corner of the stock, tool diameter 6.350 mm)",
    "(Start with the tool a few mm above the plate's outer corner)",
    "G90",
    "G21",
    "G10 P0 L20 X0 Y0 Z0 (zero the current position)",
    "G0 X22.5 Y22.5 (over the plate)",
    "G38.2 Z-25 F100 (probe Z)",
    "G4 P0.4",
    "G10 P0 L20 Z9 (the plate's top)",
    "G0 Z14 (retract)",
    "G0 X-20 Y10 (beside the X lip)",
    "G0 Z3 (down next to the plate)",
    "G38.2 X25 F100 (probe X)",
    "G4 P0.4",
    "G10 P0 L20 X-13.175 (the lip plus the tool radius)",
    "G0 X-15.175",
    "G0 Z14 (retract)",
    "G0 X15 Y-20 (in front of the Y lip)",
    "G0 Z3 (down next to the plate)",
    "G38.2 Y25 F100 (probe Y)",
    "G4 P0.4",
    "G10 P0 L20 Y-13.175 (the lip plus the tool radius)",
    "G0 Y-15.175",
    "G0 Z14 (retract)",
    "G0 X0 Y0 (over the corner of the stock)",
    "(Probe done: remove the plate and its clip, then resume)",
    "M0",
};

TEST(ProbeRoutine, WorkedExample) {
  EXPECT_EQ(probeRoutine(examplePlate(), 6.35, exampleJob(), false), kWorkedExample);
  // Two-corner centring must leave the routine for a single corner unchanged, down to the
  // comments.
  ProbeOptions twoCorners = examplePlate();
  twoCorners.centreMode = cmTwoCorners;
  EXPECT_EQ(probeRoutine(twoCorners, 6.35, exampleJob(), false), kWorkedExample);
  // Default options select no axis, which gives no lines at all rather than a header and a stop.
  EXPECT_TRUE(probeRoutine(ProbeOptions{}, 6.35, exampleJob(), false).empty());
}

TEST(ProbeRoutine, OnlyXAndZMovesYRelative) {
  ProbeOptions o = examplePlate();
  o.probeY = false;
  Lines lines = probeRoutine(o, 6.35, exampleJob(), false);
  EXPECT_EQ(lines[4], "G10 P0 L20 X0 Z0 (zero the current position)");
  // Returns the three lines that follow the given one. A missing line fails the test without
  // ending it, so the empty result keeps the iterators from running past the end.
  auto after = [&](const std::string& line) {
    auto at = std::find(lines.begin(), lines.end(), line);
    EXPECT_NE(at, lines.end()) << line;
    return at == lines.end() ? Lines{} : Lines(at + 1, at + 4);
  };
  // With Y not probed, its zero has to survive, so the routine may not name an absolute Y. The
  // steps replace the worked example's positions 22.5, 10 and 0: +22.5, then 10 - 22.5 = -12.5,
  // then 0 - 10 = -10. They add up to 0, so Y ends where it began, and each is wrapped in G91 and
  // G90 to keep the other moves absolute.
  EXPECT_EQ(after("G0 X22.5 (over the plate)"),
            (Lines{"G91", "G0 Y22.5 (Y moves relative: its zero is left alone)", "G90"}));
  EXPECT_EQ(after("G0 X-20 (beside the X lip)"),
            (Lines{"G91", "G0 Y-12.5 (Y moves relative: its zero is left alone)", "G90"}));
  EXPECT_EQ(after("G0 X0 (over the edge of the stock)"),
            (Lines{"G91", "G0 Y-10 (Y moves relative: its zero is left alone)", "G90"}));
}

TEST(ProbeRoutine, Variants) {
  ProbeOptions backRight = examplePlate();
  // The opposite corner mirrors both axes: approach, probing direction, zero and back-off all
  // change sign, while the sizes stay 22.5, 25, 13.175 and 15.175.
  backRight.corner = 3;
  OutputJob atCorner = exampleJob();
  atCorner.originX = 600, atCorner.originY = 400;  // the origin is the probed corner
  Lines lines = probeRoutine(backRight, 6.35, atCorner, false);
  EXPECT_EQ(lines[5], "G0 X-22.5 Y-22.5 (over the plate)");
  EXPECT_EQ(lines[12], "G38.2 X-25 F100 (probe X)");
  EXPECT_EQ(lines[14], "G10 P0 L20 X13.175 (the lip plus the tool radius)");
  EXPECT_EQ(lines[15], "G0 X15.175");
  // The same count as the worked example: an origin at the probed corner needs no closing line to
  // shift the zero.
  EXPECT_EQ(lines.size(), 27u);

  Lines inch = probeRoutine(examplePlate(), 6.35, exampleJob(), true);
  EXPECT_EQ(inch[3], "G20");
  // 25 / 25.4 = 0.984 and 100 / 25.4 = 3.937. The header comment stays in millimetres, as the next
  // check but one shows.
  EXPECT_EQ(inch[6], "G38.2 Z-0.984 F3.937 (probe Z)");
  EXPECT_EQ(inch[0], kWorkedExample[0]);

  // The origin at the stock's top right corner, the plate at the front left.
  OutputJob topRight = exampleJob();
  topRight.originX = 600, topRight.originY = 400;
  lines = probeRoutine(examplePlate(), 6.35, topRight, false);
  EXPECT_EQ(lines[24], "G0 X0 Y0 (over the corner of the stock)");
  // The tool stands over the front left corner, which lies 600 and 400 below the job's origin on
  // each axis, so the zero is shifted by naming that position.
  EXPECT_EQ(lines[25], "G10 P0 L20 X-600 Y-400 (the job's origin)");
  ProbeOptions onlyX = examplePlate();
  onlyX.probeY = onlyX.probeZ = false;
  lines = probeRoutine(onlyX, 6.35, topRight, false);
  EXPECT_EQ(lines[1],
            "(Start with the tool 20 mm to the left of the plate's left edge, half way "
            "along it, its tip a few mm below the plate's top)");
  // With X alone there is no final move over the corner. The tool still stands 15.175 left of the
  // stock's edge, hence -600 - 15.175. The index counts from the end, where the closing comment
  // and M0 follow.
  EXPECT_EQ(lines[lines.size() - 3], "G10 P0 L20 X-615.175 (the job's origin)");

  // X and Y without Z find the plate's top first.
  ProbeOptions xy = examplePlate();
  xy.probeZ = false;
  xy.plateThickness = 2.5;  // below = 1, lift = 6
  lines = probeRoutine(xy, 6.35, exampleJob(), false);
  // Without a Z zero every height must be relative. After touching the top the tool rises 5, and
  // beside the lip it descends 6, which leaves its tip 1 mm below the top of the 2.5 mm plate.
  EXPECT_EQ(Lines(lines.begin() + 5, lines.begin() + 14),
            (Lines{"G0 X22.5 Y22.5 (over the plate)", "G91",
                   "G38.2 Z-25 F100 (find the plate's top: Z is not zeroed)", "G4 P0.4",
                   "G0 Z5 (up off the plate)", "G90", "G0 X-20 Y10 (beside the X lip)", "G91",
                   "G0 Z-6 (down next to the plate)"}));

  ProbeOptions thick = examplePlate();
  // The depth beside the plate stays at 6 mm for a thicker one, so the tip goes to 20 - 6 = 14.
  thick.plateThickness = 20;  // below = 6
  lines = probeRoutine(thick, 6.35, exampleJob(), false);
  EXPECT_EQ(lines[11], "G0 Z14 (down next to the plate)");
}

TEST(ProbeRoutine, CentreMarkAndBed) {
  ProbeOptions mark = examplePlate();
  mark.centreMode = cmMark;
  Lines lines = probeRoutine(mark, 6, exampleJob(), false);
  EXPECT_EQ(lines[0],
            "(Probe XYZ: the job's origin is the centre of the stock: X and Y on its "
            "centre mark, by eye, Z with the touch plate flat on the stock, tool "
            "diameter 6.000 mm)");
  EXPECT_EQ(lines[4], "G10 P0 L20 X0 Y0 (the centre mark)");
  // The start text's own parentheses would nest inside the comment.
  EXPECT_EQ(lines[1],
            "(Start with the tool with its tip just above the centre mark of the stock "
            "[where lines drawn corner to corner cross])");
  EXPECT_EQ(lines[7], "G38.2 Z-25 F100 (probe Z)");
  EXPECT_EQ(lines[10], "G10 P0 L20 Z9 (the plate's top)");
  EXPECT_EQ(lines[11], "G0 Z14 (retract)");

  ProbeOptions zMark = mark;
  // The centre mark concerns X and Y only. With neither probed, the text falls back to the plate
  // on the corner.
  zMark.probeX = zMark.probeY = false;
  EXPECT_EQ(probeRoutine(zMark, 6, exampleJob(), false)[0],
            "(Probe Z: touch plate on the front left corner of the stock, tool diameter 6.000 mm)");

  ProbeOptions bed = examplePlate();
  bed.probeX = bed.probeY = false;
  bed.zOnBed = true;
  OutputJob onBed = exampleJob();
  onBed.zZeroTop = false;
  lines = probeRoutine(bed, 6, onBed, false);
  EXPECT_EQ(lines[0],
            "(Probe Z: touch plate flat on the bed beside the stock, tool diameter 6.000 "
            "mm)");
  EXPECT_EQ(lines[1],
            "(Start with the tool a few mm above the plate, laid flat on the bed beside "
            "the stock)");
  EXPECT_EQ(lines[7], "G10 P0 L20 Z9 (the plate's top, on the bed)");
  // Z is zero on the bed here, so clearing the stock takes 18 + 5 = 23 instead of the plate's 9 +
  // 5.
  EXPECT_EQ(lines[8], "G0 Z23 (retract over the stock's top)");

  ProbeOptions both = examplePlate();
  both.zOnBed = true;  // only reachable without adjustProbeOptions
  lines = probeRoutine(both, 6, onBed, false);
  EXPECT_NE(lines[0].find(", then flat on the bed for Z, tool"), std::string::npos);
  // The plate first sits on the stock while Z zero is the bed, so its top is at 18 + 9 = 27. The
  // closing touch on the bed then sets the final Z9.
  EXPECT_EQ(lines[8], "G10 P0 L20 Z27 (the plate's top)");
  EXPECT_EQ(lines[lines.size() - 4], "G10 P0 L20 Z9 (the plate's top, on the bed)");
  // adjustProbeOptions drops Z only when X or Y is probed along with a Z on the bed; either kind
  // alone keeps it.
  EXPECT_FALSE(adjustProbeOptions(both).probeZ);
  EXPECT_TRUE(adjustProbeOptions(bed).probeZ);
  EXPECT_TRUE(adjustProbeOptions(examplePlate()).probeZ);
}

TEST(ProbeRoutine, LabelsAndNonNumbers) {
  EXPECT_EQ(cornerLabel(0), "Front left");
  EXPECT_EQ(cornerLabel(3), "Back right");
  EXPECT_EQ(cornerLabel(4), "");
  ProbeOptions y;
  y.probeY = true;
  y.corner = 2;
  EXPECT_EQ(probeStartText(y),
            "20 mm behind the plate's back edge, half way along it, its tip a "
            "few mm below the plate's top");
  ProbeOptions nan = examplePlate();
  nan.plateLipX = std::nan("");
  // A length that is not a number must stop the routine, since it would end up in a move.
  EXPECT_EQ(valueErrorOf([&] { probeRoutine(nan, 6, exampleJob(), false); }),
            "touch-plate probe: a length or feed is not a number (check the plate's lips and "
            "thickness, the probe feed and distance, the tool and the stock size)");
  ProbeOptions slow = examplePlate();
  slow.probeFeed = std::nan("");
  slow.probeDistance = -4;
  // Feed and distance are raised to at least 1 instead: NaN becomes F1 and -4 becomes a travel of
  // 1.
  EXPECT_EQ(probeRoutine(slow, 6, exampleJob(), false)[6], "G38.2 Z-1 F1 (probe Z)");
}

// The search resumes one character after each hit, so overlapping matches count too.
std::size_t countOf(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// In a program file each zero is taken after a slow second touch: fast to the plate, back off,
// touch again at the slow feed, then G10 L20; the travel mode is left as the routine had it.
TEST(ProbeRoutine, InAFileEveryZeroFollowsASlowTouch) {
  ProbeOptions inFile = examplePlate();
  inFile.slowTouch = true;
  Lines lines = probeRoutine(inFile, 6.35, exampleJob(), false);
  // Each further touch may travel twice its back-off, 4 after 2 and 1 after 0.5, so it reaches the
  // plate again with some to spare.
  const Lines zTouch = {"G38.2 Z-25 F100 (probe Z)",
                        "G91",
                        "G0 Z2 (back off for a slow touch)",
                        "G38.2 Z-4 F25 (touch again slowly)",
                        "G0 Z0.5 (back off for the last touch)",
                        "G38.2 Z-1 F10 (touch last, slowest)",
                        "G90",
                        "G4 P0.4",
                        "G10 P0 L20 Z9 (the plate's top)"};
  EXPECT_EQ(Lines(lines.begin() + 6, lines.begin() + 15), zTouch);
  // A slow feed of 10 or less is the last touch itself.
  ProbeOptions slowTouch = inFile;
  slowTouch.slowProbeFeed = 10, slowTouch.probeBackOff = 1.5;
  lines = probeRoutine(slowTouch, 6.35, exampleJob(), true);
  // In inches: 1.5 / 25.4 = 0.059 up, 3 / 25.4 = 0.118 down, feed 10 / 25.4 = 0.394. G90 follows
  // at once because there is no third touch.
  EXPECT_EQ(lines[8], "G0 Z0.059 (back off for a slow touch)");
  EXPECT_EQ(lines[9], "G38.2 Z-0.118 F0.394 (touch again slowly)");
  EXPECT_EQ(lines[10], "G90");
  for (int axes = 1; axes < 8; ++axes) {
    for (int variant = 0; variant < 3; ++variant) {
      ProbeOptions o = inFile;
      // The bits of axes pick X, Y and Z, so 1 to 7 covers every choice but none.
      o.probeX = axes & 1, o.probeY = axes & 2, o.probeZ = axes & 4;
      o.centreMode = variant == 1 ? cmMark : cmNone;
      o.zOnBed = variant == 2;
      OutputJob job = exampleJob();
      job.zZeroTop = variant != 2;
      lines = probeRoutine(o, 6.35, job, false);
      std::string last;  // the last probing move before each zero
      for (const std::string& line : lines) {
        if (line.starts_with("G38.2")) last = line;
        // Skips zeros that rest on no touch: the rough one at the start, the centre mark and the
        // shift to the job's origin.
        if (line.starts_with("G10 P0 L20") && line.find("Z0") == std::string::npos &&
            line.find("X0 ") == std::string::npos && line.find("origin") == std::string::npos &&
            !last.empty()) {
          EXPECT_NE(last.find("F10 (touch last, slowest)"), std::string::npos)
              << axes << " " << variant << " " << line;
          // Forgetting the touch makes the next zero need a new one before it is compared.
          last.clear();
        }
      }
    }
  }
}

// Oracle: LinuxCNC's rs274 accepts the routine in every mode (one program of them all), probes
// at every G38.2, zeroes at every G10 L20 and stops at every M0.
TEST(ProbeRoutine, Rs274AcceptsEveryMode) {
  std::string program;
  for (int axes = 1; axes < 8; ++axes) {
    for (std::uint8_t corner = 0; corner < 4; ++corner) {
      for (int variant = 0; variant < 4; ++variant) {
        ProbeOptions o = examplePlate();
        // Variant 1 is the centre mark, 2 the bed and 3 an origin at the middle of the stock, 300
        // by 200. The options skip adjustProbeOptions, so bed probing is also run together with X
        // and Y.
        o.probeX = axes & 1, o.probeY = axes & 2, o.probeZ = axes & 4;
        o.corner = corner;
        o.centreMode = variant == 1 ? cmMark : cmNone;
        o.zOnBed = variant == 2;
        OutputJob job = exampleJob();
        job.zZeroTop = variant != 2;
        job.originX = variant == 3 ? 300 : 0, job.originY = variant == 3 ? 200 : 0;
        o.slowTouch = (axes + variant) % 2 == 0;
        // Corner 1 is written in inches, so units alternate within the program and each routine
        // has to set its own.
        for (const std::string& line : probeRoutine(o, 6.35, job, corner == 1))
          program += line + "\n";
      }
    }
  }
  program += "M2\n";
  test::Rs274Result run = test::runRs274(program);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(countOf(run.output, "STRAIGHT_PROBE("), countOf(program, "G38.2"));
  EXPECT_EQ(countOf(run.output, "PROGRAM_STOP("), countOf(program, "M0"));
  // Only a lower bound, as rs274 may report offsets for other reasons than these lines.
  EXPECT_GE(countOf(run.output, "SET_G5X_OFFSET("), countOf(program, "G10 P0 L20"));
  // rs274 adds comments of its own ("interpreter: distance mode changed ...").
  std::size_t ours = 0;
  for (const test::CanonComment& c : run.comments) ours += !c.text.starts_with("interpreter:");
  // One opening parenthesis per comment: a nested one would make the text's count exceed the
  // comments rs274 reports.
  EXPECT_EQ(ours, countOf(program, "("));
}

}  // namespace
}  // namespace torlen
