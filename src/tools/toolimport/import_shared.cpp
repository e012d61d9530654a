/*
 * Conversions shared by the tool library readers: foreign material names and rates, text clean-up,
 * CSV parsing, and arcs and cutter outlines. The functions keep no state between calls; they
 * return new values or change the tool or point list handed to them. CSV text is first split by
 * parseCsv, after which csvField and csvNumber look up cells through a header map that the caller
 * supplies. A missing cell or an unreadable number gives an empty string or 0 instead of an
 * exception.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/constants.h"
#include "base/utf8.h"
#include "tools/toolimport/toolimport_steps.h"

namespace torlen {

namespace {

constexpr std::string_view kSharedSpace = " \t\n\v\f\r";

struct MaterialWords {
  std::initializer_list<std::string_view> words;
  std::initializer_list<std::string_view> materials;
};

// Words here must be upper case, because mapMaterials raises its input to upper case and compares
// whole words. One word may stand for several materials, as "WOOD" does.
const MaterialWords kMaterialWords[] = {
    {{"ALU", "ALUMINUM", "ALUMINIUM"}, {"Aluminium"}},
    {{"PINE", "SOFTWOOD", "SOFTWOODS"}, {"Softwood"}},
    {{"HARDWOOD", "HARDWOODS", "HARDTWOOD", "OAK", "MAPLE", "WALNUT"}, {"Hardwood"}},
    {{"WOOD", "WOODS"}, {"Softwood", "Hardwood"}},
    {{"PLY", "PLYWOOD"}, {"Plywood"}},
    {{"MDF", "HDF", "PARTICLEBOARD"}, {"MDF"}},
    {{"ACRYLIC", "PMMA", "PLEXIGLASS", "PLASTIC", "PLASTICS"}, {"Acrylic"}},
    {{"HDPE", "UHMW", "POLYETHYLENE"}, {"HDPE"}},
    {{"BRASS", "BRONZE", "COPPER"}, {"Brass"}},
    {{"STONE", "MARBLE", "GRANITE"}, {"Stone"}},
    {{"CORIAN"}, {"Solid surface"}},
    {{"FOAM"}, {"Foam"}},
};

void addOnce(std::vector<std::string>& list, std::string_view name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

}  // namespace

// "Oak & Maple (plywood)" splits into OAK, MAPLE and PLYWOOD and gives Hardwood, Plywood: the
// order follows the words and repeats are dropped. The result is empty when no word is known, and
// the caller must handle that.
std::vector<std::string> mapMaterials(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  for (char c : name) {
    if (std::string_view(" &()+,-/_").find(c) != std::string_view::npos) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      continue;
    }
    word += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  std::vector<std::string> result;
  for (const std::string& w : words) {
    for (const MaterialWords& entry : kMaterialWords) {
      if (std::find(entry.words.begin(), entry.words.end(), w) == entry.words.end()) continue;
      for (std::string_view material : entry.materials) addOnce(result, material);
    }
  }
  const auto has = [&](std::string_view w) {
    return std::find(words.begin(), words.end(), w) != words.end();
  };
  // The table matches single words only, so this two-word name is tested apart; the words may
  // stand anywhere in the name.
  if (has("SOLID") && has("SURFACE")) addOnce(result, "Solid surface");
  return result;
}

void addRates(Tool& tool, std::span<const std::string> materials, const ToolRate& rate) {
  // Read before the loop, since the loop itself adds rates and would hide that this is the tool's
  // first one.
  const bool hadRates = !tool.rates.empty();
  for (const std::string& material : materials) {
    // The first rate for a material wins; later ones for the same material are ignored.
    if (toolRateIndex(tool, material) >= 0) continue;
    ToolRate entry = rate;
    entry.material = material;
    tool.rates.push_back(std::move(entry));
  }
  if (!hadRates) {
    tool.passDepth = rate.passDepth;
    tool.stepover = rate.stepover;
    tool.spindleSpeed = rate.spindleSpeed;
    tool.feedRate = rate.feedRate;
    tool.plungeRate = rate.plungeRate;
  }
}

void removeUnnamedRates(Tool& tool) {
  std::erase_if(tool.rates, [](const ToolRate& rate) { return rate.material.empty(); });
}

void fitFluteToCone(Tool& tool) {
  if (tool.kind != tkVBit && tool.kind != tkEngraving) return;
  // Written as a negation so that a NaN angle is refused too. Angles of 0 or 180 would give no
  // usable cone height.
  if (!(tool.includedAngle > 0 && tool.includedAngle < 180)) return;
  const double h =
      (tool.diameter - tool.tipDiameter) * 0.5 / std::tan(tool.includedAngle / 2 * kPi / 180);
  // The flute is only ever lengthened. With diameter 10, tip 0 and a 90 degree angle the cone is 5
  // / tan(45°) = 5 high, so a flute of 3 becomes 5 and one of 8 stays.
  if (h > tool.fluteLength) tool.fluteLength = h;
}

std::string collapseSpaces(std::string_view text) {
  std::string out;
  std::size_t at = text.find_first_not_of(kSharedSpace);
  while (at != std::string_view::npos) {
    const std::size_t end = text.find_first_of(kSharedSpace, at);
    if (!out.empty()) out += ' ';
    out += text.substr(at, end == std::string_view::npos ? end : end - at);
    at = text.find_first_not_of(kSharedSpace, end);
  }
  return out;
}

ForeignRateUnits foreignRateUnits(std::int64_t code) {
  switch (code) {
    case 0:
      return {fuMmPerSec, 1};
    case 2:
      // The factor covers units the program has no name for here: 2 m/min becomes 2000 mm/min, and
      // in code 5 below 10 feet/min becomes 120 inch/min.
      return {fuMmPerMin, 1000};
    case 3:
      return {fuInchPerSec, 1};
    case 4:
      return {fuInchPerMin, 1};
    case 5:
      return {fuInchPerMin, 12};
    default:
      return {fuMmPerMin, 1};
  }
}

std::string trimSpace(std::string_view text) {
  return std::string(trimAsciiSpace(text, kSharedSpace));
}

std::string cleanFolderName(std::string_view name) {
  std::string out;
  for (char c : collapseSpaces(name)) {
    // Folder paths join names with "/", so a slash inside a name would read as another level.
    if (c == '/') {
      out += "\u2215";
    } else {
      out += c;
    }
  }
  return out;
}

void arcPoints(std::vector<Vec2>& points, Vec2 start, Vec2 end, double bulge) {
  const double dx = end.x - start.x, dy = end.y - start.y;
  const double c = std::hypot(dx, dy);
  // A bulge or point that is not finite gives a straight segment, as a tiny bulge does.
  if (!(std::abs(bulge) >= 1e-9) || !std::isfinite(bulge) || !(c >= 1e-12) || !std::isfinite(c)) {
    points.push_back(end);
    return;
  }
  // The bulge is the tangent of a quarter of the swept angle, so 1 is a half circle with its
  // centre on the chord. Beyond 1 the offset changes sign and the centre moves to the chord's
  // other side. From (0,0) to (2,0) with bulge 1, the centre is (1,0), the radius 1 and the sweep
  // π, passing through (1,-1).
  const double offset = ((1 - bulge * bulge) * c / 2) / (2 * bulge);
  const Vec2 centre{(start.x + end.x) / 2 - dy / c * offset,
                    (start.y + end.y) / 2 + dx / c * offset};
  const double r = std::hypot(start.x - centre.x, start.y - centre.y);
  const double a0 = std::atan2(start.y - centre.y, start.x - centre.x);
  const double sweep = 4 * std::atan(bulge);
  // |sweep| < 2π, so at most 72 steps.
  const auto n = std::max<std::int64_t>(
      2, static_cast<std::int64_t>(std::ceil(std::abs(sweep) / 0.08726646259971647)));
  for (std::int64_t i = 1; i < n; ++i) {
    const double a = a0 + static_cast<double>(i) * sweep / static_cast<double>(n);
    points.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  // The given end is used instead of a computed one, so the next segment joins without a rounding
  // gap.
  points.push_back(end);
}

// Points are radius and height, from the axis outward and up. With a = 6, b = 3, c = 1 and d = 0
// they run (0,0), (3,0), (3,1), then along the arc to (6,4), and end at (6,5.8), since t is 0.3 ×
// 6 = 1.8.
std::vector<Vec2> cornerRoundProfile(double a, double b, double c, double d) {
  std::vector<Vec2> points{{0, 0}};
  if (a > 1e-9) points.push_back({a / 2, 0});
  if (c > 0) points.push_back({a / 2, c});
  for (int i = 1; i <= 12; ++i) {
    const double theta = i * 7.5 * kPi / 180;
    points.push_back({a / 2 + b - b * std::cos(theta), c + b * std::sin(theta)});
  }
  double t = 0.3 * (a / 2 + b);
  if (t <= 1) t = 1;
  double top = b + c + t;
  if (d >= top) top = d;
  points.push_back({a / 2 + b, top});
  return points;
}

std::string validUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  return encodeUtf8(decodeUtf8(text));
}

std::string csvField(const CsvRow& row, const std::string& name) {
  const auto found = row.header->find(name);
  // A row may be shorter than the header; its missing cells read as empty.
  if (found == row.header->end() || found->second >= row.fields->size()) return "";
  return trimSpace((*row.fields)[found->second]);
}

double csvNumber(const CsvRow& row, const std::string& name) {
  std::string text = csvField(row, name);
  // from_chars does not accept a leading plus sign, so it is taken off first.
  if (text.starts_with('+')) text.erase(0, 1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return 0;
  return value;
}

std::vector<std::vector<std::string>> parseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  auto endRow = [&] {
    row.push_back(std::move(field));
    field.clear();
    // An empty line arrives as one empty field and is dropped, while a line holding just a comma
    // has two fields and is kept.
    if (!(row.size() == 1 && row[0].empty())) rows.push_back(std::move(row));
    row.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes, commas and line breaks are ordinary text, and a doubled quote stands for
      // one: "b ""c""" reads as b "c".
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endRow();
    } else {
      field += c;
    }
  }
  // Stores a last row that has no line break after it; after a final line break both are empty and
  // no extra row appears.
  if (!row.empty() || !field.empty()) endRow();
  return rows;
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  // Each Latin-1 byte equals its code point. The cast keeps bytes above 127 from turning negative
  // where char is signed.
  for (char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace torlen
