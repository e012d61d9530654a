/*
 * Stores machine profiles as a JSON list and turns that list back into profiles, tolerating damage
 * at every level. Reading starts from a default profile and overwrites a field only where the file
 * holds a value of the right type, so older or hand-edited files still load. A store that cannot
 * be read or parsed is set aside and reported in a message, and loading still yields at least one
 * profile. Saving builds the complete text first and then replaces the file through an atomic
 * write. The demo machines are ordinary profiles, recognised only by name.
 */
#include "machine/machineprofiles/machineprofiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "base/errors.h"
#include "base/file_io.h"
#include "machine/number_text.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Names the profile made for an empty or damaged store, and any stored profile that has no name
// text of its own.
constexpr std::string_view kDefaultName = "My machine";
// A private-network address for a new profile to show as an example.
constexpr std::string_view kPlaceholderHost = "192.168.1.10";

// The pointer refers into node, so it is valid only while node lives unchanged. A missing key
// gives null, which callers take as "keep the default".
const Json* member(const Json& node, const char* key) {
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

// An integer key takes a JSON number without fraction or exponent within
// int64; 2.0 or 2^70 read as absent.
void readInteger(const Json& node, const char* key, std::int64_t& out) {
  const Json* v = member(node, key);
  if (!v) return;
  // The unsigned test must come first, because the library also reports unsigned values as
  // integers. 9223372036854775808 would otherwise be converted to int64 although it does not fit;
  // here it leaves out untouched.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      out = static_cast<std::int64_t>(u);
    }
  } else if (v->is_number_integer()) {
    out = v->get<std::int64_t>();
  }
}

void readReal(const Json& node, const char* key, double& out) {
  const Json* v = member(node, key);
  // Whole numbers count too, so 5 in the file reads as 5.0. Text, null or a missing key leaves the
  // caller's default.
  if (v && v->is_number()) out = v->get<double>();
}

void readBool(const Json& node, const char* key, bool& out) {
  const Json* v = member(node, key);
  if (v && v->is_boolean()) out = v->get<bool>();
}

void readString(const Json& node, const char* key, std::string& out) {
  const Json* v = member(node, key);
  if (v && v->is_string()) out = v->get<std::string>();
}

// Used for list elements, where a bad entry becomes 0 instead of being dropped, so the entries
// after it keep their positions.
double numberOr0(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }
std::string stringOrEmpty(const Json& v) {
  return v.is_string() ? v.get<std::string>() : std::string();
}

// A "motion" member name: a whole decimal number.
std::optional<std::int64_t> settingNumberOf(std::string_view key) {
  // A leading minus is allowed but must be followed by something: "-" and an empty key are both
  // refused, as is "12a".
  std::size_t digits = key.starts_with('-') ? 1 : 0;
  if (digits >= key.size()) return std::nullopt;
  for (std::size_t i = digits; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return std::nullopt;
  }
  return leadingInteger(key);
}

