#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torlen {

// ---- Controller responses and status ----------------------------------------------------------
//
// Every line a GRBL-family controller (Grbl 1.1, grblHAL, FluidNC) sends reads
// into a record. These are pure functions that never raise on any text: what
// does not fit a rule is rkOther, unreadable numbers are 0 (or -1 for codes and
// sub-states), and a digit string beyond int64 saturates at the limit of its
// sign.

// The controller's state as the program sees it; its text is the name
// without prefix.
enum MachineState : std::uint8_t {
  msDisconnected = 0,  // set by the link, never parsed
  msUnknown = 1,
  msIdle = 2,
  msRun = 3,
  msHold = 4,
  msJog = 5,
  msAlarm = 6,
  msDoor = 7,
  msCheck = 8,
  msHome = 9,
  msSleep = 10,
  msTool = 11,
};

enum FirmwareKind : std::uint8_t { fwUnknown = 0, fwGrbl = 1, fwGrblHal = 2 };

// One parsed status report. All zero stands for no report yet.
struct MachineStatus {
  MachineState state = msDisconnected;
  std::int64_t subState = 0;   // "Hold:0" gives 0; -1 when the report has none
  std::int64_t axisCount = 0;  // larger of the MPos and WPos counts, each cut to 6
  bool hasMachinePos = false;
  bool hasWorkPos = false;
  std::array<double, 6> machinePos{};  // mm, X Y Z A B C
  std::array<double, 6> workPos{};     // mm
  bool hasWorkOffset = false;          // a WCO field came in this report
  std::array<double, 6> workOffset{};  // mm
  bool hasFeed = false;
  double feed = 0;     // mm/min
  double spindle = 0;  // as reported, never converted
  bool hasOverrides = false;
  std::int64_t ovFeed = 0;  // percent
  std::int64_t ovRapid = 0;
  std::int64_t ovSpindle = 0;
  bool hasBuffer = false;
  std::int64_t plannerFree = 0;  // free planner blocks
  std::int64_t rxFree = 0;       // free bytes of the receive buffer
  bool hasLine = false;
  std::int64_t lineNumber = 0;
  std::string pins;         // Pn value as sent
  std::string accessories;  // A value as sent
  bool inches = false;      // read as an inch report (values times 25.4)

  bool operator==(const MachineStatus&) const = default;
};

enum ResponseKind : std::uint8_t {
  rkOk = 0,
  rkError = 1,
  rkAlarm = 2,
  rkStatus = 3,
  rkGreeting = 4,
  rkMessage = 5,        // [MSG:]
  rkSetting = 6,        // $n=value
  rkParserState = 7,    // [GC:]
  rkProbe = 8,          // [PRB:]
  rkVersion = 9,        // [VER:]
  rkInfo = 10,          // [OPT:] and the other informational tags
  rkOffset = 11,        // [G54:] ... [G92:], [TLO:]
  rkStartupLine = 12,   // >block:ok
  rkSettingInfo = 13,   // [SETTING:] (grblHAL)
  rkSettingGroup = 14,  // [SETTINGGROUP:] (grblHAL)
  rkHelp = 15,          // [HLP:]
  rkEcho = 16,          // [echo:]
  rkOther = 17,
};

// What is known of one numbered controller setting.
struct SettingInfo {
  std::int64_t number = 0;  // $n (for a setting group: the group's number)
  std::int64_t group = 0;   // its group (for a group: the parent); 0 when not said
  std::string name;
  std::string unit;
  std::int64_t dataType = 0;  // grblHAL's data type; built-in: 1 for "mask", else 0
  std::string format;
  std::string minimum;
  std::string maximum;
  std::string description;  // empty for settings the controller described

  bool operator==(const SettingInfo&) const = default;
};

// One received line as parsed; made anew for every line.
struct ControllerResponse {
  ResponseKind kind = rkOther;
  std::string raw;        // the line exactly as received
  std::int64_t code = 0;  // rkError, rkAlarm; -1 when not a number
  std::string text;       // the stripped line, replaced for some kinds
  std::int64_t settingNumber = 0;
  std::string settingValue;
  MachineStatus status;               // rkStatus
  FirmwareKind firmware = fwUnknown;  // rkGreeting
  std::string tag;                    // rkInfo, rkOffset
  std::vector<double> values;         // rkProbe, rkOffset, as sent (no inch conversion)
  bool probeOk = false;               // rkProbe
  SettingInfo info;                   // rkSettingInfo, rkSettingGroup
};

