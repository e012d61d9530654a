/*
 * Turns each line received from the controller into a ControllerResponse. parseResponseLine picks
 * the kind from the first characters and hands status reports, bracketed lines and greetings to
 * their own parsers. A status report is split into fields: the first gives the state, the others
 * fill a MachineStatus by key. The controller leaves some fields out of some reports, so a caller
 * completes a parsed status with fillFromLastWco and keepLastOverrides, passing in the earlier
 * values itself, as no state is held here.
 */
#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/number_text.h"

namespace torlen {
namespace {

// A derived position this close to zero is stored as exactly 0; the report's
// own rounding (3 decimals, 4 in inches) plus a tenth of a percent.
constexpr double kZeroTolerance = 0.001 * 1.001;
// One step of the fourth decimal in inches, 0.0001 * 25.4 = 0.00254 mm, because positions are
// already in mm when they are compared.
constexpr double kZeroToleranceInches = 0.00254 * 1.001;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `prefix` must be given in lower case or it cannot match.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lowerAscii(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool isResponseDigit(char c) { return c >= '0' && c <= '9'; }

// Calls fn with the number of every comma-separated piece, in order.
template <class Fn>
void forEachNumber(std::string_view text, Fn&& fn) {
  // Runs at least once, so an empty text yields a single 0. An empty piece still yields its 0,
  // which keeps later numbers in place: "1,,3" gives 1, 0, 3.
  for (;;) {
    std::size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    fn(decimalNumber(stripSpace(piece)).value_or(0.0));
    if (comma == std::string_view::npos) return;
    text.remove_prefix(comma + 1);
  }
}

// The first six numbers of the text into `out`, each times f; gives how many
// pieces the text has.
std::size_t readAxes(std::string_view text, double f, std::array<double, 6>& out) {
  std::size_t count = 0;
  forEachNumber(text, [&](double v) {
    // Pieces past the sixth are counted but not stored, so a longer list cannot write outside the
    // array.
    if (count < out.size()) out[count] = v * f;
    ++count;
  });
  return count;
}

// The first two numbers of the text and how many pieces it has.
struct FirstNumbers {
  // Goes on counting past the stored numbers, so a caller can tell a missing number from a 0 that
  // was sent.
  std::size_t count = 0;
  double first[3] = {0, 0, 0};
};

FirstNumbers firstNumbers(std::string_view text) {
  FirstNumbers out;
  forEachNumber(text, [&](double v) {
    if (out.count < 3) out.first[out.count] = v;
    ++out.count;
  });
  return out;
}

// Calls fn with each field of a status report without its brackets: the
// pieces between "|" characters, or in the older comma form the pieces
// between commas with each "key:" piece gathering the plain pieces after it.
template <class Fn>
void forEachStatusField(std::string_view text, Fn&& fn) {
  if (text.empty()) return;
  // A single bar anywhere selects the pipe form, where commas belong to the values and are left to
  // the field readers.
  if (text.find('|') != std::string_view::npos) {
    for (;;) {
      std::size_t bar = text.find('|');
      fn(text.substr(0, bar));
      if (bar == std::string_view::npos) return;
      text.remove_prefix(bar + 1);
    }
  }
  // A gathered field is a run of consecutive pieces, so it is a substring of
  // the text: [fieldBegin, fieldEnd).
  std::size_t fieldBegin = 0;
  std::size_t fieldEnd = 0;
  bool haveField = false;
  std::size_t at = 0;
  // In the comma form "Idle,MPos:1.000,2.000,WPos:0.000,0.000" gives three fields: "Idle",
  // "MPos:1.000,2.000" and "WPos:0.000,0.000".
  for (;;) {
    std::size_t comma = text.find(',', at);
    std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    std::string_view piece = text.substr(at, end - at);
    if (piece.find(':') != std::string_view::npos) {
      // A new key closes the field gathered so far, which is passed on before its bounds are
      // overwritten.
      if (haveField && fieldEnd > fieldBegin) fn(text.substr(fieldBegin, fieldEnd - fieldBegin));
      fieldBegin = at;
      fieldEnd = end;
      haveField = true;
    } else if (haveField && fieldEnd > fieldBegin) {
      fieldEnd = end;
    } else {
      // Plain pieces before the first key stand alone; the state word arrives this way.
      fn(piece);
    }
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  // No further key follows the last gathered field, so it is passed on here.
  if (haveField && fieldEnd > fieldBegin) fn(text.substr(fieldBegin, fieldEnd - fieldBegin));
}

// Uses work = machine - offset in whichever direction is needed. Positions and offset must both be
// in mm, and `inches` must already be set because it selects the tolerance. Machine 5.000 with
// offset 4.999 leaves 0.001, which is within 0.001001 and is stored as 0.
void deriveMissingPosition(MachineStatus& s) {
  // With both positions sent there is nothing to derive, and with neither there is nothing to
  // derive from.
  if (s.hasMachinePos == s.hasWorkPos) return;
  const double tolerance = s.inches ? kZeroToleranceInches : kZeroTolerance;
  auto snap = [tolerance](double v) { return std::fabs(v) <= tolerance ? 0.0 : v; };
  for (std::size_t i = 0; i < 6; ++i) {
    if (s.hasMachinePos) {
      s.workPos[i] = snap(s.machinePos[i] - s.workOffset[i]);
    } else {
      s.machinePos[i] = snap(s.workPos[i] + s.workOffset[i]);
    }
  }
  s.hasMachinePos = s.hasWorkPos = true;
}

// Handles one "key:value" field. Keys are matched with exact case, and an unknown key or a field
// without a colon changes nothing. The factor f applies to positions, offset and feed only;
// spindle speed, overrides and buffer counts have no length unit.
void readStatusField(MachineStatus& s, std::string_view field, double f) {
  std::size_t colon = field.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view key = field.substr(0, colon);
  std::string_view value = field.substr(colon + 1);
  if (key == "MPos" || key == "WPos") {
    bool machine = key == "MPos";
    std::size_t count = readAxes(value, f, machine ? s.machinePos : s.workPos);
    // Capped at 6, the size of the position arrays, so the count can serve as a loop limit over
    // them.
    s.axisCount = std::max<std::int64_t>(
        s.axisCount, static_cast<std::int64_t>(std::min<std::size_t>(count, 6)));
    (machine ? s.hasMachinePos : s.hasWorkPos) = true;
  } else if (key == "WCO") {
    // Only stored here. The missing position is derived after the last field, so WCO may stand
    // before or after MPos or WPos.
    readAxes(value, f, s.workOffset);
    s.hasWorkOffset = true;
  } else if (key == "F" || key == "FS") {
    FirstNumbers n = firstNumbers(value);
    s.feed = n.first[0] * f;
    // "F" carries the feed alone, and the spindle value then stays 0.
    if (key == "FS" && n.count >= 2) s.spindle = n.first[1];
    s.hasFeed = true;
  } else if (key == "Ov") {
    FirstNumbers n = firstNumbers(value);
    // An incomplete list is ignored whole. hasOverrides then stays false, which lets
    // keepLastOverrides supply the earlier values.
    if (n.count >= 3) {
      s.ovFeed = truncateToInt64(n.first[0]);
      s.ovRapid = truncateToInt64(n.first[1]);
      s.ovSpindle = truncateToInt64(n.first[2]);
      s.hasOverrides = true;
    }
  } else if (key == "Bf") {
    FirstNumbers n = firstNumbers(value);
    if (n.count >= 2) {
      s.plannerFree = truncateToInt64(n.first[0]);
      s.rxFree = truncateToInt64(n.first[1]);
      s.hasBuffer = true;
    }
  } else if (key == "Ln") {
    // An unreadable number leaves lineNumber at 0, but hasLine is still set because the field was
    // present.
    if (auto n = leadingInteger(value)) s.lineNumber = *n;
    s.hasLine = true;
  } else if (key == "Pn") {
    s.pins = std::string(value);
  } else if (key == "A") {
    s.accessories = std::string(value);
  }
}

// The tags whose lines are informational (rkInfo).
bool isInfoTag(std::string_view tag) {
  static constexpr std::string_view kInfoTags[] = {
      "OPT",  "AXS",        "BOARD",  "DRIVER",      "FIRMWARE", "FREE MEMORY",
      "HOME", "KINEMATICS", "NEWOPT", "NVS STORAGE", "PLUGIN",   "SIGNALS"};
  for (std::string_view t : kInfoTags) {
    if (tag == t) return true;
  }
  return false;
}

// "G54", "G28" and "G92" pass. The digit after the G keeps out other tags that begin with that
// letter.
bool isOffsetTag(std::string_view tag) {
  return tag == "TLO" || (tag.size() >= 3 && tag[0] == 'G' && isResponseDigit(tag[1]));
}

std::int64_t integerOr0(std::string_view text) { return leadingInteger(text).value_or(0); }

// Splits at every "|" into at most `limit` pieces' worth of views; gives the
// number of pieces (which may exceed the limit).
std::size_t splitBars(std::string_view text, std::string_view* pieces, std::size_t limit) {
  std::size_t count = 0;
  for (;;) {
    std::size_t bar = text.find('|');
    // "a|b|c" with a limit of 2 stores "a" and "b" and returns 3, so a caller must not use the
    // result as an index bound without checking it against the limit.
    if (count < limit) pieces[count] = text.substr(0, bar);
    ++count;
    if (bar == std::string_view::npos) return count;
    text.remove_prefix(bar + 1);
  }
}

void readSettingInfo(ControllerResponse& r, std::string_view value) {
  std::string_view p[8];
  std::size_t n = splitBars(value, p, 8);
  // Number, group and name are the least that is accepted; with fewer pieces `info` stays at its
  // defaults. Later pieces are optional, and those past the eighth are dropped.
  if (n < 3) return;
  SettingInfo& info = r.info;
  info.number = integerOr0(p[0]);
  info.group = integerOr0(p[1]);
  info.name = std::string(p[2]);
  if (n >= 4) info.unit = std::string(p[3]);
  if (n >= 5) info.dataType = integerOr0(p[4]);
  if (n >= 6) info.format = std::string(p[5]);
  if (n >= 7) info.minimum = std::string(p[6]);
  if (n >= 8) info.maximum = std::string(p[7]);
}

void readSettingGroup(ControllerResponse& r, std::string_view value) {
  std::string_view p[3];
  // A short line leaves `info` untouched although the kind is already set, so number 0 with an
  // empty name can mean an unreadable group.
  if (splitBars(value, p, 3) < 3) return;
  r.info.number = integerOr0(p[0]);
  r.info.group = integerOr0(p[1]);
  r.info.name = std::string(p[2]);
}

// `inner` comes without its brackets. Tags are matched with exact case. An unknown tag leaves the
// kind at rkOther and `text` as the whole stripped line, which the caller has already set.
void readBracketed(ControllerResponse& r, std::string_view inner) {
  std::size_t colon = inner.find(':');
  std::string_view tag = inner.substr(0, colon);
  std::string_view value =
      colon == std::string_view::npos ? std::string_view() : inner.substr(colon + 1);
  if (tag == "MSG" || tag == "GC" || tag == "VER" || tag == "HLP" || tag == "echo") {
    r.kind = tag == "MSG"   ? rkMessage
             : tag == "GC"  ? rkParserState
             : tag == "VER" ? rkVersion
             : tag == "HLP" ? rkHelp
                            : rkEcho;
    r.text = std::string(value);
  } else if (tag == "PRB") {
    r.kind = rkProbe;
    std::size_t second = value.find(':');
    r.values = parseNumberList(value.substr(0, second));
    // The part behind the second colon tells whether the probe made contact:
    // "PRB:1.000,2.000,-3.500:1" gives three values and true. Anything but exactly "1" is false.
    r.probeOk = second != std::string_view::npos && value.substr(second + 1) == "1";
  } else if (isInfoTag(tag)) {
    r.kind = rkInfo;
    r.tag = std::string(tag);
    r.text = std::string(value);
  } else if (tag == "SETTING") {
    r.kind = rkSettingInfo;
    readSettingInfo(r, value);
  } else if (tag == "SETTINGGROUP") {
    r.kind = rkSettingGroup;
    readSettingGroup(r, value);
  } else if (isOffsetTag(tag)) {
    r.kind = rkOffset;
    r.tag = std::string(tag);
    r.values = parseNumberList(value);
  }
}

}  // namespace

// The result is never empty: an empty text gives one 0.
std::vector<double> parseNumberList(std::string_view text) {
  std::vector<double> out;
  forEachNumber(text, [&](double v) { out.push_back(v); });
  return out;
}

StateField parseStateField(std::string_view field) {
  StateField out;
  std::size_t colon = field.find(':');
  if (colon != std::string_view::npos) {
    // "Hold:0" gives 0, while "Idle" without a colon, or a part that is not a number, gives -1.
    out.subState = leadingInteger(field.substr(colon + 1)).value_or(-1);
  }
  std::string_view word = field.substr(0, colon);
  struct Word {
    std::string_view text;
    MachineState state;
  };
  static constexpr Word kWords[] = {{"idle", msIdle},   {"run", msRun},     {"hold", msHold},
                                    {"jog", msJog},     {"alarm", msAlarm}, {"door", msDoor},
                                    {"check", msCheck}, {"home", msHome},   {"sleep", msSleep},
                                    {"tool", msTool}};
  for (const Word& w : kWords) {
    // The equal length turns the prefix test into a whole-word match in any letter case, so
    // "Running" is not taken for "run". A word without a match stays msUnknown.
    if (word.size() == w.text.size() && startsWithNoCase(word, w.text)) {
      out.state = w.state;
      break;
    }
  }
  return out;
}

MachineStatus parseStatusReport(std::string_view line, bool inches) {
  std::string_view text = stripSpace(line);
  // Each bracket is removed on its own, so a report that lacks one of them is still read.
  if (text.size() > 1 && text.front() == '<') text.remove_prefix(1);
  if (!text.empty() && text.back() == '>') text.remove_suffix(1);
  MachineStatus s;
  // The struct starts at 0, which is a real sub-state such as in "Hold:0"; -1 marks that none was
  // given.
  s.subState = -1;
  const double f = inches ? kMmPerInch : 1.0;
  bool first = true;
  forEachStatusField(text, [&](std::string_view field) {
    // The state is known by its place, not by a key, so the first field never reaches
    // readStatusField.
    if (first) {
      StateField state = parseStateField(field);
      s.state = state.state;
      s.subState = state.subState;
      first = false;
    } else {
      readStatusField(s, field, f);
    }
  });
  // Must be set before the derivation below, which reads it to choose the zero tolerance.
  s.inches = inches;
  // Without a WCO in this report the offset is unknown here, and the missing position is left to
  // fillFromLastWco.
  if (s.hasWorkOffset) deriveMissingPosition(s);
  return s;
}

Greeting parseGreeting(std::string_view line) {
  std::string_view text = stripSpace(line);
  Greeting g;
  // Both prefixes end in a space, so a bare "Grbl" is no greeting, and "grblHAL 1.1f" cannot match
  // the shorter one.
  if (startsWithNoCase(text, "grblhal ")) {
    g.firmware = fwGrblHal;
  } else if (startsWithNoCase(text, "grbl ")) {
    g.firmware = fwGrbl;
  } else {
    return g;
  }
  g.found = true;
  std::string_view rest = stripSpace(text.substr(text.find(' ') + 1));
  std::string_view version = rest.substr(0, rest.find(' '));
  // A word that opens with "[" is the start of the help hint, not a version. The greeting still
  // counts as found, with an empty version.
  if (!version.empty() && version.front() != '[') g.version = std::string(version);
  return g;
}

// The tests run from fixed markers to the loosest form, the greeting. A line that matches none
// keeps rkOther and its stripped text; `raw` holds the unstripped line in every case.
ControllerResponse parseResponseLine(std::string_view line) {
  ControllerResponse r;
  r.raw = std::string(line);
  std::string_view text = stripSpace(line);
  r.text = std::string(text);
  if (text.empty()) return r;
  if (text == "ok") {
    r.kind = rkOk;
  } else if (text.starts_with("error:") || text.starts_with("ALARM:")) {
    bool error = text[0] == 'e';
    r.kind = error ? rkError : rkAlarm;
    // Both prefixes are 6 characters long, so one offset serves errors and alarms.
    std::string_view rest = stripSpace(text.substr(6));
    if (auto code = leadingInteger(rest)) {
      r.code = *code;
      r.text = error ? errorText(*code) : alarmText(*code);
    } else {
      // An error sent as words, such as "error:Expected command letter", keeps its own wording and
      // gets code -1.
      r.code = -1;
      r.text = std::string(rest);
    }
  } else if (text[0] == '<') {
    r.kind = rkStatus;
    // Read as mm, since the line does not name its unit. For a controller that reports in inches
    // the caller has to parse `raw` again with `inches` true, or lengths come out 25.4 times too
    // small.
    r.status = parseStatusReport(text, false);
  } else if (text[0] == '$' && text.find('=') != std::string_view::npos) {
    r.kind = rkSetting;
    std::size_t equals = text.find('=');
    r.settingNumber = integerOr0(text.substr(1, equals - 1));
    std::string_view value = text.substr(equals + 1);
    // Older firmware follows the value with a comment: "$0=10 (step pulse, usec)".
    std::size_t comment = value.find(" (");
    // "10 (step pulse, usec)" becomes "10". A value that itself begins with " (" is kept whole, as
    // cutting it would leave nothing.
    if (comment != std::string_view::npos && comment > 0) value = value.substr(0, comment);
    r.settingValue = std::string(value);
  } else if (text[0] == '>' && text.size() >= 4 && text.ends_with(":ok")) {
    r.kind = rkStartupLine;
    // Drops 4 characters, the ">" and the ":ok": ">G54G20:ok" gives "G54G20".
    r.text = std::string(text.substr(1, text.size() - 4));
  } else if (text[0] == '[' && text.size() >= 2 && text.back() == ']') {
    readBracketed(r, text.substr(1, text.size() - 2));
  } else if (Greeting g = parseGreeting(text); g.found) {
    r.kind = rkGreeting;
    r.firmware = g.firmware;
    // For a greeting `text` holds just the version, which may be empty; the full line remains in
    // `raw`.
    r.text = std::move(g.version);
  }
  return r;
}

std::string_view machineStateName(MachineState state) {
  // Indexed by the enum value, so the order must follow MachineState exactly. A new state needs
  // its name at the same place.
  static constexpr std::string_view kNames[] = {"Disconnected", "Unknown", "Idle",  "Run",
                                                "Hold",         "Jog",     "Alarm", "Door",
                                                "Check",        "Home",    "Sleep", "Tool"};
  return state < std::size(kNames) ? kNames[state] : std::string_view();
}

std::string_view firmwareName(FirmwareKind firmware) {
  // Same order as FirmwareKind, for the same reason.
  static constexpr std::string_view kNames[] = {"Unknown", "Grbl", "grblHAL"};
  return firmware < std::size(kNames) ? kNames[firmware] : std::string_view();
}

std::string firmwareVersionText(FirmwareKind firmware, std::string_view version) {
  // The cut at the colon comes first, so points in any text behind it are not counted.
  std::string_view text = stripSpace(version.substr(0, version.find(':')));
  const std::size_t first = text.find('.');
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  // A version with fewer than two points, such as "1.1h", is kept whole.
  if (second != std::string_view::npos) text = text.substr(0, second);
  std::string out(firmwareName(firmware));
  if (!text.empty()) out += " " + std::string(text);
  return out;
}

// Expects the offset in mm. hasWorkOffset stays false, so a caller can still tell a filled-in
// offset from one that was sent and should be remembered.
void fillFromLastWco(MachineStatus& status, const std::array<double, 6>& lastWorkOffset) {
  if (status.hasWorkOffset) return;
  status.workOffset = lastWorkOffset;
  deriveMissingPosition(status);
}

void keepLastOverrides(MachineStatus& status, const MachineStatus& previous) {
  // Overrides in the new report win. If the previous status had none either, its accessories are
  // not copied.
  if (status.hasOverrides || !previous.hasOverrides) return;
  // Marking them as present lets the values pass on through a run of reports without Ov, each
  // completed from the one before.
  status.hasOverrides = true;
  status.ovFeed = previous.ovFeed;
  status.ovRapid = previous.ovRapid;
  status.ovSpindle = previous.ovSpindle;
  // An empty A value in such a report means it was not sent, not that everything is off, so the
  // earlier text is restored.
  status.accessories = previous.accessories;
}

}  // namespace torlen
