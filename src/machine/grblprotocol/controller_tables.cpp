#include <algorithm>
#include <string>

#include "machine/grblprotocol/grblprotocol.h"

namespace torlen {
namespace {

struct CodeText {
  std::int64_t code;
  std::string_view text;
};

// Grbl 1.1 error codes 1 to 38 (18 and 19 unused), then grblHAL's numbers.
constexpr CodeText kErrors[] = {
    {1,
     "Expected command letter: G-code words consist of a letter and a value, letter was not found"},
    {2,
     "Bad number format: missing the expected G-code word value or numeric value format is not "
     "valid"},
    {3, "Invalid statement: Grbl '$' system command was not recognized or supported"},
    {4, "Value < 0: negative value received for an expected positive value"},
    {5, "Setting disabled: homing cycle failure, homing is not enabled via settings"},
    {6, "Value < 3 usec: minimum step pulse time must be greater than 3 usec"},
    {7,
     "EEPROM read fail: an EEPROM read failed, auto-restoring affected EEPROM to default values"},
    {8,
     "Not idle: Grbl '$' command cannot be used unless Grbl is IDLE, ensures smooth operation "
     "during a job"},
    {9, "G-code lock: G-code commands are locked out during alarm or jog state"},
    {10, "Homing not enabled: soft limits cannot be enabled without homing also enabled"},
    {11, "Line overflow: max characters per line exceeded, received command line was not executed"},
    {12,
     "Step rate > 30kHz: Grbl '$' setting value causes the step rate to exceed the maximum "
     "supported"},
    {13, "Check Door: safety door detected as opened and door state initiated"},
    {14,
     "Line length exceeded: build info or startup line exceeded EEPROM line length limit, line not "
     "stored"},
    {15, "Travel exceeded: jog target exceeds machine travel, jog command has been ignored"},
    {16, "Invalid jog command: jog command has no '=' or contains prohibited G-code"},
    {17, "Setting disabled: laser mode requires PWM output"},
    {20, "Unsupported command: unsupported or invalid G-code command found in block"},
    {21,
     "Modal group violation: more than one G-code command from same modal group found in block"},
    {22, "Undefined feed rate: feed rate has not yet been set or is undefined"},
    {23, "Invalid G-code: G-code command in block requires an integer value"},
    {24,
     "Invalid G-code: two G-code commands that both require the use of the XYZ axis words were "
     "detected"},
    {25, "Invalid G-code: a G-code word was repeated in the block"},
    {26,
     "Invalid G-code: a G-code command implicitly or explicitly requires XYZ axis words in the "
     "block, but none were detected"},
    {27, "Invalid G-code: N line number value is not within the valid range of 1 - 9,999,999"},
    {28,
     "Invalid G-code: a G-code command was sent, but is missing some required P or L value words "
     "in the line"},
    {29,
     "Invalid G-code: Grbl supports six work coordinate systems G54-G59, G59.1, G59.2 and G59.3 "
     "are not supported"},
    {30,
     "Invalid G-code: the G53 G-code command requires either a G0 seek or G1 feed motion mode to "
     "be active"},
    {31,
     "Invalid G-code: there are unused axis words in the block and G80 motion mode cancel is "
     "active"},
    {32,
     "Invalid G-code: a G2 or G3 arc was commanded but there are no XYZ axis words in the selected "
     "plane to trace the arc"},
    {33,
     "Invalid G-code: the motion command has an invalid target, G2, G3 and G38.2 generate this "
     "error"},
    {34,
     "Invalid G-code: a G2 or G3 arc, traced with the radius definition, had a mathematical error "
     "when computing the arc geometry"},
    {35,
     "Invalid G-code: a G2 or G3 arc, traced with the offset definition, is missing the IJK offset "
     "word in the selected plane"},
    {36,
     "Invalid G-code: there are unused, leftover G-code words that aren't used by any command in "
     "the block"},
    {37,
     "Invalid G-code: the G43.1 dynamic tool length offset command cannot apply an offset to an "
     "axis other than its configured axis"},
    {38, "Invalid G-code: tool number greater than max supported value"},
    {39, "Value out of range (grblHAL)"},
    {40, "Tool change pending (grblHAL)"},
    {41, "Spindle not running (grblHAL)"},
    {42, "Plane must be ZX (grblHAL)"},
    {43, "Max feed rate exceeded (grblHAL)"},
    {44, "RPM out of range (grblHAL)"},
    {45, "Limit switch engaged (grblHAL)"},
    {46, "Homing required (grblHAL)"},
    {47, "Tool error (grblHAL)"},
    {48, "Value word conflict (grblHAL)"},
    {49, "Self test failed (grblHAL)"},
    {50, "E-stop (grblHAL)"},
    {51, "Motor fault (grblHAL)"},
    {52, "Setting value out of range (grblHAL)"},
    {53, "Setting disabled (grblHAL)"},
    {54, "Invalid retract position (grblHAL)"},
    {55, "Illegal homing configuration (grblHAL)"},
    {56, "Coordinate system locked (grblHAL)"},
    {57, "Unexpected demarcation (grblHAL)"},
    {58, "Auxiliary port unavailable (grblHAL)"},
    {60, "SD card mount failed (grblHAL)"},
    {61, "File read failed (grblHAL)"},
    {62, "Directory open failed (grblHAL)"},
    {63, "Directory not found (grblHAL)"},
    {64, "SD card not mounted (grblHAL)"},
    {65, "File system not mounted (grblHAL)"},
    {66, "File system read only (grblHAL)"},
    {70, "Bluetooth init failed (grblHAL)"},
    {71, "Expression: unknown operation (grblHAL)"},
    {72, "Expression: divide by zero (grblHAL)"},
    {73, "Expression: argument out of range (grblHAL)"},
    {74, "Expression: invalid argument (grblHAL)"},
    {75, "Expression: syntax error (grblHAL)"},
    {76, "Expression: invalid result (grblHAL)"},
    {77, "Authentication required (grblHAL)"},
    {78, "Access denied (grblHAL)"},
    {79, "Not allowed during a critical event (grblHAL)"},
    {80, "Flow control: not executing a macro (grblHAL)"},
    {81, "Flow control: syntax error (grblHAL)"},
    {82, "Flow control: stack overflow (grblHAL)"},
    {83, "Flow control: out of memory (grblHAL)"},
    {84, "File open failed (grblHAL)"},
};

// Alarm 10 means a dual-axis homing failure on Grbl and an E-stop on grblHAL.
constexpr CodeText kAlarms[] = {
    {1,
     "Hard limit triggered. Machine position is likely lost due to sudden and immediate halt. "
     "Re-homing is highly recommended."},
    {2,
     "G-code motion target exceeds machine travel. Machine position safely retained. Alarm may be "
     "unlocked."},
    {3,
     "Reset while in motion. Grbl cannot guarantee position. Lost steps are likely. Re-homing is "
     "highly recommended."},
    {4,
     "Probe fail. The probe is not in the expected initial state before starting probe cycle, "
     "where G38.2 and G38.3 is not triggered and G38.4 and G38.5 is triggered."},
    {5,
     "Probe fail. Probe did not contact the workpiece within the programmed travel for G38.2 and "
     "G38.4."},
    {6, "Homing fail. Reset during active homing cycle."},
    {7, "Homing fail. Safety door was opened during active homing cycle."},
    {8,
     "Homing fail. Cycle failed to clear limit switch when pulling off. Try increasing pull-off "
     "setting or check wiring."},
    {9,
     "Homing fail. Could not find limit switch within search distance. Defined as 1.5 * max_travel "
     "on search and 5 * pulloff on locate phases."},
    {10,
     "Homing fail. On dual axis machines, could not find the second limit switch for self-squaring "
     "(Grbl); E-stop asserted, clear it and reset (grblHAL)."},
    {11, "Homing required. Execute homing command ($H) to continue (grblHAL)."},
    {12, "Limit switch engaged. Clear before continuing (grblHAL)."},
    {13, "Probe protection triggered. Clear before continuing (grblHAL)."},
    {14, "Spindle at speed timeout. Clear before continuing (grblHAL)."},
    {15,
     "Homing fail. Could not find second limit switch for auto squared axis within search "
     "distances (grblHAL)."},
    {16, "Power on self test (POS) failed (grblHAL)."},
    {17, "Motor fault (grblHAL)."},
    {18, "Homing fail. Bad configuration (grblHAL)."},
};

struct SettingRow {
  std::int64_t number;
  std::string_view name;
  std::string_view unit;
  std::string_view description;
};

// The settings of Grbl 1.1 and the further ones of grblHAL, ascending.
constexpr SettingRow kSettings[] = {
    {0, "Step pulse time", "microseconds", "Sets time length per step. Minimum 3usec."},
    {1, "Step idle delay", "milliseconds",
     "Sets a short hold delay when stopping to let dynamics settle before disabling steppers. "
     "Value 255 keeps motors enabled with no delay."},
    {2, "Step pulse invert", "mask", "Inverts the step signal. Set axis bit to invert (00000ZYX)."},
    {3, "Step direction invert", "mask",
     "Inverts the direction signal. Set axis bit to invert (00000ZYX)."},
    {4, "Invert step enable pin", "boolean", "Inverts the stepper driver enable pin signal."},
    {5, "Invert limit pins", "boolean", "Inverts all of the limit input pins."},
    {6, "Invert probe pin", "boolean", "Inverts the probe input pin signal."},
    {10, "Status report options", "mask",
     "Alters data included in status reports (bit 0: MPos instead of WPos, bit 1: buffer data)."},
    {11, "Junction deviation", "millimeters",
     "Sets how fast the machine moves through consecutive motions. Lower values are more "
     "cautious."},
    {12, "Arc tolerance", "millimeters",
     "Sets the G2 and G3 arc tracing accuracy based on radial error. Beware: a very small value "
     "may affect performance."},
    {13, "Report in inches", "boolean",
     "Enables inch units when returning any position and rate value that is not a settings value."},
    {14, "Invert control pins", "mask",
     "grblHAL: inverts the control input signals (cycle start, feed hold, reset, safety door)."},
    {15, "Invert coolant pins", "mask",
     "grblHAL: inverts the flood and mist coolant output signals."},
    {16, "Invert spindle signals", "mask",
     "grblHAL: inverts the spindle enable, direction and PWM signals."},
    {17, "Pullup disable control pins", "mask",
     "grblHAL: disables the internal pull-up resistors of the control inputs."},
    {18, "Pullup disable limit pins", "mask",
     "grblHAL: disables the internal pull-up resistors of the limit inputs."},
    {19, "Pullup disable probe pin", "boolean",
     "grblHAL: disables the internal pull-up resistor of the probe input."},
    {20, "Soft limits enable", "boolean",
     "Enables soft limits checks within machine travel and sets alarm when exceeded. Requires "
     "homing."},
    {21, "Hard limits enable", "boolean",
     "Enables hard limits. Immediately halts motion and throws an alarm when a switch is "
     "triggered."},
    {22, "Homing cycle enable", "boolean",
     "Enables homing cycle. Requires limit switches on all axes."},
    {23, "Homing direction invert", "mask",
     "Homing searches for a switch in the positive direction. Set axis bit (00000ZYX) to search in "
     "negative direction."},
    {24, "Homing locate feed rate", "mm/min",
     "Feed rate to slowly engage limit switch to determine its location accurately."},
    {25, "Homing search seek rate", "mm/min",
     "Seek rate to quickly find the limit switch before the slower locating phase."},
    {26, "Homing switch debounce delay", "milliseconds",
     "Sets a short delay between phases of homing cycle to let a switch debounce."},
    {27, "Homing switch pull-off distance", "millimeters",
     "Retract distance after triggering switch to disengage it. Homing will fail if switch isn't "
     "cleared."},
    {28, "G73 retract distance", "millimeters",
     "grblHAL: retract distance of each peck of the G73 drilling cycle."},
    {29, "Step pulse delay", "microseconds",
     "grblHAL: delay between setting the direction signal and the step pulse."},
    {30, "Maximum spindle speed", "RPM", "Maximum spindle speed. Sets PWM to 100% duty cycle."},
    {31, "Minimum spindle speed", "RPM",
     "Minimum spindle speed. Sets PWM to 0.4% or lowest duty cycle."},
    {32, "Laser-mode enable", "boolean",
     "Enables laser mode. Consecutive G1/2/3 commands will not halt when spindle speed is "
     "changed."},
    {33, "Spindle PWM frequency", "Hz", "grblHAL: frequency of the spindle PWM signal."},
    {34, "Spindle PWM off value", "percent", "grblHAL: PWM duty cycle while the spindle is off."},
    {35, "Spindle PWM min value", "percent",
     "grblHAL: PWM duty cycle at the minimum spindle speed."},
    {36, "Spindle PWM max value", "percent",
     "grblHAL: PWM duty cycle at the maximum spindle speed."},
    {37, "Steppers deenergize", "mask",
     "grblHAL: axes whose motors are switched off while idle. Set axis bit to switch off."},
    {39, "Enable legacy RT commands", "boolean",
     "grblHAL: accepts the Grbl 1.1 realtime command characters."},
    {40, "Limit jog commands", "boolean",
     "grblHAL: keeps jog moves within the machine's soft limits."},
    {41, "Parking cycle", "mask",
     "grblHAL: enables the parking motion on a safety door and its options."},
    {42, "Parking axis", "axis", "grblHAL: the axis that moves when parking."},
    {43, "Homing passes", "count", "grblHAL: how many times the homing cycle locates each switch."},
    {44, "Axes homing, first pass", "mask",
     "grblHAL: axes homed in the first pass. Set axis bit to include."},
    {45, "Axes homing, second pass", "mask",
     "grblHAL: axes homed in the second pass. Set axis bit to include."},
    {46, "Axes homing, third pass", "mask",
     "grblHAL: axes homed in the third pass. Set axis bit to include."},
    {47, "Axes homing, fourth pass", "mask",
     "grblHAL: axes homed in the fourth pass. Set axis bit to include."},
    {62, "Sleep enable", "boolean",
     "grblHAL: puts the controller to sleep after a time without activity."},
    {63, "Feed hold actions", "mask",
     "grblHAL: what a feed hold does besides stopping motion (spindle and coolant off, laser "
     "off)."},
    {64, "Force init alarm", "boolean",
     "grblHAL: starts in the alarm state after power-up or reset."},
    {65, "Probing feed override", "boolean",
     "grblHAL: lets the feed override act on probing moves."},
    {100, "X-axis travel resolution", "step/mm",
     "X-axis travel resolution in steps per millimeter."},
    {101, "Y-axis travel resolution", "step/mm",
     "Y-axis travel resolution in steps per millimeter."},
    {102, "Z-axis travel resolution", "step/mm",
     "Z-axis travel resolution in steps per millimeter."},
    {103, "A-axis travel resolution", "step/deg",
     "grblHAL: A-axis travel resolution in steps per degree."},
    {110, "X-axis maximum rate", "mm/min", "X-axis maximum rate. Used as G0 rapid rate."},
    {111, "Y-axis maximum rate", "mm/min", "Y-axis maximum rate. Used as G0 rapid rate."},
    {112, "Z-axis maximum rate", "mm/min", "Z-axis maximum rate. Used as G0 rapid rate."},
    {113, "A-axis maximum rate", "deg/min", "grblHAL: A-axis maximum rate. Used as G0 rapid rate."},
    {120, "X-axis acceleration", "mm/sec^2",
     "X-axis acceleration. Used for motion planning to not exceed motor torque and lose steps."},
    {121, "Y-axis acceleration", "mm/sec^2",
     "Y-axis acceleration. Used for motion planning to not exceed motor torque and lose steps."},
    {122, "Z-axis acceleration", "mm/sec^2",
     "Z-axis acceleration. Used for motion planning to not exceed motor torque and lose steps."},
    {123, "A-axis acceleration", "deg/sec^2",
     "grblHAL: A-axis acceleration. Used for motion planning to not exceed motor torque and lose "
     "steps."},
    {130, "X-axis maximum travel", "millimeters",
     "Maximum X-axis travel distance from homing switch. Determines valid machine space for "
     "soft-limits and homing search distances."},
    {131, "Y-axis maximum travel", "millimeters",
     "Maximum Y-axis travel distance from homing switch. Determines valid machine space for "
     "soft-limits and homing search distances."},
    {132, "Z-axis maximum travel", "millimeters",
     "Maximum Z-axis travel distance from homing switch. Determines valid machine space for "
     "soft-limits and homing search distances."},
    {133, "A-axis maximum travel", "degrees",
     "grblHAL: maximum A-axis travel from the homing switch. Determines valid machine space for "
     "soft-limits and homing search distances."},
};

template <std::size_t N>
const CodeText* findCode(const CodeText (&table)[N], std::int64_t code) {
  auto it = std::lower_bound(std::begin(table), std::end(table), code,
                             [](const CodeText& row, std::int64_t c) { return row.code < c; });
  return it != std::end(table) && it->code == code ? it : nullptr;
}

}  // namespace

std::string errorText(std::int64_t code) {
  if (const CodeText* row = findCode(kErrors, code)) return std::string(row->text);
  return "Unknown error code " + std::to_string(code);
}

std::string alarmText(std::int64_t code) {
  if (const CodeText* row = findCode(kAlarms, code)) return std::string(row->text);
  return "Unknown alarm code " + std::to_string(code);
}

BuiltinSetting builtinSetting(std::int64_t number) {
  auto it = std::lower_bound(std::begin(kSettings), std::end(kSettings), number,
                             [](const SettingRow& row, std::int64_t n) { return row.number < n; });
  if (it == std::end(kSettings) || it->number != number) {
    return {false, "Setting $" + std::to_string(number), "", ""};
  }
  return {true, std::string(it->name), std::string(it->unit), std::string(it->description)};
}

SettingInfo settingInfo(const std::map<std::int64_t, SettingInfo>& described, std::int64_t number) {
  if (auto it = described.find(number); it != described.end()) return it->second;
  BuiltinSetting row = builtinSetting(number);
  SettingInfo info;
  info.number = number;
  info.name = std::move(row.name);
  info.unit = std::move(row.unit);
  info.description = std::move(row.description);
  info.dataType = info.unit == "mask" ? 1 : 0;
  return info;
}

std::string settingCommand(std::int64_t number, std::string_view value) {
  std::string command = "$" + std::to_string(number) + "=";
  command += value;
  return command;
}

std::vector<std::int64_t> sortedSettingNumbers(
    const std::map<std::int64_t, std::string>& settings) {
  std::vector<std::int64_t> numbers;
  numbers.reserve(settings.size());
  for (const auto& entry : settings) numbers.push_back(entry.first);
  return numbers;
}

}  // namespace torlen
