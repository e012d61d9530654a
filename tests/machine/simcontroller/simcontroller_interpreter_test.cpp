/*
 * Drives the simulated controller with lines of text and checks both its replies and the state it
 * keeps. Each test builds its own rig, sends one or more lines in a single call, and moves the
 * clock by hand whenever a move, dwell or homing run has to end. A send services the controller
 * once at the present time, so a line that must wait for motion gives no reply until a later step.
 * Expected positions switch between work and machine coordinates, where machine equals work plus
 * offset.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "machine/grblprotocol/grblprotocol.h"
#include "sim_rig.h"

namespace torlen {
namespace {

using test::kSecond;
using test::SimRig;

std::string okLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out + "ok\r\n";
}

// Covers how "$" settings are stored, listed and read back as numbers.
TEST(SimInterpreter, SettingsListingAndWrites) {
  SimRig sim;
  const std::vector<std::string> defaults = {
      "$0=10",         "$1=25",         "$10=1",         "$11=0.010",    "$12=0.002",
      "$13=0",         "$22=1",         "$23=3",         "$27=1.000",    "$32=0",
      "$110=5000.000", "$111=5000.000", "$112=1000.000", "$120=500.000", "$121=500.000",
      "$122=200.000",  "$130=800.000",  "$131=760.000",  "$132=100.000"};
  EXPECT_EQ(sim.send("$$\n"), okLines(defaults));
  EXPECT_EQ(sim.send("$110=2000\n$200=5\n$N0=G54\n"), "ok\r\nok\r\nok\r\n");
  std::vector<std::string> changed = defaults;
  // Index 10 is the "$110" entry. A changed setting keeps its place in the listing and the text as
  // typed, "2000" and not "2000.000"; new keys go to the end.
  changed[10] = "$110=2000";
  changed.push_back("$200=5");
  changed.push_back("$N0=G54");
  EXPECT_EQ(sim.send("$$\n"), okLines(changed));
  EXPECT_EQ(simSetting(sim.c, "$110", 1), 2000);
  // Values are stored untested; what does not read as a finite number gives
  // the default to the simulator's own reads.
  sim.send("$12=inf\n$11=nan\n$120=1e999\n");
  // The third argument is the fallback. 1e999 is too large for a double, so it falls back like inf
  // and nan, and so does a key that was not set.
  EXPECT_EQ(simSetting(sim.c, "$12", 7), 7);
  EXPECT_EQ(simSetting(sim.c, "$11", 7), 7);
  EXPECT_EQ(simSetting(sim.c, "$120", 7), 7);
  EXPECT_EQ(simSetting(sim.c, "$999", 7), 7);
  EXPECT_NE(SimRig(true).send("$$\n").find("\r\n$120=1500.000\r\n"), std::string::npos);
}

TEST(SimInterpreter, InfoParserStateUnlockAndUnknownCommands) {
  SimRig sim;
  EXPECT_EQ(sim.send("$I\n"), "[VER:1.1h.20190825:]\r\n[OPT:V,15,128]\r\nok\r\n");
  EXPECT_EQ(sim.send("$G\n"), "[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F1000 S0]\r\nok\r\n");
  // substr(8) drops the two four-byte "ok\r\n" replies of the first two lines. Halves round up
  // here: F250.5 is reported as 251 and S1200.5 as 1201.
  EXPECT_EQ(sim.send("G1 G91 F250.5 S1200.5 M4\nG55\n$G\n").substr(8),
            "[GC:G1 G55 G17 G21 G91 G94 M4 M9 T0 F251 S1201]\r\nok\r\n");
  // Only G0 to G3 are motion modes; a huge negative G number is none.
  EXPECT_EQ(sim.send("G2\nG-" + std::string(300, '9') + "\nG-1\n$G\n").substr(12, 7), "[GC:G2 ");
  EXPECT_EQ(sim.send("$X\n"), "[MSG:Caution: Unlocked]\r\nok\r\n");
  // "$C" has a test of its own (check mode).
  EXPECT_EQ(sim.send("$SLP\n$Q\nG17 G21 T5 M8\n"), "ok\r\nok\r\nok\r\n");
  EXPECT_EQ(sim.c.stateText, "Idle");
}

TEST(SimInterpreter, WorkOffsetsWithG10AndTheTable) {
  SimRig sim;
  sim.send("G0 X10\n");
  sim.at(10 * kSecond);
  EXPECT_EQ(sim.send("G10 L20 P1 X0 Y0\n"), "ok\r\n");
  // L20 picks the offset that makes the present position read as the given value: machine X -590
  // read as 0 gives offset -590. Z was not named, so it still reads -15 + 40 = 25.
  EXPECT_EQ(sim.c.workPos, (SimPoint{0, 0, 25}));
  EXPECT_EQ(sim.send("$#\n"),
            "[G54:-590.000,-500.000,-40.000]\r\n[G55:-600.000,-500.000,-40.000]\r\n"
            "[G56:-600.000,-500.000,-40.000]\r\n[G57:-600.000,-500.000,-40.000]\r\n"
            "[G58:-600.000,-500.000,-40.000]\r\n[G59:-600.000,-500.000,-40.000]\r\n"
            "[G28:0.000,0.000,0.000]\r\n[G92:0.000,0.000,0.000]\r\n[TLO:0.000]\r\n"
            "[PRB:0.000,0.000,0.000:0]\r\nok\r\n");
  // Another slot changes only the table until it is selected.
  sim.send("G10 L20 P2 X0\n");
  EXPECT_EQ(sim.c.workPos, (SimPoint{0, 0, 25}));
  EXPECT_EQ(sim.c.offsetTable[1], (SimPoint{-590, -500, -40}));
  // L2 writes the offset itself, and P0 means the active system, here G54. With Z offset -30 the
  // unmoved machine Z of -15 reads as 15.
  sim.send("G10 L2 P3 X1 Y2 Z3\nG10 L2 P0 Z-30\n");
  EXPECT_EQ(sim.c.offsetTable[2], (SimPoint{1, 2, 3}));
  EXPECT_EQ(sim.c.workOffset, (SimPoint{-590, -500, -30}));
  EXPECT_EQ(sim.c.workPos, (SimPoint{0, 0, 15}));
  // Slots outside the table give error 29, while L1 is acknowledged but changes nothing, as the
  // next check shows.
  EXPECT_EQ(sim.send("G10 L2 P7 X0\nG10 L2 P-1 X0\nG10 L1 P1 X5\n"),
            "error:29\r\nerror:29\r\nok\r\n");
  EXPECT_EQ(sim.c.offsetTable[0], (SimPoint{-590, -500, -30}));
  // G56 waits for the planner, then moves in the new system.
  sim.send("G0 X20\nG56 G0 X0\n");
  EXPECT_EQ(sim.c.pendingLines.size(), 1u);
  // The clock advances in steps so that the line held behind X20 gets time of its own to start and
  // finish.
  for (int t = 20; t <= 60; t += 20) sim.at(t * kSecond);
  EXPECT_EQ(sim.c.offsetIndex, 2);
  // Only X moves, to offset 1 plus work 0. Y and Z keep their machine positions although the new
  // offsets make them read differently.
  EXPECT_EQ(sim.machinePos(), (SimPoint{1, -500 + 0, -30 + 15}));
}

TEST(SimInterpreter, G53MovesInMachineCoordinatesAndParksSafely) {
  struct Case {
    const char* program;
    SimPoint machineEnd;
  };
  // G53 targets ignore both G91 and the active offset, and apply to their own line only: in the
  // third case X goes to -5 and the relative X1 after it ends at -4.
  const Case cases[] = {
      {"G53 G0 Z0\nG53 G0 X0 Y0\n", {0, 0, 0}},
      {"G91\nG53 G0 X-5 Y-6 Z-7\n", {-5, -6, -7}},
      {"G91\nG53 G0 X-5\nG0 X1\n", {-4, -500, -15}},
      {"G55\nG10 L2 P2 X-100 Y-100 Z-50\nG53 G1 X-10 F6000\n", {-10, -500, -15}},
      {"$J=G53 X-1 Y-2 F6000\n", {-1, -2, -15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    SimRig sim;
    sim.send(c.program);
    for (int t = 1; t <= 4; ++t) sim.at(t * 60 * kSecond);
    EXPECT_EQ(sim.c.stateText, "Idle");
    const SimPoint end = sim.machinePos();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(end[i], c.machineEnd[i], 1e-9);
  }
  // The park macro lifts before it crosses: Z reaches the top first.
  SimRig sim;
  sim.send("G53 G0 Z0\nG53 G0 X0 Y0\n");
  // Segments and queued targets are in work coordinates, so machine Z 0 is 0 + 40 = 40, and
  // machine X0 Y0 is 600, 500.
  EXPECT_EQ(sim.c.segEnd, (SimPoint{0, 0, 40}));
  EXPECT_EQ(sim.c.queue.front().target, (SimPoint{600, 500, 40}));
}

// An M6 refuses its whole line, including the G0 X1 beside it, so nothing may be queued or moving
// afterwards.
TEST(SimInterpreter, ToolChangesAreRefused) {
  SimRig sim;
  EXPECT_EQ(sim.send("M6 T2\nT2M06\nM60\nG0 X1 M6\n"),
            "error:20\r\nerror:20\r\nerror:20\r\nerror:20\r\n");
  EXPECT_TRUE(sim.c.queue.empty());
  EXPECT_FALSE(sim.c.moving);
}

TEST(SimInterpreter, GrblHalLatchesAnErrorUntilClearedAndGrblDoesNot) {
  for (bool hal : {false, true}) {
    SimRig rig;
    if (hal) speakGrblHal(rig.c);
    // Cleared by an empty line, a $ command or a soft reset.
    for (std::string_view clear : {"\n", "$G\n", "\x18"}) {
      for (auto [failing, answer] :
           {std::pair{"M6 T2\n", "error:20\r\n"}, std::pair{"G10 L2 P9 X1\n", "error:29\r\n"}}) {
        SCOPED_TRACE(std::string(failing) + std::string(clear) + (hal ? " grblHAL" : " Grbl"));
        EXPECT_EQ(rig.send(failing), answer);
        // G21 is valid by itself. In grblHAL mode it still gets the earlier error again, which
        // shows the latch.
        EXPECT_EQ(rig.send("G21\n"), hal ? answer : "ok\r\n");
        const std::string cleared = rig.send(clear);
        // Only the empty line has its reply checked, since the other two ways of clearing answer
        // differently.
        if (clear == "\n") {
          EXPECT_EQ(cleared, "ok\r\n");
        }
        EXPECT_EQ(rig.send("G21\n"), "ok\r\n");
      }
    }
    EXPECT_NE(rig.status().find(hal ? "Bf:15,1023" : "Bf:15,128"), std::string::npos)
        << rig.status();
  }
  SimRig rig(false, true);
  speakGrblHal(rig.c);
  rig.send("$I\n");
  EXPECT_EQ(rig.at(kSecond), "\r\nGrblHAL 1.1f ['$' or '$HELP' for help]\r\n");
  EXPECT_EQ(rig.send("$I\n"),
            "[VER:1.1f.20230101:]\r\n[OPT:VNMHL,35,1024,3,0]\r\n[FIRMWARE:grblHAL]\r\nok\r\n");
}

TEST(SimInterpreter, DwellsPausesAndMovesWithDwellWords) {
  SimRig sim;
  // The dwell's "ok" comes when it ends, and the move behind it waits too, so both replies arrive
  // at exactly 1.5 s.
  EXPECT_EQ(sim.send("G4 P1.5\nG0 X1\n"), "");
  EXPECT_EQ(sim.at(1499999), "");
  EXPECT_EQ(sim.at(1500000), "ok\r\nok\r\n");
  sim.at(5 * kSecond);
  // Without a P word, G4 is answered at once and starts no dwell.
  EXPECT_EQ(sim.send("G4 X1\n"), "ok\r\n");
  EXPECT_FALSE(sim.c.dwelling);

  // M0 waits for the queued motion, then holds; "~" gives Idle.
  SimRig pause;
  pause.send("G1 X10 F600\nM0\n");
  EXPECT_EQ(pause.c.stateText, "Run");
  pause.at(5 * kSecond);
  pause.at(5 * kSecond + 1);
  EXPECT_EQ(pause.c.stateText, "Hold:0");
  receiveSimBytes(pause.c, "~");
  EXPECT_EQ(pause.c.stateText, "Idle");

  // G92 X0 is a move to work X 0, not an offset.
  SimRig g92;
  g92.send("G0 X5\nG92 X0\n");
  EXPECT_EQ(g92.c.plannerEnd[0], 0);
  EXPECT_EQ(g92.c.workOffset, (SimPoint{-600, -500, -40}));
}

TEST(SimInterpreter, ADwellBeyondTheClockLastsUntilSoftReset) {
  SimRig sim;
  // Twenty nines of seconds is about 10^26 microseconds, more than a 64-bit count can hold.
  sim.send("G4 P" + std::string(20, '9') + "\nG0 X1\n");
  EXPECT_TRUE(sim.c.dwelling);
  receiveSimBytes(sim.c, "!");
  sim.at(1000 * kSecond);  // a held dwell moves later without overflow
  receiveSimBytes(sim.c, "~");
  EXPECT_EQ(sim.at(1000000 * kSecond), "");
  EXPECT_TRUE(sim.c.dwelling);
  receiveSimBytes(sim.c, "\x18");
  EXPECT_FALSE(sim.c.dwelling);
  EXPECT_EQ(sim.send("G0 X1\n"), "ok\r\n");
}

TEST(SimInterpreter, NegativeJunctionDeviationDoesNotHangTheMachine) {
  SimRig sim;
  sim.send("$11=-1\nG1 X10 F6000\nG1 Y10\nG1 X0\n");
  // Corner speed is the square root of a product with $11, so a negative value would give NaN. The
  // corner must be planned as a full stop instead.
  EXPECT_EQ(sim.c.exitSpeed, 0);
  sim.at(60 * kSecond);
  EXPECT_EQ(sim.c.stateText, "Idle");
  EXPECT_EQ(sim.c.workPos, (SimPoint{0, 10, 25}));
}

TEST(SimInterpreter, HomingUsesTheDirectionMaskAndPullOff) {
  struct Case {
    bool laser;
    const char* settings;
    SimPoint machineEnd;
  };
  // A bit set in $23 homes that axis to its negative end, less the $27 pull-off. The default 3
  // covers X and Y: -(800 - 1) = -799 and -(760 - 1) = -759, with Z at -1. Mask 4 picks Z alone:
  // -(80 - 2.5) = -77.5.
  const Case cases[] = {
      {false, "", {-799, -759, -1}},
      {true, "", {-399, -399, -1}},
      {false, "$23=0\n", {-1, -1, -1}},
      {false, "$23=4\n$27=2.5\n$132=80\n", {-2.5, -2.5, -77.5}},
  };
  for (const Case& c : cases) {
    SimRig sim(c.laser);
    sim.send(c.settings);
    EXPECT_EQ(sim.send("G0 X5\n$H\n"), "ok\r\n");  // $H waits for the planner
    sim.at(30 * kSecond);
    EXPECT_EQ(sim.service(), "");  // no reply until the move ends
    EXPECT_EQ(sim.c.stateText, "Home");
    EXPECT_EQ(sim.at(90 * kSecond), "ok\r\n");
    EXPECT_EQ(sim.c.stateText, "Idle");
    EXPECT_EQ(sim.machinePos(), c.machineEnd);
    // Homing moves the machine but leaves the work offset at its starting value.
    EXPECT_EQ(sim.c.workOffset,
              c.laser ? (SimPoint{-300, -250, -30}) : (SimPoint{-600, -500, -40}));
  }
}

// As the firmware does, G-code lines are refused with error 9 during an alarm and a jog and never
// run later; "$" commands still work.
TEST(SimInterpreter, GcodeIsLockedOutInAlarmAndJog) {
  SimRig alarm;
  // The probe touches nothing within its 2 mm of travel, and that miss raises the alarm.
  alarm.send("G91\nG38.2 Z-2 F100\n");
  alarm.at(10 * kSecond);
  ASSERT_EQ(alarm.c.stateText, "Alarm");
  const SimPoint stopped = alarm.c.workPos;
  EXPECT_EQ(alarm.send("G90\nG0 X5 Z20\n"), "error:9\r\nerror:9\r\n");
  EXPECT_EQ(alarm.send("$X\n"), "[MSG:Caution: Unlocked]\r\nok\r\n");
  alarm.at(20 * kSecond);
  EXPECT_EQ(alarm.c.workPos, stopped);
  EXPECT_TRUE(alarm.c.relative);  // the G90 behind the probe was refused too

  SimRig jog;
  jog.send("$J=G91 X20 F600\n");
  jog.at(kSecond / 2);
  ASSERT_EQ(jog.c.stateText, "Jog");
  EXPECT_EQ(jog.send("G0 Y10\n"), "error:9\r\n");
  // A further jog is accepted while one runs. It counts from the planned end at X20 and not from
  // the present position, hence the final X of 21.
  EXPECT_EQ(jog.send("$J=G91 X1 F600\n"), "ok\r\n");
  jog.at(20 * kSecond);
  EXPECT_EQ(jog.c.workPos, (SimPoint{21, 0, 25}));
}

}  // namespace
}  // namespace torlen
