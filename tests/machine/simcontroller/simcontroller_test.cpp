#include "machine/simcontroller/simcontroller.h"

#include <gtest/gtest.h>

#include "machine/grblprotocol/grblprotocol.h"
#include "sim_rig.h"

namespace torlen {
namespace {

using test::kSecond;
using test::SimRig;

constexpr const char* kGreeting = "\r\nGrbl 1.1h ['$' for help]\r\n";

TEST(SimController, FreshControllerAnswersStatusWithoutGreeting) {
  SimRig cnc(false, true);
  EXPECT_EQ(cnc.send("?"),
            "<Idle|MPos:-600.000,-500.000,-15.000|FS:0,0|WCO:-600.000,-500.000,-40.000"
            "|Ov:100,100,100|Bf:15,128>\r\n");
  EXPECT_EQ(cnc.at(5 * kSecond), "");
  SimRig laser(true, true);
  EXPECT_EQ(laser.send("?"),
            "<Idle|MPos:-300.000,-250.000,-5.000|FS:0,0|WCO:-300.000,-250.000,-30.000"
            "|Ov:100,100,100|Bf:15,128>\r\n");
}

// A query read right behind a line: the report counts the line's bytes as still in the buffer.
TEST(SimController, AReportCountsTheBytesReceivedBeforeIt) {
  SimRig sim;
  const std::string answer = sim.send("$J=G91 X1 F100\n?");
  EXPECT_NE(answer.find("<Idle|"), std::string::npos) << answer;
  EXPECT_NE(answer.find("|Bf:15,113>"), std::string::npos) << answer;  // 128 less the 15 bytes
  EXPECT_NE(answer.find("ok"), answer.npos);
  EXPECT_NE(sim.send("?").find("|Bf:15,128>"), std::string::npos);  // taken since
}

TEST(SimController, GreetingFollowsFirstLineByteAndEverySoftReset) {
  SimRig sim(false, true);
  EXPECT_EQ(sim.send("\r\n"), "ok\r\n");
  EXPECT_EQ(sim.at(79999), "");
  EXPECT_EQ(sim.at(80000), kGreeting);
  EXPECT_EQ(std::string(kGreeting).size(), 28u);
  EXPECT_EQ(sim.send("\n"), "ok\r\n");  // once only
  EXPECT_EQ(sim.at(kSecond), "");

  // A probe miss raises the alarm; a soft reset clears it, keeps the offsets
  // table and makes G54 active.
  sim.send("G10 L2 P2 X1 Y2 Z3\nG55\nG91\nG38.2 Z-1 F100\n");
  sim.at(2 * kSecond);
  sim.at(2 * kSecond);
  ASSERT_EQ(sim.c.stateText, "Alarm");
  ASSERT_EQ(sim.c.offsetIndex, 1);
  receiveSimBytes(sim.c, "\x18");
  EXPECT_EQ(sim.c.stateText, "Idle");
  EXPECT_EQ(sim.c.offsetIndex, 0);
  EXPECT_EQ(sim.c.offsetTable[1], (SimPoint{1, 2, 3}));
  EXPECT_EQ(sim.at(2 * kSecond + 59999), "");
  EXPECT_EQ(sim.at(2 * kSecond + 60000), kGreeting);
}

TEST(SimController, ASoftResetStopsTheSpindleAndKeepsThePosition) {
  SimRig sim;
  sim.send("M3 S12000\nG1 X10 F600\n");
  sim.at(kSecond / 2);
  ASSERT_NE(sim.status().find("|A:S"), std::string::npos);
  sim.send("!");
  sim.at(kSecond);
  const SimPoint held = sim.machinePos();
  receiveSimBytes(sim.c, "\x18");
  const MachineStatus after = parseStatusReport(sim.status(), false);
  EXPECT_EQ(after.state, msIdle);
  EXPECT_EQ(after.spindle, 0);
  EXPECT_EQ(after.accessories, "");
  EXPECT_EQ(sim.machinePos(), held);
}

// "$C" from Idle reports Check: G-code is answered and its modes kept, nothing moves, dwells or
// holds; jogs and homing are refused. "$C" again leaves it through a reset and its greeting.
TEST(SimController, CheckModeReadsGcodeWithoutMovingAndLeavesThroughAReset) {
  SimRig sim;
  const SimPoint start = sim.machinePos();
  EXPECT_EQ(sim.send("$C\n"), "[MSG:Enabled]\r\nok\r\n");
  EXPECT_EQ(parseStatusReport(sim.status(), false).state, msCheck);
  EXPECT_EQ(sim.send("G91 G1 X10 F600\nG4 P2\nM0\nM3 S1000\n"), "ok\r\nok\r\nok\r\nok\r\n");
  sim.at(3 * kSecond);
  EXPECT_EQ(sim.machinePos(), start);
  EXPECT_TRUE(sim.c.relative);
  EXPECT_EQ(parseStatusReport(sim.status(), false).state, msCheck);
  EXPECT_EQ(sim.send("$J=G91 X1 F100\n$H\n"), "error:8\r\nerror:8\r\n");
  EXPECT_EQ(sim.send("$C\n"), "[MSG:Disabled]\r\nok\r\n");
  EXPECT_EQ(parseStatusReport(sim.status(), false).state, msIdle);
  EXPECT_EQ(sim.at(4 * kSecond), kGreeting);
  EXPECT_FALSE(sim.c.relative);
}

TEST(SimController, SplitLineRunsOnlyAtItsLineFeedAndCountsInTheBuffer) {
  SimRig sim;
  EXPECT_EQ(sim.send("G0 X"), "");
  EXPECT_EQ(parseStatusReport(sim.status(), false).rxFree, 124);
  EXPECT_EQ(sim.send("1"), "");
  EXPECT_EQ(sim.send("0\n"), "ok\r\n");
  EXPECT_EQ(sim.c.plannerEnd, (SimPoint{10, 0, 25}));
  // Lines beyond the receive buffer are held; the free count reads 0.
  sim.send("G4 P10\n");
  sim.send(std::string(200, ' ') + "\n");
  EXPECT_EQ(parseStatusReport(sim.status(), false).rxFree, 0);
}

TEST(SimController, FifteenQueuedBlocksHoldBackTheNextMotionLine) {
  SimRig sim;
  std::string lines;
  for (int i = 1; i <= 17; ++i) lines += "G1 X" + std::to_string(i) + " F60\n";
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "ok\r\n";
  EXPECT_EQ(sim.send(lines), fifteen);
  EXPECT_EQ(sim.c.queue.size(), 14u);  // the first block started
  EXPECT_EQ(sim.service(), "ok\r\n");
  EXPECT_EQ(sim.service(), "");
  // A jog waits the same way.
  sim.send("$J=G91 X1 F100\n");
  EXPECT_EQ(sim.c.pendingLines.size(), 2u);
}

TEST(SimController, FeedHoldFreezesTheMoveAndResumeContinuesIt) {
  SimRig sim;
  sim.send("G1 X10 F600\n");  // 10 mm/s
  sim.at(kSecond / 2);
  const double x = sim.c.workPos[0];
  EXPECT_GT(x, 3);
  receiveSimBytes(sim.c, "!");
  MachineStatus held = parseStatusReport(sim.status(), false);
  EXPECT_EQ(held.state, msHold);
  EXPECT_EQ(held.subState, 1);
  EXPECT_EQ(held.feed, 0);
  sim.at(3 * kSecond);
  EXPECT_EQ(sim.c.workPos[0], x);
  EXPECT_EQ(sim.c.stateText, "Hold:1");
  receiveSimBytes(sim.c, "~");
  EXPECT_EQ(sim.c.stateText, "Run");
  sim.at(3 * kSecond + 1000);
  EXPECT_GT(sim.c.workPos[0], x);
  EXPECT_LT(sim.c.workPos[0], x + 0.02);
  // The move ends 2.5 s later than it would have.
  const SimTime end = sim.c.segStartTime + sim.c.segDurationUs;
  sim.at(end - 1);
  EXPECT_EQ(sim.c.stateText, "Run");
  sim.at(end);
  EXPECT_EQ(sim.c.stateText, "Idle");
  EXPECT_EQ(sim.c.workPos[0], 10);

  // "!" while idle holds without motion, and "Hold:0" stays until "~".
  receiveSimBytes(sim.c, "!");
  EXPECT_EQ(sim.c.stateText, "Hold:0");
  receiveSimBytes(sim.c, "~");
  EXPECT_EQ(sim.c.stateText, "Idle");
}

TEST(SimController, SafetyDoorAndHeldDwell) {
  SimRig sim;
  sim.send("G4 P1\nG0 X1\n");
  EXPECT_TRUE(sim.c.dwelling);
  sim.at(kSecond / 2);
  receiveSimBytes(sim.c, "!");
  sim.at(kSecond / 2 + 2 * kSecond);
  receiveSimBytes(sim.c, "~");
  EXPECT_EQ(sim.at(3 * kSecond - 1), "");
  // The dwell's reply, then the line that waited for it, in one step.
  EXPECT_EQ(sim.at(3 * kSecond), "ok\r\nok\r\n");

  receiveSimBytes(sim.c, "\x84");
  EXPECT_EQ(sim.c.stateText, "Door:1");
  sim.c.stateText = "Alarm";
  receiveSimBytes(sim.c, "\x84");
  EXPECT_EQ(sim.c.stateText, "Alarm");
}

TEST(SimController, JogCancelStopsJogsButNotWaitingLines) {
  SimRig sim;
  sim.send("$J=G91 X100 F600\n$J=G91 Y5 F600\n");
  sim.at(kSecond);
  ASSERT_EQ(sim.c.stateText, "Jog");
  const SimPoint stoppedAt = sim.c.workPos;
  // A jog line still on its way, then the cancel.
  receiveSimBytes(sim.c, "$J=G91 Z-1 F600\n\x85");
  EXPECT_EQ(sim.c.stateText, "Idle");
  EXPECT_FALSE(sim.c.moving);
  EXPECT_TRUE(sim.c.queue.empty());
  EXPECT_EQ(sim.c.plannerEnd, stoppedAt);
  EXPECT_EQ(sim.c.speed, 0);
  EXPECT_EQ(sim.service(), "ok\r\n");
  sim.at(3 * kSecond);
  EXPECT_EQ(sim.c.workPos, (SimPoint{stoppedAt[0], stoppedAt[1], stoppedAt[2] - 1}));
}

TEST(SimController, SpindleLinesWaitForTheQueueOnTheCncOnly) {
  SimRig cnc;
  cnc.send("G1 X10 F600\nS500\nG1 X20\n");
  EXPECT_EQ(cnc.c.spindleSpeed, 0);
  EXPECT_EQ(cnc.c.pendingLines.size(), 2u);
  SimRig laser(true);
  EXPECT_EQ(laser.send("G1 X10 F600\nS500\nG1 X20\n"), "ok\r\nok\r\nok\r\n");
  EXPECT_EQ(laser.c.spindleSpeed, 500);
}

TEST(SimController, TakeOutputLimitsAndOverrideBytes) {
  SimRig sim;
  receiveSimBytes(sim.c, "??");
  const std::size_t all = sim.c.output.size();
  EXPECT_EQ(takeSimOutput(sim.c, 0), "");
  EXPECT_EQ(takeSimOutput(sim.c, 5), "<Idle");
  EXPECT_EQ(takeSimOutput(sim.c, -1).size(), all - 5);
  EXPECT_EQ(sim.c.output, "");

  // Overrides stay within 10..200; 0x98 and other high bytes do nothing.
  for (int i = 0; i < 30; ++i) receiveSimBytes(sim.c, "\x91\x9a");
  EXPECT_EQ(sim.c.overrideFeed, 200);
  EXPECT_EQ(sim.c.overrideSpindle, 200);
  for (int i = 0; i < 30; ++i) receiveSimBytes(sim.c, "\x92\x94");
  EXPECT_EQ(sim.c.overrideFeed, 10);
  receiveSimBytes(sim.c, "\x90\x97\x98\xff\x9d");
  EXPECT_EQ(sim.c.overrideFeed, 100);
  EXPECT_EQ(sim.c.overrideRapid, 25);
  EXPECT_EQ(sim.c.overrideSpindle, 199);
  EXPECT_EQ(sim.c.input, "");
}

}  // namespace
}  // namespace torlen
