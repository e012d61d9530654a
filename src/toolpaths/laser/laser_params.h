#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "toolpaths/params/params.h"

namespace torlen {

// The parameter records of Laser Cut, Laser Fill and Laser Picture. Lengths in mm, angles in
// degrees, powers in percent of the laser's maximum. Default member values are the defaults.

struct LaserCutParams {
  CutSide side = csOnLine;  // outside is right of an open vector, inside left
  CutDirection direction = cdClimb;
  std::int64_t passes = 1;  // all at the same height
  double zOffset = 0;       // added to the burn height
  double simDepth = 0;      // preview depth; 0 is through the material
  bool wobble = false;
  double wobbleStep = 0.05;  // travel per circle
  double wobbleSize = 0.1;   // circle diameter
  bool perforate = false;
  double perfCut = 1.0;   // burnt dash
  double perfSkip = 1.0;  // unburnt gap
  bool tabs = false;      // on closed shapes only
  double tabSize = 0.5;
  std::int64_t tabCount = 4;  // by spacing: the fewest
  bool tabsBySpacing = false;
  double tabSpacing = 50.0;
  std::int64_t tabCountMax = 10;
  double tabPower = 0;  // 0 leaves the beam off across the tabs
  bool skipInnerTabs = false;
  bool manualTabs = false;
  std::vector<TabPosition> tabPositions;
  bool innerFirst = true;
  bool shortestTravel = true;
  bool allowReverse = false;  // open vectors from either end
  bool bestStart = false;     // closed shapes from the point nearest the beam
  bool startAtCorner = false;
  bool removeOverlaps = false;
  double overlapDist = 0.025;  // lines closer than this are one
};

enum LaserFillPattern : std::uint8_t {
  lfLines = 0,
  lfRings = 1,  // offset rings inwards
};

struct LaserFillParams {
  double angle = 0;  // of the burn lines from the X axis, in [0, 360)
  bool bidirectional = true;
  bool crosshatch = false;  // a second set at angle + 90
  bool outline = false;     // trace the vectors after the fill
  double zOffset = 0;
  double simDepth = 0.3;
  LaserFillPattern pattern = lfLines;
  std::int64_t passes = 1;
  double angleStep = 0;  // turn of the lines on each later pass
  bool eachShape = false;
  bool floodFill = false;
  double rampLength = 0;  // power rise from the edges; 0 is off
  bool rampOuter = false;
  double minPower = 0;  // at the edge of the ramp
};

struct LaserPictureParams {
  double minPower = 0;    // at white
  double maxPower = 100;  // at black
  bool invert = false;
  double gamma = 1.0;
  bool bidirectional = true;
  bool skipWhite = true;  // rapid across white runs, skip empty rows
  double zOffset = 0;
  double simDepth = 0.3;
};

LaserCutParams defaultLaserCutParams();
LaserFillParams defaultLaserFillParams();
LaserPictureParams defaultLaserPictureParams();

// The records are values; these are an assignment and a clearing of the tab positions.
inline void copyLaserCutParams(LaserCutParams& to, const LaserCutParams& from) { to = from; }
inline void destroyLaserCutParams(LaserCutParams& params) { params.tabPositions = {}; }

// One key per field in field order: bytes and int64 as integers, the rest as floats and
// booleans; "tabPositions" an array of {"id", "t"}. Readers start from the defaults and never
// fail: a value of the wrong kind or a missing key keeps the default (a float field takes an
// integer too, an integer field only an integer within the int64 range), enumerations are
// clamped in 64 bits, counts below 1 read 1 and the fill angle is brought into [0, 360). A node
// that is not an object gives the defaults.
nlohmann::ordered_json laserCutParamsToJson(const LaserCutParams& params);
nlohmann::ordered_json laserFillParamsToJson(const LaserFillParams& params);
nlohmann::ordered_json laserPictureParamsToJson(const LaserPictureParams& params);
LaserCutParams laserCutParamsFromJson(const nlohmann::ordered_json& node);
LaserFillParams laserFillParamsFromJson(const nlohmann::ordered_json& node);
LaserPictureParams laserPictureParamsFromJson(const nlohmann::ordered_json& node);

}  // namespace torlen
