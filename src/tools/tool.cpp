/*
 * Creates tools, names and parses their enums, converts feed units and keeps the cutting data per
 * material. Rates are stored in the tool's feedUnits, so setInchUnits has to convert the tool's
 * own rates and those of every entry together. The material functions find entries through
 * toolRateIndex, and copyCuttingData moves numbers between a tool and a rate without converting
 * them. The last functions compare tools, from kind and diameter up to the whole JSON text.
 */
#include "tools/tool.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/constants.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

// Indexed by ToolKind, so the order must follow the enum. parseToolKind searches the same strings,
// so after renaming a kind, text saved under the old name would come back as End Mill.
constexpr std::string_view kToolKindNames[] = {
    "End Mill",          "Ball Nose", "V-Bit",       "Tapered Ball Nose", "Engraving",
    "Radiused End Mill", "Drill",     "Thread Mill", "Form Tool",         "Laser",
};

// Names and factors are both indexed by FeedUnits and must stay in step; 1524 is 25.4 * 60.
constexpr std::string_view kFeedUnitsNames[] = {"mm/min", "mm/sec", "inch/min", "inch/sec"};
// Each unit in mm/min.
constexpr double kFeedUnitsFactors[] = {1, 60, 25.4, 1524};

// A value outside the table counts as mm/min, so the division in rateFromMmMin never meets a zero
// factor.
double feedFactor(FeedUnits units) {
  return units < std::size(kFeedUnitsFactors) ? kFeedUnitsFactors[units] : 1;
}

bool isInchUnits(FeedUnits units) { return units == fuInchPerMin || units == fuInchPerSec; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only A to Z are folded; other bytes, such as those of accented letters in UTF-8, must match
// exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// The six numbers of cutting data that a tool and a rate both hold.
template <typename To, typename From>
void copyCuttingData(To& to, const From& from) {
  to.passDepth = from.passDepth;
  to.stepover = from.stepover;
  to.spindleSpeed = from.spindleSpeed;
  to.feedRate = from.feedRate;
  to.plungeRate = from.plungeRate;
  to.power = from.power;
}

}  // namespace

ToolPtr newTool(std::string name, ToolKind kind, double diameter) {
  auto tool = std::make_shared<Tool>();
  tool->name = std::move(name);
  tool->kind = kind;
  tool->diameter = diameter;
  tool->passDepth = diameter;
  tool->stepover = 0.4 * diameter;
  tool->fluteLength = 3 * diameter;
  tool->numFlutes = 2;
  tool->includedAngle = 90;
  tool->spindleSpeed = 18000;
  tool->feedRate = 1500;
  tool->plungeRate = 500;
  tool->feedUnits = fuMmPerMin;
  tool->toolNumber = 1;
  return tool;
}

ToolPtr cloneTool(const Tool& tool) { return std::make_shared<Tool>(tool); }

std::string_view toolKindName(ToolKind kind) {
  return kind < std::size(kToolKindNames) ? kToolKindNames[kind] : std::string_view{};
}

std::string_view feedUnitsName(FeedUnits units) {
  return units < std::size(kFeedUnitsNames) ? kFeedUnitsNames[units] : std::string_view{};
}

ToolKind parseToolKind(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kToolKindNames); ++i) {
    if (kToolKindNames[i] == text) return static_cast<ToolKind>(i);
  }
  return tkEndMill;
}

FeedUnits parseFeedUnits(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kFeedUnitsNames); ++i) {
    if (kFeedUnitsNames[i] == text) return static_cast<FeedUnits>(i);
  }
  return fuMmPerMin;
}

double rateToMmMin(double value, FeedUnits units) { return value * feedFactor(units); }
double rateFromMmMin(double value, FeedUnits units) { return value / feedFactor(units); }
double feedRateMmMin(const Tool& tool) { return rateToMmMin(tool.feedRate, tool.feedUnits); }
double plungeRateMmMin(const Tool& tool) { return rateToMmMin(tool.plungeRate, tool.feedUnits); }

