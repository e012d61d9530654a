/*
 * Builds the program that picks a saved job up in the middle. buildResumeProgram reads the lines
 * before the resume index in two ways: readModalWords gathers the modes they leave, and parseGcode
 * gives the point where they end. From these it writes a preamble, ordered so that the tool goes
 * to the safe height, travels, starts the spindle and only then feeds down, and appends the
 * remaining saved lines unchanged.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_parse.h"
#include "document/projectjson/project_json.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/machinejob/program_lines.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "post/readback/gcode_reader.h"

namespace torlen {

namespace {

// The modal state the prefix of a program leaves.
struct ResumeModes {
  // units is filled by buildResumeProgram before use. An empty spindle means stopped, an empty
  // workOffset or a tool of -1 means the prefix named none, and dwell holds a whole code line.
  std::string units, distance = "G90", plane = "G17", workOffset, feedMode = "G94";
  std::string spindle;
  double speed = 0, feed = 0;
  std::int64_t tool = -1;
  std::string dwell;
  bool mist = false, flood = false;
};

struct CodeWord {
  char letter = 0;
  double value = 0;
};

// Letters A to Z not after another letter, each with the number that follows it.
std::vector<CodeWord> codeWords(std::string_view code) {
  // Expects upper case, which upperCode provides. "X10Y-5" gives X 10 and Y -5; a letter without a
  // number, or one with a run such as "1-2" that from_chars does not read to its end, is skipped.
  std::vector<CodeWord> words;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c < 'A' || c > 'Z') continue;
    if (i > 0 && std::isalpha(static_cast<unsigned char>(code[i - 1]))) continue;
    std::size_t end = i + 1;
    while (end < code.size() && (std::isdigit(static_cast<unsigned char>(code[end])) ||
                                 code[end] == '.' || code[end] == '+' || code[end] == '-'))
      ++end;
    if (end == i + 1) continue;
    std::string_view number = code.substr(i + 1, end - i - 1);
    if (number.front() == '+') number.remove_prefix(1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc() && ptr == number.data() + number.size() && std::isfinite(value))
      words.push_back({c, value});
  }
  return words;
}

// Keeps decimal codes apart from their whole neighbours: G91.1 is 0.1 away from 91 and leaves the
// distance mode alone.
bool wordNear(double value, double target) { return std::fabs(value - target) <= 1e-6; }

// A whole number within 1e-6 in [from, to], else -1.
int wholeIn(double value, int from, int to) {
  const double r = std::round(value);
  // The range is tested before the cast, so a huge value cannot overflow int.
  if (!wordNear(value, r) || r < from || r > to) return -1;
  return static_cast<int>(r);
}

// Called line by line in program order, so the last word of a group wins. M7 and M8 add up until
// M9 clears both, and M5 clears the spindle but leaves the speed.
void readModalWords(ResumeModes& modes, std::string_view code) {
  for (const CodeWord& w : codeWords(code)) {
    switch (w.letter) {
      case 'G': {
        if (wordNear(w.value, 20)) modes.units = "G20";
        if (wordNear(w.value, 21)) modes.units = "G21";
        if (wordNear(w.value, 90)) modes.distance = "G90";
        if (wordNear(w.value, 91)) modes.distance = "G91";
        if (wordNear(w.value, 93)) modes.feedMode = "G93";
        if (wordNear(w.value, 94)) modes.feedMode = "G94";
        if (const int plane = wholeIn(w.value, 17, 19); plane >= 0)
          modes.plane = "G" + std::to_string(plane);
        if (const int offset = wholeIn(w.value, 54, 59); offset >= 0)
          modes.workOffset = "G" + std::to_string(offset);
        break;
      }
      case 'M':
        if (wordNear(w.value, 3)) modes.spindle = "M3";
        if (wordNear(w.value, 4)) modes.spindle = "M4";
        if (wordNear(w.value, 5)) modes.spindle.clear();
        if (wordNear(w.value, 7)) modes.mist = true;
        if (wordNear(w.value, 8)) modes.flood = true;
        if (wordNear(w.value, 9)) modes.mist = modes.flood = false;
        break;
      case 'S':
        modes.speed = w.value;
        break;
      case 'F':
        modes.feed = w.value;
        break;
      case 'T':
        modes.tool = static_cast<std::int64_t>(std::trunc(w.value));
        break;
      default:
        break;
    }
  }
}

std::string upperCode(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string jsonText(const nlohmann::ordered_json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The height of the stock top above the work zero: the saved setup's thickness when its Z zero
// is the bed, else 0.
double savedStockTop(const nlohmann::ordered_json& saved) {
  auto it = saved.find("job");
  if (it == saved.end() || !it->is_object()) return 0;
  const JobSetup setup = jobFromJson(*it);
  return setup.zZero == zzMachineBed && std::isfinite(setup.thickness) ? setup.thickness : 0;
}

}  // namespace

ResumeProgram buildResumeProgram(std::string_view savedJson, double safeZ) {
  const nlohmann::ordered_json saved = parseJson(savedJson);
  std::vector<std::string> lines;
  if (saved.is_object()) {
    // An entry that is not a string becomes an empty line instead of being dropped, so resumeIndex
    // still counts the same lines.
    auto it = saved.find("lines");
    if (it != saved.end() && it->is_array())
      for (const auto& line : *it) lines.push_back(line.is_string() ? line.get<std::string>() : "");
  }
  const auto n = static_cast<std::int64_t>(lines.size());
  std::int64_t r = 0;
  bool inches = false;
  std::string name, savedAt;
  if (saved.is_object()) {
    auto index = saved.find("resumeIndex");
    if (index != saved.end() && index->is_number_integer())
      r = std::clamp<std::int64_t>(index->get<std::int64_t>(), 0, n);
    auto in = saved.find("inches");
    inches = in != saved.end() && in->is_boolean() && in->get<bool>();
    name = jsonText(saved, "name");
    savedAt = jsonText(saved, "savedAt");
  }

  ResumeModes modes;
  modes.units = inches ? "G20" : "G21";
  std::string codes;
  bool previousSpins = false;
  // Only a G4 on the code line right after M3 or M4 is taken as the spindle's dwell; lines without
  // code in between are skipped first and do not break the pair.
  for (std::int64_t i = 0; i < r; ++i) {
    const std::string code = upperCode(lineCode(lines[static_cast<std::size_t>(i)]));
    if (code.empty()) continue;
    if (previousSpins && hasWord(code, "G4")) modes.dwell = code;
    previousSpins = hasWord(code, "M3") || hasWord(code, "M4");
    readModalWords(modes, code);
    codes += code;
    codes += '\n';
  }
  Vec3 point{0, 0, 0};
  const ParsedGcode parsed = parseGcode(codes, Vec3{0, 0, 0});
  if (!parsed.moves.empty())
    point = Vec3{parsed.moves.back().x, parsed.moves.back().y, parsed.moves.back().z};

  const double k = inches ? 1 / 25.4 : 1;
  // Taking the larger value keeps the safe height from lying below the point. With 18 mm stock
  // zeroed at the bed and safeZ 5 the lift is 23, or 5 with another Z zero, unless the point is
  // higher.
  const double lift = std::max(
      savedStockTop(saved.is_object() ? saved : nlohmann::ordered_json::object()) + safeZ, point.z);
  ResumeProgram out;
  std::vector<std::string>& p = out.lines;
  p.push_back("(Torlen: " + commentSafeText(name) + " resumed at line " + std::to_string(r + 1) +
              " of " + std::to_string(n) + ", saved " + commentSafeText(savedAt) + ")");
  p.push_back(modes.units);
  // The preamble's coordinates are absolute; a G91 of the program is put back as its last line.
  p.push_back("G90");
  p.push_back(modes.plane);
  if (!modes.workOffset.empty()) p.push_back(modes.workOffset);
  // The preamble's own feeds are per minute; inverse time comes back after the plunge.
  p.push_back("G94");
  // The T word comes without M6, so analyseProgram adds no tool change pause for it.
  if (modes.tool >= 0)
    p.push_back("T" + std::to_string(modes.tool) +
                " (the tool at the point, already in the spindle)");
  // Z goes first so that the travel in X and Y happens at the safe height.
  p.push_back("G0 Z" + formatCompact(lift * k, 3) + " (safe height)");
  p.push_back("G0 X" + formatCompact(point.x * k, 3) + " Y" + formatCompact(point.y * k, 3) +
              " (over the point)");
  if (!modes.spindle.empty()) {
    p.push_back(modes.spindle + (modes.speed > 0 ? " S" + formatCompact(modes.speed, 0) : ""));
    if (!modes.dwell.empty()) p.push_back(modes.dwell + " (spindle up to speed)");
  }
  if (modes.mist) p.push_back("M7");
  if (modes.flood) p.push_back("M8");
  if (!modes.mist && !modes.flood) p.push_back("M9");
  // Capped at 300 mm/min: a feed of 1200 plunges at 300, one of 200 stays 200, and in an inch
  // program the cap is about 11.8.
  const double plunge = modes.feed > 0 && modes.feed <= 300 * k ? modes.feed : 300 * k;
  p.push_back("G1 Z" + formatCompact(point.z * k, 3) + " F" + formatCompact(plunge, 1) +
              " (down to the point)");
  // In inverse time each feed move brings its own F, so none is restored; otherwise the plunge
  // feed would stay in force for the saved lines.
  if (modes.feedMode == "G93")
    p.push_back("G93");
  else if (modes.feed > 0)
    p.push_back("F" + formatCompact(modes.feed, 1));
  if (modes.distance == "G91") p.push_back("G91");
  // Counted before the saved lines are added, so it is also the index in out.lines of saved line
  // r, when r is below n.
  out.resumeLine = static_cast<std::int64_t>(p.size());
  for (std::int64_t i = r; i < n; ++i) p.push_back(lines[static_cast<std::size_t>(i)]);
  return out;
}

}  // namespace torlen
