/*
 * Turns a CSV tool export into import items, one row at a time, finding columns by their
 * lowercased header names. Lengths are scaled to millimetres as they are read, the type text and
 * the sizes then choose a tool kind, and the remaining fields are filled in on that same tool. A
 * row that cannot become a tool is skipped and the rest are still read. Text without the expected
 * header throws, with the result already emptied.
 */
#include <cmath>
#include <unordered_map>

#include "base/constants.h"
#include "base/errors.h"
#include "base/int_cast.h"
#include "base/utf8.h"
#include "tools/tool_profile.h"
#include "tools/toolimport/toolimport_steps.h"
#include "tools/trimmed_number.h"

namespace torlen {

namespace {

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

double degrees(double a) { return a * kPi / 180; }

// A whole number of a field, or nothing for one that is not finite or is beyond int64.
bool wholeNumber(double value, std::int64_t& out) {
  // The negated test also refuses NaN. The bound is 2^63, the first double past int64, so a value
  // that passes can be converted.
  if (!(value > 0 && value < 9223372036854775808.0)) return false;
  out = truncateToInt64(value);
  return true;
}

// The plain rule: a corner-rounding form tool, a radiused end mill or an end mill.
ToolPtr plainTool(const std::string& name, double d, double r, double f) {
  // A corner radius above half the diameter does not fit under an end mill: with d 6 the limit is
  // 3, so r 5 makes a form tool. Its diameter is then taken from the last point of the profile,
  // replacing d.
  if (r > d / 2 + 1e-6) {
    ToolPtr tool = newTool(name, tkFormTool, d);
    const std::vector<Vec2> profile = cornerRoundProfile(d, r, 0, f);
    setProfile(*tool, profile);
    tool->diameter = 2 * profile.back().x;
    return tool;
  }
  if (r > 0) {
    ToolPtr tool = newTool(name, tkRadiusedEndMill, d);
    tool->cornerRadius = r;
    return tool;
  }
  return newTool(name, tkEndMill, d);
}

ToolPtr taperedTool(const std::string& name, double d, double r, double f, double s, double a) {
  ToolPtr tool = newTool(name, tkTaperedBallNose, d);
  tool->tipDiameter = r > 0 ? 2 * r : d;
  const double r0 = tool->tipDiameter / 2;
  double r1 = 0;
  // r1 is the radius the cone should reach at its top: half of d when d is wider than the ball,
  // otherwise half the shaft. With neither there is nothing to compare against, so the angle is
  // taken as the side angle and the cone's width follows from the flute length.
  if (r > 0 && d > 2 * r + 1e-6) {
    r1 = d / 2;
  } else if (s > 0) {
    r1 = s / 2;
  } else {
    tool->diameter = 2 * (r0 + f * std::tan(degrees(a)));
    tool->includedAngle = 2 * a;
    return tool;
  }
  // The angle may be meant per side or for the whole cone, so the reading whose cone ends nearer
  // r1 wins. With r0 1, r1 3, f 20 and a 11.42, half the angle reaches about 3.0 and the full
  // angle about 5.0, so the side is 5.71 and the included angle 11.42.
  double side = a;
  if (f > 0 && std::abs(r0 + f * std::tan(degrees(a / 2)) - r1) <
                   std::abs(r0 + f * std::tan(degrees(a)) - r1)) {
    side = a / 2;
  }
  tool->diameter = 2 * r1;
  tool->includedAngle = 2 * side;
  return tool;
}

}  // namespace

// Looks at the first line only, with quotes dropped and case ignored, so quoted and bare headers
// match alike.
bool looksLikeCarbideCsv(std::span<const std::uint8_t> data) {
  std::string line;
  for (std::uint8_t b : data) {
    if (b == '\r' || b == '\n') break;
    if (b != '"') line += static_cast<char>(b);
  }
  line = lowerAscii(std::move(line));
  return line.find("diameter") != std::string::npos && line.find("type") != std::string::npos &&
         line.find("cornerradius") != std::string::npos;
}

void carbideCreateToolDatabase(std::span<const std::uint8_t> data, ToolImportResult& result) {
  result = {};
  std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  // A byte order mark left in place would become part of the first header name, and that column
  // would not be found.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::string text = isValidUtf8(bytes) ? std::string(bytes) : latin1ToUtf8(bytes);
  const std::vector<std::vector<std::string>> rows = parseCsv(text);
  const std::span<const std::uint8_t> textBytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                text.size());
  if (rows.empty() || !looksLikeCarbideCsv(textBytes)) {
    throw ValueError("not a Carbide Create tool library");
  }
  std::unordered_map<std::string, std::size_t> header;
  for (std::size_t i = 0; i < rows[0].size(); ++i) {
    // try_emplace keeps the first column when a header name is repeated.
    header.try_emplace(lowerAscii(trimSpace(rows[0][i])), i);
  }
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const CsvRow row{&header, &rows[r]};
    std::string name = csvField(row, "name");
    // Halves doubled quotes that are still in the name. The search resumes one past the kept
    // quote, so four in a row become two, not one.
    for (std::size_t at = name.find("\"\""); at != std::string::npos;
         at = name.find("\"\"", at + 1)) {
      name.erase(at, 1);
    }
    name = collapseSpaces(name);
    const std::string type = lowerAscii(csvField(row, "type"));
    const bool metric = csvField(row, "metric") == "1";
    const double h = metric ? 1 : kMmPerInch;
    const double d = csvNumber(row, "diameter") * h, radius = csvNumber(row, "cornerradius") * h,
                 f = csvNumber(row, "flutelength") * h, s = csvNumber(row, "shaftdiameter") * h;
    const double a = csvNumber(row, "angle");
    // A radius alone is enough to go on. A row with neither size and no name is dropped without a
    // warning.
    if (!(d > 0) && !(radius > 0)) {
      if (!name.empty()) result.warnings.push_back(name + ": no diameter");
      continue;
    }
    ToolPtr tool;
    if (type == "vee" || type == "engraver") {
      tool = newTool(name, tkVBit, d);
      tool->includedAngle = a > 0 ? a : 90;
      tool->fluteLength = 0;
    } else if (type == "end") {
      tool = newTool(name, radius > 0 ? tkRadiusedEndMill : tkEndMill, d);
      // The order of these branches matters: a ball or untyped row with an angle is a tapered tool
      // before the plain ball rule is tried.
      tool->cornerRadius = radius;
    } else if ((type == "ball" || type.empty()) && a > 0) {
      tool = taperedTool(name, d, radius, f, s, a);
    } else if (type == "ball" && (!(radius > 0) || radius >= d / 2 - 1e-6)) {
      // A ball whose radius is smaller than half the diameter falls through to plainTool: with d
      // 6, radius 3 is a ball nose and radius 1 a radiused end mill.
      tool = newTool(name, tkBallNose, d);
    } else if (type == "ball" || type.empty()) {
      tool = plainTool(name, d, radius, f);
    } else {
      result.warnings.push_back(name + ": a Carbide Create \"" + type + "\" has no Torlen kind");
      continue;
    }
    if (tool->name.empty()) {
      tool->name = std::string(toolKindName(tool->kind)) + " " +
                   (metric ? trimmedNumber(d, 3) + "mm" : trimmedNumber(d / kMmPerInch, 4) + "\"");
    }
    tool->inchUnits = !metric;
    if (f > 0 && tool->kind != tkFormTool && tool->kind != tkVBit) tool->fluteLength = f;
    if (s > 0) tool->shankDiameter = s;
    std::int64_t whole = 0;
    if (wholeNumber(csvNumber(row, "numflutes"), whole)) tool->numFlutes = whole;
    if (wholeNumber(csvNumber(row, "number"), whole)) tool->toolNumber = whole;
    tool->feedUnits = metric ? fuMmPerMin : fuInchPerMin;