FeedUnits feedUnitsForSystem(FeedUnits units, bool inch) {
  bool perSecond = units == fuMmPerSec || units == fuInchPerSec;
  if (perSecond) return inch ? fuInchPerSec : fuMmPerSec;
  return inch ? fuInchPerMin : fuMmPerMin;
}

void setInchUnits(Tool& tool, bool inch) {
  // Set before the early return, because the display choice changes even when the feed units
  // already match.
  tool.inchUnits = inch;
  // Leaving when the length unit already matches means a repeated call does not convert twice.
  // Otherwise, going to inch, 1500 mm/min becomes 1500 / 25.4, about 59.06 inch/min.
  if (isInchUnits(tool.feedUnits) == inch) return;
  // Dividing by 25.4 keeps the round trip exact where multiplying by 1/25.4
  // would not (25.4 mm/sec must become exactly 1 inch/sec).
  auto convert = [inch](double& rate) { rate = inch ? rate / kMmPerInch : rate * kMmPerInch; };
  convert(tool.feedRate);
  convert(tool.plungeRate);
  for (ToolRate& rate : tool.rates) {
    convert(rate.feedRate);
    convert(rate.plungeRate);
  }
  tool.feedUnits = feedUnitsForSystem(tool.feedUnits, inch);
}

ToolRate toolOwnRate(const Tool& tool) {
  ToolRate rate;
  copyCuttingData(rate, tool);
  return rate;
}

std::int64_t toolRateIndex(const Tool& tool, std::string_view material) {
  for (std::size_t i = 0; i < tool.rates.size(); ++i) {
    if (equalsIgnoringAsciiCase(tool.rates[i].material, material)) {
      return static_cast<std::int64_t>(i);
    }
  }
  return -1;
}

ToolRate findToolRate(const Tool& tool, std::string_view material) {
  std::int64_t i = toolRateIndex(tool, material);
  return i >= 0 ? tool.rates[i] : toolOwnRate(tool);
}

// The numbers go in as they are, so the rates must already be in the tool's feedUnits.
void applyToolRate(Tool& tool, const ToolRate& rate) { copyCuttingData(tool, rate); }

void setToolRate(Tool& tool, std::string_view material, const ToolRate& rate) {
  std::int64_t i = toolRateIndex(tool, material);
  if (i < 0) {
    tool.rates.emplace_back();
    i = static_cast<std::int64_t>(tool.rates.size()) - 1;
  }
  // The reference is taken only now, since emplace_back may move the entries. The material
  // argument names the entry; rate.material is ignored.
  ToolRate& entry = tool.rates[i];
  entry.material = std::string(material);
  copyCuttingData(entry, rate);
}

void removeToolRate(Tool& tool, std::string_view material) {
  std::int64_t i = toolRateIndex(tool, material);
  if (i >= 0) tool.rates.erase(tool.rates.begin() + i);
}

double stepoverPercent(const Tool& tool) {
  // A stepover of 2.4 on a diameter of 6 gives 40; the test avoids dividing by zero.
  return tool.diameter > 0 ? tool.stepover / tool.diameter * 100 : 0;
}

bool sameKindAndDiameter(const Tool* a, const Tool* b) {
  return a && b && a->kind == b->kind && std::fabs(a->diameter - b->diameter) < 1e-6;
}

bool sameTool(const Tool* a, const Tool* b) {
  return sameKindAndDiameter(a, b) && a->name == b->name;
}

bool sameToolData(const Tool& a, const Tool& b) {
  // The copy takes over a's id and folder, so those two cannot make the JSON texts differ.
  Tool other = b;
  other.id = a.id;
  other.folder = a.folder;
  // The replacing handler keeps a text with ill-formed UTF-8 from raising.
  auto text = [](const Tool& tool) {
    return toolToJson(tool).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  };
  return text(a) == text(other);
}

}  // namespace torlen
