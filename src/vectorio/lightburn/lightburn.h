#pragma once

// LightBurn projects (".lbrn2", XML): the records that carry a project's layers, cut settings,
// cut-order options and shapes, and the import that fills them. Coordinates are the file's;
// only speeds convert (per second in the file, per minute here).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

enum LbrnLayerKind : std::uint8_t {
  lkCut = 0,
  lkScan = 1,
  lkScanCut = 2,
  lkOffset = 3,
  lkImage = 4,
  lkTool = 5,
};

// One layer (a CutSetting element) or one sub-layer of it. The field names are the file's
// element names.
struct LbrnCutSetting {
  std::int64_t index = -1;  // shapes refer to it by CutIndex; negative ones are dropped
  std::string name;
  LbrnLayerKind kind = lkCut;
  double speed = 0;  // per minute
  double maxPower = 0;
  double minPower = 0;
  std::int64_t numPasses = 1;  // at least 1
  double interval = 0;
  double angle = 0;
  bool crossHatch = false;
  bool bidir = true;
  double zOffset = 0;
  bool wobbleEnable = false;
  double wobbleStep = 0;
  double wobbleSize = 0;
  bool doOutput = true;
  std::int64_t priority = 0;
  bool perforate = false;
  double perfLen = 1.0;
  double perfSkip = 1.0;
  bool tabsEnabled = false;
  double tabSize = 0.5;
  std::int64_t tabCount = 1;     // at least 1
  std::int64_t tabCountMax = 1;  // at least 1
  bool tabsUseSpacing = false;
  double tabSpacing = 50.0;
  double tabCutPower = 0;
  bool skipInnerTabs = false;
  bool manualTabs = false;
  bool floodFill = false;
  double rampLength = 0;
  bool rampOuter = false;
  double angleIncrement = 0;
  std::string scanOpt;  // as written ("individual" ...)
  std::vector<LbrnCutSetting> subLayers;
};

// The project's cut-order options (its UIPrefs Optimize_ values).
struct LbrnOptimize {
  bool byLayer = false;
  bool byGroup = false;
  bool byPriority = false;
  bool innerToOuter = false;
  bool reduceTravel = false;
  bool allowReverse = false;
  bool chooseCorners = false;
  bool optimalEntryPoint = false;
  bool removeOverlaps = false;
  double overlapDist = 0;
  bool byDirection = false;
  bool reduceDirChanges = false;
  bool hideBacklash = false;
};

// One shape with every transform of it and its groups applied.
struct LbrnShape {
  std::string name;  // its layer's name, or a Text's string
  std::int64_t cutIndex = 0;
  bool grouped = false;             // a Group, or a Text of more than one path
  std::vector<Path> paths;          // each of two or more vertices; none for a Group
  std::vector<LbrnShape> children;  // a Group's members in file order
  std::vector<Vec2> tabs;
};

struct LbrnProject {
  std::vector<LbrnShape> shapes;            // top level, in file order
  std::vector<LbrnCutSetting> cutSettings;  // index 0 or more, in file order
  std::int64_t skippedShapes = 0;           // shapes of types not read, Texts without outline
  LbrnOptimize optimize;
  bool hasOptimize = false;  // the project had UIPrefs
};

// One layer handed to export: its settings, paths and the tab positions of each path.
struct LbrnExportLayer {
  LbrnCutSetting cut;
  std::vector<Path> paths;
  std::vector<std::vector<Vec2>> tabs;  // may be shorter than paths
};

// One entry of a vertex list; a control point without its flag is not used.
struct LbrnVertex {
  Vec2 p;
  Vec2 c0;  // for the curve that leaves this vertex
  Vec2 c1;  // for the curve that arrives here
  bool hasC0 = false;
  bool hasC1 = false;
};

// One entry of a primitive list: 'L' line, 'B' cubic ('A', 'C', 'S' alike), 'Q' quadratic, 'Z'
// the whole list as one closed polygon; a and b index the vertex list.
struct LbrnPrim {
  char kind = 'L';
  std::int64_t a = 0;
  std::int64_t b = 0;
};

// "C00" to "C29" below 30, then "T1", "T2" ...
std::string defaultCutName(std::int64_t index);
// "Cut", "Scan", "Scan+Cut", "Offset", "Image", "Tool"; empty for any other value.
std::string lbrnKindName(LbrnLayerKind kind);
// byPriority, innerToOuter, reduceTravel and allowReverse on, overlapDist 0.025.
LbrnOptimize defaultLbrnOptimize();

// The project of a LightBurn text. Malformed content is passed over. Raises ValueError
//   "not a LightBurn project" (no root element LightBurnProject),
//   "the path data of the project is damaged: a vertex index is too large",
//   "the project is too detailed to import: more than 50,000,000 points".
LbrnProject importLbrn2(std::string_view text);
// importLbrn2 of the file's text; IOError when it cannot be read.
LbrnProject importLbrn2File(const std::filesystem::path& path);

// The layers as a LightBurn project text: a 256-pixel thumbnail of all paths, the options, one
// CutSetting per layer and one Path shape per path of two or more vertices, coordinates as
// given. Names and scan options are escaped and cleared of what XML 1.0 cannot hold; a path with
// a point, control or bulge that is not finite is left out. Never fails.
std::string exportLbrn2(std::span<const LbrnExportLayer> layers, const LbrnOptimize& options);

// exportLbrn2 written to the file atomically; IOError when it cannot be written.
void exportLbrn2File(const std::filesystem::path& file, std::span<const LbrnExportLayer> layers,
                     const LbrnOptimize& options);

// The first 4096 bytes hold "<LightBurnProject".
bool looksLikeLbrn2(std::string_view text);

}  // namespace torlen