// The nlohmann prefix "[json.exception.parse_error.101] " says nothing to a user.
std::string plainJsonReason(const char* what) {
  std::string_view text = what;
  if (text.starts_with("[json.exception.")) {
    if (std::size_t end = text.find("] "); end != std::string_view::npos)
      text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// Keeps the bytes of a damaged store beside it and says so in one line.
std::string keepDamaged(const fs::path& path, const std::string& reason, const Bytes* bytes) {
  fs::path bad = path;
  bad += ".bad";
  std::string kept = "the old file was kept as " + bad.string();
  try {
    if (bytes) {
      writeFileAtomic(bad, *bytes);
    } else {
      // The error_code form of rename does not throw on a file system failure, which the catch
      // below, made for IOError, would not handle.
      std::error_code ec;
      fs::rename(path, bad, ec);
      if (ec) kept = "the old file could not be kept (" + ec.message() + ")";
    }
  } catch (const IOError& e) {
    kept = "the old file could not be kept (" + std::string(e.what()) + ")";
  }
  return "could not read the machines in " + path.string() + " (" + reason +
         "); they start again with \"" + std::string(kDefaultName) + "\" and " + kept;
}

// Whole, case-sensitive names.
bool hasProfileNamed(const std::vector<MachineProfile>& profiles, std::string_view name) {
  return std::any_of(profiles.begin(), profiles.end(),
                     [&](const MachineProfile& p) { return p.name == name; });
}

}  // namespace

std::string_view connectionKindName(ConnectionKind kind) {
  static constexpr std::string_view kNames[] = {"Serial port", "Network (TCP)",
                                                "Demo (built-in simulator)"};
  // The enum value is the index, so the names must stay in enum order. A value past the end gives
  // an empty name instead of reading beyond the array.
  return kind < std::size(kNames) ? kNames[kind] : std::string_view();
}

std::string_view firmwareChoiceName(FirmwareChoice choice) {
  static constexpr std::string_view kNames[] = {"Detect (from the greeting)", "Grbl 1.1",
                                                "grblHAL"};
  return choice < std::size(kNames) ? kNames[choice] : std::string_view();
}

// Also the source of defaults for machineFromJson: what is set here appears in each loaded profile
// whose file entry lacks the matching key.
MachineProfile newMachineProfile(std::string_view name) {
  MachineProfile p;
  p.name = std::string(name);
  p.host = std::string(kPlaceholderHost);
  p.macros.push_back({std::string(kParkMacroName), std::string(kParkMacroGcode)});
  return p;
}

MachineProfile machineFromJson(const Json& node) {
  MachineProfile p = newMachineProfile(kDefaultName);
  // An element that is not an object still becomes a default profile, so a stray value in the list
  // does not make the rest of the store unusable.
  if (!node.is_object()) return p;
  readString(node, "name", p.name);
  std::int64_t conn = p.conn;
  readInteger(node, "conn", conn);
  // Clamped as an integer before the cast, so the enum never holds a value outside 0 to 2: a
  // stored 7 becomes 2 and -1 becomes 0. The firmware choice below is treated alike.
  p.conn = static_cast<ConnectionKind>(std::clamp<std::int64_t>(conn, 0, 2));
  readString(node, "port", p.port);
  readInteger(node, "baud", p.baud);
  readString(node, "host", p.host);
  readInteger(node, "tcpPort", p.tcpPort);
  std::int64_t firmware = p.firmware;
  readInteger(node, "firmware", firmware);
  p.firmware = static_cast<FirmwareChoice>(std::clamp<std::int64_t>(firmware, 0, 2));
  readInteger(node, "rxBuffer", p.rxBuffer);
  readInteger(node, "pollMs", p.pollMs);
  // A stored 10 becomes 50 and 5000 becomes 2000.
  p.pollMs = std::clamp<std::int64_t>(p.pollMs, 50, 2000);
  if (const Json* travel = member(node, "travel"); travel && travel->is_array()) {
    // A short list changes only the axes it covers: [800] sets the first and leaves the other two
    // at their defaults. Elements after the third are ignored.
    for (std::size_t i = 0; i < 3 && i < travel->size(); ++i) p.travel[i] = numberOr0((*travel)[i]);
  }
  // An empty list counts as absent, so the default steps stay. The macros below follow the
  // opposite rule.
  if (const Json* steps = member(node, "jogSteps"); steps && steps->is_array() && !steps->empty()) {
    p.jogSteps.clear();
    for (const Json& v : *steps) p.jogSteps.push_back(numberOr0(v));
  }
  readReal(node, "jogFeedXY", p.jogFeedXY);
  readReal(node, "jogFeedZ", p.jogFeedZ);
  readReal(node, "spindleRpm", p.spindleRpm);
  readReal(node, "spindleMax", p.spindleMax);
  readReal(node, "safeZ", p.safeZ);
  readReal(node, "probeThickness", p.probeThickness);
  readReal(node, "probeFeed", p.probeFeed);
  readReal(node, "probeDistance", p.probeDistance);
  readReal(node, "probeRetract", p.probeRetract);
  readReal(node, "probeLipX", p.probeLipX);
  readReal(node, "probeLipY", p.probeLipY);
  readReal(node, "probePlateSize", p.probePlateSize);
  readReal(node, "probeLipDrop", p.probeLipDrop);
  readBool(node, "laser", p.laser);
  readBool(node, "keyboardJog", p.keyboardJog);
  readBool(node, "stripComments", p.stripComments);
  readBool(node, "resetOnConnect", p.resetOnConnect);
  readBool(node, "pauseOnToolChange", p.pauseOnToolChange);
  readBool(node, "showEnvelope", p.showEnvelope);
  readBool(node, "showBed", p.showBed);
  readBool(node, "softLimits", p.softLimits);
  readBool(node, "keepOutAvoid", p.keepOutAvoid);
  if (const Json* startup = member(node, "startup"); startup && startup->is_array()) {
    // A line that is not text is kept as an empty one, so the number of lines matches the file.
    for (const Json& line : *startup) p.startup.push_back(stringOrEmpty(line));
  }
  readInteger(node, "wcs", p.wcs);
  p.wcs = std::clamp<std::int64_t>(p.wcs, 0, 5);
  if (const Json* macros = member(node, "macros"); macros && macros->is_array()) {
    // Clearing even for an empty list matters: a profile saved without macros would otherwise get
    // the default park macro back on each load. Only a missing key, or one that is not a list,
    // keeps the default.
    p.macros.clear();
    for (const Json& m : *macros) {
      MachineMacro macro;
      if (m.is_object()) {
        if (const Json* name = member(m, "name")) macro.name = stringOrEmpty(*name);
        if (const Json* gcode = member(m, "gcode")) macro.gcode = stringOrEmpty(*gcode);
      }
      p.macros.push_back(std::move(macro));
    }
  }
  if (const Json* motion = member(node, "motion"); motion && motion->is_object()) {
    for (const auto& [key, value] : motion->items()) {
      // Members whose names are not whole numbers are skipped. A value that is not text keeps its
      // number with an empty string.
      if (auto number = settingNumberOf(key)) p.motion.push_back({*number, stringOrEmpty(value)});
    }
  }
  readString(node, "motionSaved", p.motionSaved);
  readString(node, "uid", p.uid);
  readReal(node, "modified", p.modified);
  return p;
}

Json macroToJson(const MachineMacro& macro) {
  Json node = Json::object();
  node["name"] = macro.name;
  node["gcode"] = macro.gcode;
  return node;
}

// Keys appear in the file in the order they are assigned here, because the JSON type keeps
// insertion order. Each key must match the one machineFromJson reads, or the field silently
// returns to its default on the next load.
Json machineToJson(const MachineProfile& p) {
  // Reals stay reals in the text ("2000.0"), integers stay integers.
  auto real = [](double v) { return Json(static_cast<double>(v)); };
  Json node = Json::object();
  node["name"] = p.name;
  node["conn"] = static_cast<std::int64_t>(p.conn);
  node["port"] = p.port;
  node["baud"] = p.baud;
  node["host"] = p.host;
  node["tcpPort"] = p.tcpPort;
  node["firmware"] = static_cast<std::int64_t>(p.firmware);
  node["rxBuffer"] = p.rxBuffer;
  node["pollMs"] = p.pollMs;
  node["travel"] = Json::array({real(p.travel[0]), real(p.travel[1]), real(p.travel[2])});
  Json steps = Json::array();
  for (double s : p.jogSteps) steps.push_back(real(s));
  node["jogSteps"] = std::move(steps);
  node["jogFeedXY"] = real(p.jogFeedXY);
  node["jogFeedZ"] = real(p.jogFeedZ);
  node["spindleRpm"] = real(p.spindleRpm);
  node["spindleMax"] = real(p.spindleMax);
  node["safeZ"] = real(p.safeZ);
  node["probeThickness"] = real(p.probeThickness);
  node["probeFeed"] = real(p.probeFeed);
  node["probeDistance"] = real(p.probeDistance);
  node["probeRetract"] = real(p.probeRetract);
  node["probeLipX"] = real(p.probeLipX);
  node["probeLipY"] = real(p.probeLipY);
  node["probePlateSize"] = real(p.probePlateSize);
  node["probeLipDrop"] = real(p.probeLipDrop);
  node["laser"] = p.laser;
  node["keyboardJog"] = p.keyboardJog;
  node["stripComments"] = p.stripComments;
  node["resetOnConnect"] = p.resetOnConnect;
  node["pauseOnToolChange"] = p.pauseOnToolChange;
  node["showEnvelope"] = p.showEnvelope;
  node["showBed"] = p.showBed;
  node["softLimits"] = p.softLimits;
  node["keepOutAvoid"] = p.keepOutAvoid;
  node["startup"] = p.startup;
  node["wcs"] = p.wcs;
  Json macros = Json::array();
  for (const MachineMacro& m : p.macros) macros.push_back(macroToJson(m));
  node["macros"] = std::move(macros);
  Json motion = Json::object();
  // JSON member names are text, so the number is written as a string. If a number occurs twice in
  // the list, the later value replaces the earlier.
  for (const MotionSetting& s : p.motion) motion[std::to_string(s.number)] = s.value;
  node["motion"] = std::move(motion);
  node["motionSaved"] = p.motionSaved;
  node["uid"] = p.uid;
  node["modified"] = real(p.modified);
  return node;
}

// Ends in one of three ways: a missing file gives the default machine without a message, a damaged
// one gives the default machine with a message, and a good one gives its own list.
LoadedMachines loadMachines(const fs::path& path) {
  LoadedMachines out;
  std::error_code ec;
  // Does not follow links, so a link whose target is gone still counts as present and goes on to
  // the read attempt instead of passing for a first start.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (!ec && status.type() != fs::file_type::not_found) {
    Bytes bytes;
    bool readable = true;
    try {
      bytes = readWholeFile(path);
    } catch (const IOError&) {
      readable = false;
    }
    if (!readable) {
      out.message = keepDamaged(path, "it cannot be read", nullptr);
    } else {
      Json root;
      std::string reason;
      try {
        root = Json::parse(bytes.begin(), bytes.end());
      } catch (const Json::exception& e) {
        reason = plainJsonReason(e.what());
      }
      // Checked only when parsing succeeded, so a parse error keeps its own more exact reason.
      if (reason.empty() && !root.is_array()) reason = "its top level is not a list of machines";
      if (!reason.empty()) {
        out.message = keepDamaged(path, reason, &bytes);
      } else {
        for (const Json& element : root) out.profiles.push_back(machineFromJson(element));
      }
    }
  }
  // Also covers a valid file holding an empty list, so callers can rely on there being a first
  // profile.
  if (out.profiles.empty()) out.profiles.push_back(newMachineProfile(kDefaultName));
  return out;
}

