#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace torlen {

// Machine profiles: how to reach a controller, the machine's travel, jogging,
// spindle and probing values, options, start-up lines, macros and the motion
// settings last read from its controller. Stored as machines.json, a bare
// JSON array of profile objects whose keys are the field names in order.

enum ConnectionKind : std::uint8_t { ckSerial = 0, ckNetwork = 1, ckDemo = 2 };
enum FirmwareChoice : std::uint8_t { fcDetect = 0, fcGrbl = 1, fcGrblHal = 2 };

// "Serial port", "Network (TCP)", "Demo (built-in simulator)"; empty for other values.
std::string_view connectionKindName(ConnectionKind kind);
// "Detect (from the greeting)", "Grbl 1.1", "grblHAL"; empty for other values.
std::string_view firmwareChoiceName(FirmwareChoice choice);

struct MachineMacro {
  std::string name;
  std::string gcode;  // lines separated by line feeds
  bool operator==(const MachineMacro&) const = default;
};

struct MotionSetting {
  std::int64_t number = 0;  // a GRBL setting number
  std::string value;        // as the controller reported it
  bool operator==(const MotionSetting&) const = default;
};

// "Go to park": lift to the machine's top, then cross in machine
// coordinates, so the tool never travels at work height.
inline constexpr std::string_view kParkMacroName = "Go to park";
inline constexpr std::string_view kParkMacroGcode = "G53 G0 Z0\nG53 G0 X0 Y0";

struct MachineProfile {
  std::string name;
  ConnectionKind conn = ckSerial;
  std::string port;
  std::int64_t baud = 115200;
  std::string host;
  std::int64_t tcpPort = 23;
  FirmwareChoice firmware = fcDetect;
  std::int64_t rxBuffer = 0;       // bytes; 0 lets the link choose by firmware
  std::int64_t pollMs = 200;       // 50 to 2000
  std::array<double, 3> travel{};  // mm
  std::vector<double> jogSteps{0.1, 1, 10, 100};
  double jogFeedXY = 2000;  // mm/min
  double jogFeedZ = 600;
  double spindleRpm = 18000;  // on a laser: the default S value
  double spindleMax = 24000;
  double safeZ = 10;
  double probeThickness = 10;
  double probeFeed = 100;
  double probeDistance = 25;
  double probeRetract = 5;
  double probeLipX = 10;
  double probeLipY = 10;
  double probePlateSize = 55;
  double probeLipDrop = 15;
  bool laser = false;
  bool keyboardJog = false;
  bool stripComments = true;
  bool resetOnConnect = true;
  bool pauseOnToolChange = true;
  bool showEnvelope = true;
  bool showBed = true;
  bool softLimits = true;
  bool keepOutAvoid = true;
  std::vector<std::string> startup;
  std::int64_t wcs = 0;  // 0..5 for G54..G59
  std::vector<MachineMacro> macros;
  std::vector<MotionSetting> motion;
  std::string motionSaved;  // yyyy-MM-dd
  std::string uid;
  double modified = 0;  // seconds since 1970 UTC; 0 never stamped

  bool operator==(const MachineProfile&) const = default;
};

// The defaults, the given name and the "Go to park" macro.
MachineProfile newMachineProfile(std::string_view name);

// One profile; never fails: a missing or mistyped key keeps its default
// ("My machine" for the name), out-of-range values are clamped, an integer
// key takes only JSON integers within int64.
MachineProfile machineFromJson(const nlohmann::ordered_json& node);

// All 40 keys in field order.
nlohmann::ordered_json machineToJson(const MachineProfile& profile);
nlohmann::ordered_json macroToJson(const MachineMacro& macro);

struct LoadedMachines {
  std::vector<MachineProfile> profiles;  // never empty
  // Empty, or one line when the file was damaged: it names the file, the
  // reason and where the old bytes were kept (machines.json.bad).
  std::string message;
};

// A missing file silently gives the single default profile "My machine"; so
// does a damaged one (unreadable, not JSON, or not an array), with a message.
LoadedMachines loadMachines(const std::filesystem::path& path);

// The text saveMachines writes.
std::string machinesFileText(const std::vector<MachineProfile>& profiles);
// Writes the store atomically (two-space indentation), making its folder
// when missing; gives the reason on failure, empty on success. The old file
// is untouched by a failed save.
std::string saveMachines(const std::filesystem::path& path,
                         const std::vector<MachineProfile>& profiles);

// "Demo CNC" and "Demo Laser" on the built-in simulator.
MachineProfile demoCncProfile();
MachineProfile demoLaserProfile();

// Appends the demo profiles whose names are missing; how many (0 to 2).
int ensureDemoMachines(std::vector<MachineProfile>& profiles);
bool hasDemoMachines(const std::vector<MachineProfile>& profiles);

// Step sizes typed as numbers separated by spaces, commas or semicolons:
// positive, finite, without repeats, in typed order; 0.1, 1, 10, 100 when
// none is left.
std::vector<double> parseJogSteps(std::string_view text);

}  // namespace torlen