    ToolRate rate;
    rate.spindleSpeed = csvNumber(row, "rpm");
    rate.feedRate = csvNumber(row, "feedrate");
    rate.plungeRate = csvNumber(row, "plungerate");
    const double depth = csvNumber(row, "depth") * h;
    rate.passDepth = depth > 0 ? depth : tool->diameter / 2;
    const double percent = csvNumber(row, "3dstepover");
    const bool ballLike = tool->kind == tkBallNose || tool->kind == tkTaperedBallNose ||
                          tool->kind == tkRadiusedEndMill;
    // The percentage counts only for ball-like kinds and only up to 100. A 6 mm ball nose at 10
    // percent steps 0.6 mm; without a usable percentage it steps 2.4 mm.
    rate.stepover =
        tool->diameter * (percent > 0 && percent <= 100 && ballLike ? percent / 100 : 0.4);
    const std::string unnamed[] = {""};
    addRates(*tool, unnamed, rate);
    // Emptying the list drops any rate the unnamed call put there, so only rates for mapped
    // materials remain in it.
    tool->rates.clear();
    const std::vector<std::string> materials = mapMaterials(csvField(row, "material"));
    if (!materials.empty()) addRates(*tool, materials, rate);
    fitFluteToCone(*tool);

    // The notes keep the name as the row gave it, even when the tool got a made-up name above.
    tool->notes = name;
    const std::string notes = csvField(row, "notes"), url = csvField(row, "url");
    if (!notes.empty()) tool->notes += "\n" + notes;
    if (!url.empty()) tool->notes += "\n" + url;

    ImportItem item;
    item.tool = tool;
    item.productId = csvField(row, "model");
    item.description = name;
    item.productLink = url;
    item.folder = cleanFolderName(csvField(row, "vendor"));
    item.kindText = "Carbide Create " + type;
    result.items.push_back(std::move(item));
  }
}

}  // namespace torlen
