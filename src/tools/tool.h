#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

// The cutting tool and its cutting data. Every length of a tool is in mm,
// whatever inchUnits says; inchUnits only chooses how editors show it. Rates
// are in the tool's own feedUnits.

// The display names ("End Mill" ...) are also the values stored in tool JSON.
enum ToolKind : std::uint8_t {
  tkEndMill = 0,
  tkBallNose = 1,
  tkVBit = 2,
  tkTaperedBallNose = 3,
  tkEngraving = 4,
  tkRadiusedEndMill = 5,
  tkDrill = 6,
  tkThreadMill = 7,
  tkFormTool = 8,
  tkLaser = 9,
};

// The unit of feedRate and plungeRate; factors to mm/min 1, 60, 25.4, 1524.
enum FeedUnits : std::uint8_t {
  fuMmPerMin = 0,
  fuMmPerSec = 1,
  fuInchPerMin = 2,
  fuInchPerSec = 3,
};

// The cutting data of one tool in one material.
struct ToolRate {
  std::string material;  // as the material list names it
  double passDepth = 0;  // mm
  double stepover = 0;   // mm
  double spindleSpeed = 0;
  double feedRate = 0;  // in the tool's feedUnits
  double plungeRate = 0;
  double power = 0;  // laser power, percent
};

struct ToolOutline;

// A shared object; code that hands a tool to another thread hands it a
// cloneTool copy. The shape queries fill outlineCache, so even a const Tool
// belongs to one thread at a time.
struct Tool {
  std::int64_t id = 0;  // number within a library
  std::string name;
  ToolKind kind = tkEndMill;
  bool inchUnits = false;
  double diameter = 0;  // a laser's beam width; twice a form tool's largest radius
  // The flat tip of a V-bit, engraving tool or drill; a tapered ball nose's ball.
  double tipDiameter = 0;
  double includedAngle = 0;  // degrees, the full angle of the cone, taper or thread teeth
  double cornerRadius = 0;   // radiused end mill
  double fluteLength = 0;    // cutting length; a form tool's profile height
  std::int64_t numFlutes = 0;
  double passDepth = 0;
  double stepover = 0;
  double spindleSpeed = 0;  // rpm
  double feedRate = 0;
  double plungeRate = 0;
  FeedUnits feedUnits = fuMmPerMin;
  std::int64_t toolNumber = 0;  // in the machine's tool changer
  std::string notes;
  std::vector<ToolRate> rates;  // one entry per material, matched ignoring ASCII case
  double power = 0;             // laser power, percent
  double focalLength = 0;       // laser, mm
  // A form tool's side profile: x the radius, y the height above the tip.
  // Kept in normalizeProfile's form by every operation that sets it.
  std::vector<Vec2> profile;
  double shankDiameter = 0;  // 0 is unset
  double neckLength = 0;     // reduced neck between the cutting part and the shank
  double overallLength = 0;  // 0 is unset
  double threadPitch = 0;
  std::int64_t threadTeeth = 0;  // rows of teeth; 0 derives them from the flute length
  std::string folder;            // folder of the tool library
  bool shankGuessed = false;     // an importer estimated the shank diameter
  double price = 0;
  double lifeHours = 0;
  std::string uid;      // kept by the tool store, not in tool JSON
  double modified = 0;  // kept by the tool store, not in tool JSON
  // The outline of the current shape, built on first use; never saved and
  // never changed in place, so copies share it until one of them rebuilds.
  mutable std::shared_ptr<const ToolOutline> outlineCache;
};

using ToolPtr = std::shared_ptr<Tool>;

// Every field zero, empty or false but these: pass depth = diameter, stepover
// 0.4 × diameter, flute length 3 × diameter, 2 flutes, 90°, 18000 rpm, feed
// 1500, plunge 500 mm/min, tool number 1.
ToolPtr newTool(std::string name, ToolKind kind, double diameter);
// Every field copied; the outline cache is shared.
ToolPtr cloneTool(const Tool& tool);

// The names of the tables above; the empty text for a value out of range.
std::string_view toolKindName(ToolKind kind);
std::string_view feedUnitsName(FeedUnits units);
// The value whose name equals the text byte for byte; else End Mill or mm/min.
ToolKind parseToolKind(std::string_view text);
FeedUnits parseFeedUnits(std::string_view text);

double rateToMmMin(double value, FeedUnits units);
double rateFromMmMin(double value, FeedUnits units);
// The tool's rates in mm/min: what moves the machine.
double feedRateMmMin(const Tool& tool);
double plungeRateMmMin(const Tool& tool);
// The same time base (per minute or per second) in inch or mm.
FeedUnits feedUnitsForSystem(FeedUnits units, bool inch);
// Sets inchUnits and, when the feed units' length unit does not match, turns
// them to the other one with the rates (the tool's and every entry's) kept at
// the same speed: × 25.4 from inch, ÷ 25.4 to inch. Lengths stay in mm.
void setInchUnits(Tool& tool, bool inch);

// The tool's own cutting data with an empty material.
ToolRate toolOwnRate(const Tool& tool);
// Index in rates of the first entry for the material (ASCII case ignored), or -1.
std::int64_t toolRateIndex(const Tool& tool, std::string_view material);
// A copy of the material's entry, or toolOwnRate.
ToolRate findToolRate(const Tool& tool, std::string_view material);
// Copies the rate's six numbers into the tool's own cutting data.
void applyToolRate(Tool& tool, const ToolRate& rate);
// Replaces the material's entry (its name as given) or appends one.
void setToolRate(Tool& tool, std::string_view material, const ToolRate& rate);
void removeToolRate(Tool& tool, std::string_view material);
// stepover ÷ diameter × 100; 0 when the diameter is not positive.
double stepoverPercent(const Tool& tool);

// Both present, same kind, diameters less than 1e-6 apart.
bool sameKindAndDiameter(const Tool* a, const Tool* b);
// sameKindAndDiameter and the same name byte for byte.
bool sameTool(const Tool* a, const Tool* b);
// b equals a in everything but id and folder: their compact tool JSON texts
// match byte for byte (ill-formed UTF-8 in texts compared by its replacement).
bool sameToolData(const Tool& a, const Tool& b);

}  // namespace torlen