std::string machinesFileText(const std::vector<MachineProfile>& profiles) {
  // The text is indented by two blanks, and characters beyond ASCII are written as they are, not
  // as escapes.
  Json root = Json::array();
  for (const MachineProfile& p : profiles) root.push_back(machineToJson(p));
  // Bytes that are not UTF-8 (a typed port name, say) are replaced, not refused.
  std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  return text;
}

// Returns an empty string on success and otherwise a message to show; an IOError from the write
// does not reach the caller.
std::string saveMachines(const fs::path& path, const std::vector<MachineProfile>& profiles) {
  const fs::path folder = path.parent_path();
  // A bare file name has no parent path, and then there is no folder to create. A folder that
  // already exists is no error.
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot create folder " + folder.string() + ": " + ec.message();
  }
  try {
    writeFileAtomic(path, machinesFileText(profiles));
  } catch (const IOError& e) {
    return e.what();
  }
  return {};
}

// The name must stay equal to the text that hasDemoMachines and ensureDemoMachines search for;
// otherwise each call of the latter would add another copy.
MachineProfile demoCncProfile() {
  MachineProfile p = newMachineProfile("Demo CNC");
  p.conn = ckDemo;
  p.firmware = fcGrbl;
  p.travel = {800, 760, 100};
  p.resetOnConnect = false;
  return p;
}

