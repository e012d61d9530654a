// Oracle: the line forms of Grbl 1.1's and grblHAL's interface descriptions
// (status reports with every optional field, the 0.9 comma form, bracketed
// messages, settings and greetings), written out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "machine/grblprotocol/grblprotocol.h"

namespace torlen {
namespace {

// Integers too large for 64 bits are expected to stop at these limits rather than wrap around.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Runs one line of each kind through the parser and checks kind, code, text and raw together.
// Keywords are case-sensitive, so "OK", "alarm:4" and "[ECHO:G1X10]" are rkOther, and such lines
// keep their trimmed text. An error without a readable number gets code -1 and whatever followed
// the colon as its text. A startup line needs both the leading ">" and the closing ":ok". A
// bracketed message needs its closing bracket, but a status report cut off before ">" still counts
// as one.
TEST(ParseResponseLine, KindsCodesAndTexts) {
  struct Case {
    std::string line;
    ResponseKind kind;
    std::int64_t code;
    std::string text;
  };
  const Case cases[] = {
      {"ok", rkOk, 0, "ok"},
      {"  ok \r", rkOk, 0, "ok"},
      {"OK", rkOther, 0, "OK"},
      {"", rkOther, 0, ""},
      {" \t\r", rkOther, 0, ""},
      {"error:20", rkError, 20,
       "Unsupported command: unsupported or invalid G-code command found in block"},
      {"error: 9 ", rkError, 9,
       "G-code lock: G-code commands are locked out during alarm or jog state"},
      {"error:45", rkError, 45, "Limit switch engaged (grblHAL)"},
      {"error:59", rkError, 59, "Unknown error code 59"},
      {"error:", rkError, -1, ""},
      {"error:abc", rkError, -1, "abc"},
      {"error:99999999999999999999", rkError, kMax, "Unknown error code 9223372036854775807"},
      {"error:-99999999999999999999", rkError, kMin, "Unknown error code -9223372036854775808"},
      {"error:" + std::string(400, '7'), rkError, kMax, "Unknown error code 9223372036854775807"},
      {"ALARM:4", rkAlarm, 4,
       "Probe fail. The probe is not in the expected initial state before starting probe cycle, "
       "where G38.2 and G38.3 is not triggered and G38.4 and G38.5 is triggered."},
      {"ALARM:19", rkAlarm, 19, "Unknown alarm code 19"},
      {"alarm:4", rkOther, 0, "alarm:4"},
      {"Error:20", rkOther, 0, "Error:20"},
      {">G54G20:ok", rkStartupLine, 0, "G54G20"},
      {">:ok", rkStartupLine, 0, ""},
      {">G54G20", rkOther, 0, ">G54G20"},
      {"$$", rkOther, 0, "$$"},
      {"[MSG:Caution: Unlocked]", rkMessage, 0, "Caution: Unlocked"},
      {"[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]", rkParserState, 0,
       "G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0"},
      {"[VER:1.1h.20190825:]", rkVersion, 0, "1.1h.20190825:"},
      {"[HLP:$$ $# $G $I $N $x=val $Nx=line $J=line $SLP $C $X $H ~ ! ? ctrl-x]", rkHelp, 0,
       "$$ $# $G $I $N $x=val $Nx=line $J=line $SLP $C $X $H ~ ! ? ctrl-x"},
      {"[echo:G1X10]", rkEcho, 0, "G1X10"},
      {"[OPT:V,15,128]", rkInfo, 0, "V,15,128"},
      {"[ECHO:G1X10]", rkOther, 0, "[ECHO:G1X10]"},
      {"[ABC:1]", rkOther, 0, "[ABC:1]"},
      {"[XY:1]", rkOther, 0, "[XY:1]"},
      {"[]", rkOther, 0, "[]"},
      {"[MSG:unterminated", rkOther, 0, "[MSG:unterminated"},
      {"<Idle", rkStatus, 0, "<Idle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ControllerResponse r = parseResponseLine(c.line);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.text, c.text);
    // The raw field keeps the line as it was passed in, with outer blanks and the carriage return,
    // although the other fields come from the trimmed text.
    EXPECT_EQ(r.raw, c.line);
  }
}

TEST(ParseResponseLine, InfoAndOffsetTagsValuesAndProbes) {
  ControllerResponse tlo = parseResponseLine("[TLO:0.000]");
  EXPECT_EQ(tlo.kind, rkOffset);
  EXPECT_EQ(tlo.tag, "TLO");
  EXPECT_EQ(tlo.values, std::vector<double>{0});
  // Offsets keep the whole line as their text, unlike info messages, whose text is only the part
  // after the tag.
  for (const char* line : {"[G92:0.000,0.000,0.000]", "[G28:0.000,0.000,0.000]",
                           "[G59.1:1.5,-2.25,3]", "[G54:-600.000,-500.000,-40.000]"}) {
    SCOPED_TRACE(line);
    ControllerResponse r = parseResponseLine(line);
    EXPECT_EQ(r.kind, rkOffset);
    EXPECT_EQ(r.values.size(), 3u);
    EXPECT_EQ(r.text, line);
  }
  EXPECT_EQ(parseResponseLine("[G59.1:1.5,-2.25,3]").values, (std::vector<double>{1.5, -2.25, 3}));
  EXPECT_EQ(parseResponseLine("[G59.1:1.5,-2.25,3]").tag, "G59.1");

  // The tag ends at the first colon, so a later colon belongs to the text: "[OPT:a:b]" gives tag
  // "OPT" and text "a:b". Tags may contain blanks.
  for (const char* tag : {"OPT", "AXS", "BOARD", "DRIVER", "FIRMWARE", "FREE MEMORY", "HOME",
                          "KINEMATICS", "NEWOPT", "NVS STORAGE", "PLUGIN", "SIGNALS"}) {
    ControllerResponse r = parseResponseLine(std::string("[") + tag + ":a:b]");
    EXPECT_EQ(r.kind, rkInfo) << tag;
    EXPECT_EQ(r.tag, tag);
    EXPECT_EQ(r.text, "a:b");
  }

  struct Probe {
    const char* line;
    std::vector<double> values;
    bool ok;
  };
  // A probe counts as successful only when exactly "1" follows the coordinates. A missing flag or
  // extra text after it reads as failure, yet the coordinates are still delivered.
  const Probe probes[] = {
      {"[PRB:1.000,-2.500,3.125:1]", {1, -2.5, 3.125}, true},
      {"[PRB:1.000,-2.500,3.125:0]", {1, -2.5, 3.125}, false},
      {"[PRB:1.000,-2.500,3.125]", {1, -2.5, 3.125}, false},
      {"[PRB:0,0,0:1:extra]", {0, 0, 0}, false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.line);
    ControllerResponse r = parseResponseLine(p.line);
    EXPECT_EQ(r.kind, rkProbe);
    EXPECT_EQ(r.values, p.values);
    EXPECT_EQ(r.probeOk, p.ok);
    EXPECT_EQ(r.text, p.line);
  }
}

// The first equals sign splits the line, so "$1=a=b" has the value "a=b". A trailing comment in
// parentheses is cut together with the blank before it, but only when a value comes first: "$32=
// (a)" keeps " (a)". A number that cannot be read becomes 0, not the -1 used for error codes.
TEST(ParseResponseLine, SettingsWithAndWithoutOldComments) {
  struct Case {
    const char* line;
    std::int64_t number;
    const char* value;
  };
  const Case cases[] = {
      {"$110=5000.000", 110, "5000.000"},
      {"$0=10 (step pulse, usec)", 0, "10"},
      {"$13=0 (report inches, bool)", 13, "0"},
      {"$N0=G54 (a comment)", 0, "G54"},
      {"$x=1", 0, "1"},
      {"$32= (a)", 32, " (a)"},
      {"$1=a=b", 1, "a=b"},
      {"$99999999999999999999=1", kMax, "1"},
      {"$5=", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ControllerResponse r = parseResponseLine(c.line);
    EXPECT_EQ(r.kind, rkSetting);
    EXPECT_EQ(r.settingNumber, c.number);
    EXPECT_EQ(r.settingValue, c.value);
  }
}

TEST(ParseResponseLine, GrblHalSettingDescriptionsAndGroups) {
  ControllerResponse full =
      parseResponseLine("[SETTING:0|1|Step pulse time|microseconds|6|###0.0|2.0|]");
  EXPECT_EQ(full.kind, rkSettingInfo);
  SettingInfo expected{0, 1, "Step pulse time", "microseconds", 6, "###0.0", "2.0", "", ""};
  EXPECT_EQ(full.info, expected);

  // Fields missing at the end stay empty or zero, and three are enough for a usable entry.
  ControllerResponse three = parseResponseLine("[SETTING:37|2|Steppers deenergize]");
  EXPECT_EQ(three.info, (SettingInfo{37, 2, "Steppers deenergize", "", 0, "", "", "", ""}));

  // With only two fields there is no name, so the info stays at its defaults. The kind is still
  // rkSettingInfo, so a caller can't take the kind as proof that the entry was filled.
  ControllerResponse two = parseResponseLine("[SETTING:5|1]");
  EXPECT_EQ(two.kind, rkSettingInfo);
  EXPECT_EQ(two.info, SettingInfo{});

  // A group reuses the setting record: 5 goes into the number slot, 0 into the second slot and
  // "Spindle" into the name.
  ControllerResponse group = parseResponseLine("[SETTINGGROUP:5|0|Spindle]");
  EXPECT_EQ(group.kind, rkSettingGroup);
  EXPECT_EQ(group.info, (SettingInfo{5, 0, "Spindle", "", 0, "", "", "", ""}));
  EXPECT_EQ(group.text, "[SETTINGGROUP:5|0|Spindle]");
}

// The firmware name is matched without regard to case for grblHAL and needs a blank and more text
// after it, so "Grbl" alone and "Grbl1.1h" are no greetings. The next word is the version, unless
// it opens the bracketed help text, which leaves the version empty. A FluidNC greeting begins like
// Grbl's and is reported as fwGrbl with its own version number.
TEST(ParseGreeting, GrblGrblHalAndFluidNc) {
  struct Case {
    const char* line;
    bool found;
    FirmwareKind firmware;
    const char* version;
  };
  const Case cases[] = {
      {"Grbl 1.1h ['$' for help]", true, fwGrbl, "1.1h"},
      {"GrblHAL 1.1f ['$' or '$HELP' for help]", true, fwGrblHal, "1.1f"},
      {"grblhal 1.1f ['$' or '$HELP' for help]", true, fwGrblHal, "1.1f"},
      {"GRBLHAL 1.1f", true, fwGrblHal, "1.1f"},
      {"Grbl 3.7.8 [FluidNC v3.7.8 (wifi) '$' for help]", true, fwGrbl, "3.7.8"},
      {"  Grbl   0.9j  \r", true, fwGrbl, "0.9j"},
      {"Grbl ['$' for help]", true, fwGrbl, ""},
      {"Grbl", false, fwUnknown, ""},
      {"Grbl1.1h", false, fwUnknown, ""},
      {"ok", false, fwUnknown, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Greeting g = parseGreeting(c.line);
    EXPECT_EQ(g.found, c.found);
    EXPECT_EQ(g.firmware, c.firmware);
    EXPECT_EQ(g.version, c.version);
    ControllerResponse r = parseResponseLine(c.line);
    // A greeting takes this kind in the full parser too; lines that parseGreeting turns down must
    // still reach their usual kind.
    EXPECT_EQ(r.kind, c.found ? rkGreeting : (std::string(c.line) == "ok" ? rkOk : rkOther));
    if (c.found) {
      EXPECT_EQ(r.text, c.version);
    }
  }
  EXPECT_EQ(firmwareName(fwGrblHal), "grblHAL");
  // A value outside the named kinds gives an empty text.
  EXPECT_EQ(firmwareName(static_cast<FirmwareKind>(3)), "");
}

// State names ignore case, unlike the keywords of whole lines. The sub-state is -1 when it is
// absent or unreadable, which keeps "Hold" apart from "Hold:0", and a bad sub-state does not spoil
// the state itself.
TEST(ParseStateField, StatesAndSubStates) {
  struct Case {
    const char* field;
    MachineState state;
    std::int64_t subState;
  };
  const Case cases[] = {
      {"Idle", msIdle, -1},
      {"Run", msRun, -1},
      {"Hold:0", msHold, 0},
      {"Hold:1", msHold, 1},
      {"Door:0", msDoor, 0},
      {"Door:1", msDoor, 1},
      {"Door:2", msDoor, 2},
      {"Door:3", msDoor, 3},
      {"Jog", msJog, -1},
      {"Alarm", msAlarm, -1},
      {"Check", msCheck, -1},
      {"Home", msHome, -1},
      {"Sleep", msSleep, -1},
      {"Tool", msTool, -1},
      {"IDLE", msIdle, -1},
      {"Hold:x", msHold, -1},
      {"Dance", msUnknown, -1},
      {"", msUnknown, -1},
      {"Hold:99999999999999999999", msHold, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    StateField s = parseStateField(c.field);
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(s.subState, c.subState);
  }
  EXPECT_EQ(machineStateName(msTool), "Tool");
  EXPECT_EQ(machineStateName(msDisconnected), "Disconnected");
  EXPECT_EQ(machineStateName(static_cast<MachineState>(12)), "");
}

// Each piece between commas yields one value, so an unreadable one becomes 0 instead of being
// dropped: "1,,2" gives 1, 0, 2 and the later axes keep their places. An empty text is one empty
// piece and gives a single 0. Infinities, NaN and overflow such as 1e999 also become 0, so no
// value that isn't finite reaches the positions.
TEST(ParseNumberList, OnePerPieceUnreadableIsZero) {
  EXPECT_EQ(parseNumberList(""), std::vector<double>{0});
  EXPECT_EQ(parseNumberList("1,,2"), (std::vector<double>{1, 0, 2}));
  EXPECT_EQ(parseNumberList(" 1.5 , -2e1 ,x"), (std::vector<double>{1.5, -20, 0}));
  EXPECT_EQ(parseNumberList("inf,nan,-inf,1e999,infinity,3"),
            (std::vector<double>{0, 0, 0, 0, 0, 3}));
}

TEST(ParseStatusReport, PipeFormDerivesTheMissingPosition) {
  MachineStatus s =
      parseResponseLine("<Idle|MPos:1.000,2.000,3.000|FS:0,0|WCO:1.000,0.000,0.000>").status;
  EXPECT_EQ(s.state, msIdle);
  EXPECT_EQ(s.subState, -1);
  EXPECT_EQ(s.axisCount, 3);
  EXPECT_TRUE(s.hasMachinePos);
  EXPECT_TRUE(s.hasWorkPos);
  EXPECT_EQ(s.machinePos, (std::array<double, 6>{1, 2, 3, 0, 0, 0}));
  // The report has no WPos, so it is derived as machine position minus offset: 1 - 1 = 0 on X,
  // while Y and Z have no offset. Axes that were not reported stay 0.
  EXPECT_EQ(s.workPos, (std::array<double, 6>{0, 2, 3, 0, 0, 0}));
  EXPECT_TRUE(s.hasFeed);
  EXPECT_EQ(s.feed, 0);
  EXPECT_EQ(s.spindle, 0);

  // Within the report's own rounding a derived value is exactly zero.
  MachineStatus w = parseStatusReport("<Idle|WPos:0.0005,0,0|WCO:0,0,0>", false);
  // A derived 0.0005 is snapped to zero, while 0.0011 below is kept unchanged. The sign bit is
  // checked as well, because -0.0 compares equal to 0.0 but could be shown with a minus.
  EXPECT_EQ(w.machinePos[0], 0.0);
  EXPECT_TRUE(std::signbit(w.machinePos[0]) == false);
  MachineStatus w2 = parseStatusReport("<Idle|WPos:0.0011,0,0|WCO:0,0,0>", false);
  EXPECT_EQ(w2.machinePos[0], 0.0011);
}

// Puts the known fields among others such as H, T and SD, whose commas and slash must not disturb
// their neighbours. Here the machine position is the derived one: 1.5 + 0.5 = 2 on X. The offset
// names three axes, so the fourth to sixth pass through unchanged, and the seventh position value
// is dropped.
TEST(ParseStatusReport, EveryFieldInVariedOrder) {
  MachineStatus s = parseStatusReport(
      "<Run|Ov:120,50,80|Ln:42|WPos:1.5,-2.25,3.125,4,5,6,7|Bf:15,128|FS:1500,12000|Pn:XYZP"
      "|A:SFM|H:1,7|T:2|FW:grblHAL|SD:23.5,/job.nc|MPG:1|WCO:0.5,0.25,0.125>",
      false);
  EXPECT_EQ(s.state, msRun);
  EXPECT_EQ(s.axisCount, 6);
  EXPECT_EQ(s.workPos, (std::array<double, 6>{1.5, -2.25, 3.125, 4, 5, 6}));
  EXPECT_EQ(s.machinePos, (std::array<double, 6>{2, -2, 3.25, 4, 5, 6}));
  EXPECT_TRUE(s.hasOverrides);
  EXPECT_EQ(s.ovFeed, 120);
  EXPECT_EQ(s.ovRapid, 50);
  EXPECT_EQ(s.ovSpindle, 80);
  EXPECT_TRUE(s.hasBuffer);
  EXPECT_EQ(s.plannerFree, 15);
  EXPECT_EQ(s.rxFree, 128);
  EXPECT_TRUE(s.hasLine);
  EXPECT_EQ(s.lineNumber, 42);
  EXPECT_EQ(s.feed, 1500);
  EXPECT_EQ(s.spindle, 12000);
  EXPECT_EQ(s.pins, "XYZP");
  EXPECT_EQ(s.accessories, "SFM");

  // Overrides need three values and the buffer two; a shorter list counts as absent, so the has
  // flags stay false. An unreadable line number still counts as present, with the value 0.
  MachineStatus few = parseStatusReport("<Jog|MPos:0,0,0|Ov:100,100|Bf:3|F:500|Ln:x>", false);
  EXPECT_FALSE(few.hasOverrides);
  EXPECT_FALSE(few.hasBuffer);
  EXPECT_FALSE(few.hasWorkPos);
  EXPECT_EQ(few.feed, 500);
  EXPECT_EQ(few.spindle, 0);
  EXPECT_TRUE(few.hasLine);
  EXPECT_EQ(few.lineNumber, 0);
}

// Commas here separate both fields and values, so a piece without a name has to join the field
// before it, and a piece such as "FS:0" starts the next. Whole records are compared, so a value
// landing in the wrong field shows up.
TEST(ParseStatusReport, CommaFormReadsAsThePipeForm) {
  const char* pairs[][2] = {
      {"<Idle,MPos:1.000,2.000,3.000,FS:0,0,WCO:1.000,0.000,0.000>",
       "<Idle|MPos:1.000,2.000,3.000|FS:0,0|WCO:1.000,0.000,0.000>"},
      {"<Hold:0,MPos:5.000,6.000,7.000,WPos:1.000,2.000,3.000,Buf:0,RX:0,Ln:12>",
       "<Hold:0|MPos:5.000,6.000,7.000|WPos:1.000,2.000,3.000|Buf:0|RX:0|Ln:12>"},
      {"<Run,WPos:1,2,3,Ov:100,50,100,F:300.0>", "<Run|WPos:1,2,3|Ov:100,50,100|F:300.0>"},
  };
  for (auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    EXPECT_EQ(parseStatusReport(pair[0], false), parseStatusReport(pair[1], false));
  }
  // An empty report leaves the state at msDisconnected, whereas parseStateField gives msUnknown
  // for an empty field.
  EXPECT_EQ(parseStatusReport("<>", false).state, msDisconnected);
  EXPECT_EQ(parseStatusReport("<>", false).subState, -1);
}

// Lengths are stored in millimetres whatever the report used: 1 inch gives 25.4, and a feed of 500
// gives 12700. Spindle speed is no length and must stay at 8000.
TEST(ParseStatusReport, InchReportsConvertPositionsAndFeedOnly) {
  MachineStatus s = parseStatusReport("<Idle|MPos:1.0000,0,0|F:500|WCO:0.0010,0,0>", true);
  EXPECT_TRUE(s.inches);
  EXPECT_DOUBLE_EQ(s.machinePos[0], 25.4);
  EXPECT_DOUBLE_EQ(s.feed, 12700);
  EXPECT_DOUBLE_EQ(s.workPos[0], 25.4 - 0.0254);
  EXPECT_EQ(parseStatusReport("<Idle|FS:500,8000>", true).spindle, 8000);
  // The inch tolerance is 0.00254254 mm.
  MachineStatus near = parseStatusReport("<Idle|WPos:0.0001,0,0|WCO:0,0,0>", true);
  // 0.0001 inch is 0.00254 mm, just inside the tolerance, and becomes zero. 0.0002 inch is 0.00508
  // mm and is kept.
  EXPECT_EQ(near.machinePos[0], 0.0);
  MachineStatus far = parseStatusReport("<Idle|WPos:0.0002,0,0|WCO:0,0,0>", true);
  EXPECT_DOUBLE_EQ(far.machinePos[0], 0.00508);
}

// Reports built from values the generator knows, in random field order.
TEST(ParseStatusReport, SeededRandomReportsHoldTheirValues) {
  // The fixed seed repeats the same 2000 reports on each run, and the trace prints the failing
  // line.
  std::mt19937_64 rng(38);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 2000; ++round) {
    const bool inches = pick(3) == 0;
    const int decimals = inches ? 4 : 3;
    const double scale = inches ? 10000.0 : 1000.0;
    const double f = inches ? 25.4 : 1.0;
    auto number = [&](std::int64_t k) {
      // Writes the integer k with a fixed number of decimals, without going through a double. The
      // zeros leave at least one digit before the point: with three decimals, 5 becomes "0005" and
      // then "0.005".
      std::string digits = std::to_string(k < 0 ? -k : k);
      while (digits.size() <= static_cast<std::size_t>(decimals)) digits.insert(0, "0");
      digits.insert(digits.size() - decimals, ".");
      return (k < 0 ? "-" : "") + digits;
    };
    auto randomAxes = [&](int count, std::array<double, 6>& expect, std::string& text) {
      for (int i = 0; i < count; ++i) {
        std::int64_t k = static_cast<std::int64_t>(rng() % 2000001) - 1000000;
        if (i) text += ",";
        text += number(k);
        // The seventh axis goes into the text but not into the expectation, which holds six.
        // Dividing the exact integer by the scale gives the double nearest to the written decimal,
        // and the inch factor comes after that. Another order of operations could differ in the
        // last bit and break the exact comparison at the end.
        if (i < 6) expect[i] = k / scale * f;
      }
    };
    MachineStatus expect;
    std::vector<std::string> fields;
    // Three to seven axes, so some reports carry one more than the record can hold.
    const int axes = 3 + pick(5);
    std::string pos;
    const bool machine = pick(2) == 0;
    // Only the side that is sent gets expected values; the other stays at zero until an offset
    // lets the parser derive it.
    randomAxes(axes, machine ? expect.machinePos : expect.workPos, pos);
    fields.push_back((machine ? "MPos:" : "WPos:") + pos);
    (machine ? expect.hasMachinePos : expect.hasWorkPos) = true;
    expect.axisCount = std::min(axes, 6);
    if (pick(2)) {
      std::string feed = std::to_string(pick(20000));
      // Feed is scaled in inch reports, while the spindle value below is not.
      expect.feed = std::stod(feed) * f;
      expect.hasFeed = true;
      if (pick(2)) {
        std::string spindle = std::to_string(pick(24000));
        expect.spindle = std::stod(spindle);
        fields.push_back("FS:" + feed + "," + spindle);
      } else {
        fields.push_back("F:" + feed);
      }
    }
    if (pick(2)) {
      expect.ovFeed = 10 + pick(191);
      expect.ovRapid = 25 + pick(76);
      expect.ovSpindle = 10 + pick(191);
      expect.hasOverrides = true;
      fields.push_back("Ov:" + std::to_string(expect.ovFeed) + "," +
                       std::to_string(expect.ovRapid) + "," + std::to_string(expect.ovSpindle));
    }
    if (pick(2)) {
      expect.plannerFree = pick(16);
      expect.rxFree = pick(1024);
      expect.hasBuffer = true;
      fields.push_back("Bf:" + std::to_string(expect.plannerFree) + "," +
                       std::to_string(expect.rxFree));
    }
    if (pick(2)) {
      expect.lineNumber = pick(9999999);
      expect.hasLine = true;
      fields.push_back("Ln:" + std::to_string(expect.lineNumber));
    }
    if (pick(2)) {
      expect.pins = std::string("XYZPDHRS").substr(0, 1 + pick(8));
      fields.push_back("Pn:" + expect.pins);
    }
    if (pick(2)) {
      expect.accessories = pick(2) ? "SF" : "CM";
      fields.push_back("A:" + expect.accessories);
    }
    if (pick(2)) {
      std::string wco;
      // The offset has as many axes as the position, so each reported axis has its own offset.
      randomAxes(axes, expect.workOffset, wco);
      fields.push_back("WCO:" + wco);
      expect.hasWorkOffset = true;
    }
    // The offset can land before or after the position, so a parser that derived the other side as
    // soon as it met one of them would fail here.
    std::shuffle(fields.begin(), fields.end(), rng);
    const char* states[] = {"Idle", "Run", "Hold:0", "Hold:1", "Jog", "Door:2"};
    std::string state = states[pick(6)];
    std::string line = "<" + state;
    for (const std::string& field : fields) line += "|" + field;
    line += ">";
    SCOPED_TRACE(line);

    // State parsing has its own test; here it supplies the expectation, so this test only asks
    // that the report hands its first field on unchanged.
    StateField sf = parseStateField(state);
    expect.state = sf.state;
    expect.subState = sf.subState;
    expect.inches = inches;
    MachineStatus got = parseStatusReport(line, inches);
    if (expect.hasWorkOffset) {
      // The derived side: checked against the reported sides.
      ASSERT_TRUE(got.hasMachinePos && got.hasWorkPos);
      for (int i = 0; i < 6; ++i) {
        // Machine minus work must give back the offset. The slack is needed because a tiny derived
        // value is snapped to zero, which shifts the difference slightly.
        EXPECT_NEAR(got.machinePos[i] - got.workPos[i], expect.workOffset[i], 0.003 * f);
      }
      (machine ? got.workPos : got.machinePos) = machine ? expect.workPos : expect.machinePos;
      // The derived side has now been checked, so it and the two flags are set back to what was
      // sent. Without this the comparison of whole records below would fail on each report with an
      // offset.
      got.hasMachinePos = expect.hasMachinePos;
      got.hasWorkPos = expect.hasWorkPos;
    }
    EXPECT_EQ(got, expect);
  }
}

// Oversized, binary and non-finite input must still end in a record with defined values, not in an
// exception or a wrapped number.
TEST(ParseResponseLine, HostileLinesGiveRecords) {
  std::string huge(1 << 20, 'x');
  EXPECT_EQ(parseResponseLine(huge).kind, rkOther);
  std::string hugeStatus = "<Idle|MPos:" + std::string(1 << 20, '1') + ",2,3>";
  EXPECT_EQ(parseResponseLine(hugeStatus).status.machinePos[0], 0);  // beyond float64
  // The explicit length is needed because the text contains zero bytes; without it the string
  // would end at the first one, here before any character. If the literal changes, the count has
  // to change with it.
  std::string binary("\0ok\0\xff\x80[MSG:\0]", 13);
  EXPECT_EQ(parseResponseLine(binary).kind, rkOther);
  std::string nuls("<Idle|MPos:1\0,2,3|A:\0\xff>", 23);
  ControllerResponse withNuls = parseResponseLine(nuls);
  EXPECT_EQ(withNuls.kind, rkStatus);
  // The first piece is "1" followed by a zero byte. It is unreadable as a whole and gives 0, not
  // the 1 that stopping at the zero byte would give.
  EXPECT_EQ(withNuls.status.machinePos, (std::array<double, 6>{0, 2, 3, 0, 0, 0}));
  EXPECT_EQ(withNuls.status.accessories, std::string("\0\xff", 2));
  EXPECT_EQ(parseResponseLine("[PRB:" + std::string(400, '9') + ",1,2:1]").values,
            (std::vector<double>{0, 1, 2}));
  // A line number of 400 digits stops at the largest integer, but the override below with the same
  // digits gives 0: it is read as a floating-point list, where a value beyond the range counts as
  // unreadable.
  EXPECT_EQ(parseResponseLine("<Idle|Ln:" + std::string(400, '9') + ">").status.lineNumber, kMax);
  EXPECT_EQ(parseResponseLine("<Idle|Ov:" + std::string(400, '9') + ",1e300,-1e300>").status.ovFeed,
            0);
  // These values are finite doubles outside the 64-bit range, so they are clamped by sign;
  // converting them directly would be undefined behaviour in C++.
  MachineStatus big = parseStatusReport("<Idle|Ov:1e300,-1e300,5|Bf:1e19,-1e19>", false);
  EXPECT_EQ(big.ovFeed, kMax);
  EXPECT_EQ(big.ovRapid, kMin);
  EXPECT_EQ(big.plannerFree, kMax);
  EXPECT_EQ(big.rxFree, kMin);
  // No NaN or infinity may pass from the offset into the derived work position, which therefore
  // comes out as all zeros.
  MachineStatus special =
      parseStatusReport("<Idle|MPos:inf,nan,-inf|FS:nan,inf|WCO:nan,0,0>", false);
  EXPECT_EQ(special.machinePos, (std::array<double, 6>{}));
  EXPECT_EQ(special.workPos, (std::array<double, 6>{}));
  EXPECT_EQ(special.feed, 0);
  EXPECT_EQ(special.spindle, 0);

  std::string many = "<Idle";
  for (int i = 0; i < 10000; ++i) many += "|MPos:" + std::to_string(i) + ",1,2";
  // When a field is repeated, the last one wins, here the one with 9999. The report also has no
  // closing ">".
  MachineStatus last = parseResponseLine(many).status;
  EXPECT_EQ(last.machinePos[0], 9999);
  std::string manyCommas = "<Idle,MPos:";
  for (int i = 0; i < 10000; ++i) manyCommas += std::to_string(i) + ",";
  // All ten thousand values belong to a single field, yet the axis count must stop at the six
  // slots of the position array.
  EXPECT_EQ(parseResponseLine(manyCommas + ">").status.axisCount, 6);
}

// Covers the two helpers that complete a report from earlier ones, since a controller need not
// send offset and overrides each time. The remembered offset only fills the missing position, 10 -
// 1 = 9 on X, and hasWorkOffset stays false because this report did not carry one.
TEST(CompletingReports, LastWorkOffsetAndOverrides) {
  MachineStatus s = parseStatusReport("<Run|MPos:10,20,30|FS:100,0>", false);
  fillFromLastWco(s, {1, 2, 3, 0, 0, 0});
  EXPECT_FALSE(s.hasWorkOffset);
  EXPECT_TRUE(s.hasWorkPos);
  EXPECT_EQ(s.workPos, (std::array<double, 6>{9, 18, 27, 0, 0, 0}));

  MachineStatus own = parseStatusReport("<Run|MPos:10,20,30|WCO:5,5,5>", false);
  MachineStatus before = own;
  // A report with its own offset already has both positions, so an older offset must not change
  // anything in it.
  fillFromLastWco(own, {1, 2, 3, 0, 0, 0});
  EXPECT_EQ(own, before);

  MachineStatus previous = parseStatusReport("<Run|MPos:0,0,0|Ov:120,50,80|A:S>", false);
  MachineStatus next = parseStatusReport("<Run|MPos:1,0,0>", false);
  // Without an Ov field the new report takes over both the overrides and the accessories of the
  // previous one.
  keepLastOverrides(next, previous);
  EXPECT_TRUE(next.hasOverrides);
  EXPECT_EQ(next.ovFeed, 120);
  EXPECT_EQ(next.ovRapid, 50);
  EXPECT_EQ(next.ovSpindle, 80);
  EXPECT_EQ(next.accessories, "S");
  // Once a report has overrides, its accessories are taken as current too. The empty text stays
  // empty, so the old "S" must not come back.
  MachineStatus fresh = parseStatusReport("<Run|Ov:100,100,100>", false);
  keepLastOverrides(fresh, previous);
  EXPECT_EQ(fresh.ovFeed, 100);
  EXPECT_EQ(fresh.accessories, "");
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// One version text wherever the program names the controller: the greeting's and the "[VER:]"
// answer's (with its build date) read the same.
TEST(FirmwareVersionText, TheNameAndTheVersionWithoutItsBuildDate) {
  struct Case {
    FirmwareKind firmware;
    const char* version;
    const char* text;
  };
  // The build date goes, along with the colon and any text after it, while the dot inside "1.1"
  // stays. With no version the name stands alone, without a trailing blank.
  const Case cases[] = {
      {fwGrblHal, "1.1f.20260817:", "grblHAL 1.1f"},
      {fwGrblHal, "1.1f", "grblHAL 1.1f"},
      {fwGrbl, "1.1h.20190825:", "Grbl 1.1h"},
      {fwGrbl, "1.1h", "Grbl 1.1h"},
      {fwGrbl, "", "Grbl"},
      {fwGrblHal, "1.1f.20260817:Router", "grblHAL 1.1f"},
  };
  for (const Case& c : cases) EXPECT_EQ(firmwareVersionText(c.firmware, c.version), c.text);
}

}  // namespace
}  // namespace torlen