struct Greeting {
  bool found = false;
  FirmwareKind firmware = fwUnknown;
  std::string version;
};

struct StateField {
  MachineState state = msUnknown;
  std::int64_t subState = -1;
};

// One received line, without its line feed (a carriage return is stripped).
ControllerResponse parseResponseLine(std::string_view line);

// A status report "<...>" in the pipe form or the older comma form. With
// `inches` every position, offset and feed is multiplied by 25.4.
MachineStatus parseStatusReport(std::string_view line, bool inches);

// The first field of a status report, such as "Hold:0".
StateField parseStateField(std::string_view field);

// Comma-separated numbers, one per piece; a piece that is not wholly one
// decimal number (or is "inf", "nan" or beyond float64) gives 0.
std::vector<double> parseNumberList(std::string_view text);

// "Grbl 1.1h ['$' for help]" and grblHAL's greeting in any letter case.
Greeting parseGreeting(std::string_view line);

// The texts of the enumerations; the empty text for other values.
std::string_view machineStateName(MachineState state);
std::string_view firmwareName(FirmwareKind firmware);
// The one way the program names a controller's firmware and version: "grblHAL 1.1f",
// "Grbl 1.1h". The version is cut after its second part, so the build date a "[VER:]" answer
// adds ("1.1f.20260817:") is left out; an empty version gives the name alone.
std::string firmwareVersionText(FirmwareKind firmware, std::string_view version);

// Completes a report without WCO from the last work offset seen, deriving
// the missing position.
void fillFromLastWco(MachineStatus& status, const std::array<double, 6>& lastWorkOffset);

// Completes a report without Ov from the previous one (overrides and the A
// field come together).
void keepLastOverrides(MachineStatus& status, const MachineStatus& previous);

// ---- Settings, alarm and error tables ---------------------------------------------------------

struct BuiltinSetting {
  bool found = false;
  std::string name;  // "Setting $n" when not found
  std::string unit;
  std::string description;
};

// "Unknown error code <n>" / "Unknown alarm code <n>" outside the tables.
std::string errorText(std::int64_t code);
std::string alarmText(std::int64_t code);

BuiltinSetting builtinSetting(std::int64_t number);

// The controller's own description when it gave one, else the built-in row.
SettingInfo settingInfo(const std::map<std::int64_t, SettingInfo>& described, std::int64_t number);

// "$<number>=<value>", the value unchanged.
std::string settingCommand(std::int64_t number, std::string_view value);

std::vector<std::int64_t> sortedSettingNumbers(const std::map<std::int64_t, std::string>& settings);

// ---- Real-time commands and G-code words ------------------------------------------------------

// The name of a single-byte real-time command; "0x" and two upper-case hex
// digits for any other byte.
std::string realtimeName(std::uint8_t byte);

// x rounded to `decimals` (0 to 32) in fixed point with trailing zeros and a
// trailing point removed; "-0" becomes "0". More than 32 decimals raises
// IndexError "formatCompact: at most 32 decimals".
std::string formatCompact(double x, int decimals);

// "XYZABC" and "G54".."G59"; the index is clamped to 0..5.
char axisLetter(std::int64_t axis);
std::string_view workOffsetName(std::int64_t index);

// The line without comments: "(...)" nesting, ";" to the end; stripped; a
// line beginning with "%" is empty.
std::string lineCode(std::string_view line);

// 0..5 for the last G54..G59 word outside comments, or -1.
int workOffsetOfLine(std::string_view line);

// "$J=G91 G21 X10 Z-2.5 F1000": up to six axis values in mm and a feed in
// mm/min. Incremental jogs leave out axes that do not move and give the empty
// text when none moves.
std::string jogCommand(std::span<const double> axes, double feed, bool inches, bool incremental);

// "G10 L20 P<p>" and " <letter>0" per axis: the current position becomes the
// zero of those axes in system p (0 active, 1..6 G54..G59).
std::string zeroAxesCommand(std::int64_t p, std::span<const std::int64_t> axes);

}  // namespace torlen