MachineProfile demoLaserProfile() {
  MachineProfile p = newMachineProfile("Demo Laser");
  p.conn = ckDemo;
  p.firmware = fcGrbl;
  p.travel = {400, 400, 50};
  p.resetOnConnect = false;
  p.laser = true;
  p.spindleRpm = 500;
  p.spindleMax = 1000;
  // Removes the park macro that newMachineProfile put in, so this profile starts with none.
  p.macros.clear();
  return p;
}

bool hasDemoMachines(const std::vector<MachineProfile>& profiles) {
  return hasProfileNamed(profiles, "Demo CNC") && hasProfileNamed(profiles, "Demo Laser");
}

// Adds only what is missing, the CNC before the laser, and returns how many were added, from 0 to
// 2. A demo machine that was renamed counts as missing and is added again. Appending may move the
// list's storage, so references to its profiles must not be kept across the call.
int ensureDemoMachines(std::vector<MachineProfile>& profiles) {
  const bool cnc = hasProfileNamed(profiles, "Demo CNC");
  const bool laser = hasProfileNamed(profiles, "Demo Laser");
  if (!cnc) profiles.push_back(demoCncProfile());
  if (!laser) profiles.push_back(demoLaserProfile());
  return (cnc ? 0 : 1) + (laser ? 0 : 1);
}

// Keeps the typed order and drops repeats and values that are not above zero: "0.1, 1;1 -5" gives
// {0.1, 1}. The comma followed by a blank only produces an empty piece between them.
std::vector<double> parseJogSteps(std::string_view text) {
  std::vector<double> steps;
  for (;;) {
    const std::size_t end = text.find_first_of(" ,;");
    // At the last piece end is npos, and substr then takes all that is left; the loop stops after
    // handling it.
    std::string_view piece = stripSpace(text.substr(0, end));
    if (auto v = decimalNumber(piece);
        v && *v > 0 && std::find(steps.begin(), steps.end(), *v) == steps.end()) {
      steps.push_back(*v);
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  // Input without a single usable step gives the standard set, so the result is never empty.
  if (steps.empty()) return {0.1, 1, 10, 100};
  return steps;
}

}  // namespace torlen
