#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct Tool;

// The parameter records of the 2D operations. Lengths in mm, angles in degrees, times in
// seconds; depths are positive below the material surface. Default member values are those of
// a fresh record; the default*Params functions give the defaults the form and the readers use.

enum CutSide : std::uint8_t {
  csOutside = 0,  // "Outside / Right"
  csInside = 1,   // "Inside / Left"
  csOnLine = 2,   // "On the line"
};

// In FlutingParams 0 is "Forward" (the drawn direction) and 1 "Reverse".
enum CutDirection : std::uint8_t {
  cdClimb = 0,
  cdConventional = 1,
};

enum RampKind : std::uint8_t {
  rkNone = 0,
  rkLinear = 1,
  rkZigzag = 2,
};

enum LeadKind : std::uint8_t {
  lkNone = 0,
  lkStraight = 1,
  lkArc = 2,
};

enum ClearStrategy : std::uint8_t {
  clOffset = 0,
  clRaster = 1,
  clAdaptive = 2,
};

enum ProfilePassOrder : std::uint8_t {
  ppLast = 0,
  ppFirst = 1,
  ppNone = 2,
};

enum PassMode : std::uint8_t {
  pmFromPassDepth = 0,
  pmEvenCount = 1,
  pmByHand = 2,
};

enum FlutingRamp : std::uint8_t {
  frNone = 0,
  frStart = 1,
  frEnd = 2,
  frBothEnds = 3,
  frFullLength = 4,
};

enum InlayKind : std::uint8_t {
  ikFemale = 0,
  ikMale = 1,
};

// How the depth between the start and cut depth is divided into passes; the last pass always
// lies at the cut depth.
struct PassPlan {
  PassMode mode = pmFromPassDepth;
  std::int64_t count = 0;      // passes of mode 1; at least 1 after reading
  double lastPass = 0;         // thickness of a thin last pass, 0 for none
  std::vector<double> depths;  // hand-placed pass depths of mode 2, as stored
};

struct FinishPass {
  bool enabled = false;
  double allowance = 0.25;  // the skin the other passes leave on the walls
  bool reverse = false;     // run the finishing pass the other way
};

struct AdaptiveSettings {
  double lift = 0.25;     // "Return lift"
  double helixAngle = 5;  // "Spiral angle", degrees
};

struct RampSettings {
  RampKind kind = rkNone;
  double distance = 10;  // length along the path over which the ramp descends
};

struct TabPosition {
  std::int64_t id = 0;  // source vector
  double t = 0;         // fraction of that vector's perimeter from its first point
};

struct TabSettings {
  bool enabled = false;
  std::int64_t count = 4;  // per closed vector
  double length = 8;       // along the toolpath
  double height = 2;       // up from the cut depth
  bool ramped = true;
  bool manual = false;  // positions used instead of count
  std::vector<TabPosition> positions;
};

struct LeadPosition {
  std::int64_t id = 0;
  double in = 0;  // perimeter fractions; integer parts ignored
  double out = 0;
};

struct LeadSettings {
  LeadKind kind = lkNone;
  double length = 3;                    // of a straight lead; the radius of an arc lead
  std::vector<LeadPosition> positions;  // used only when kind is not 0
};

struct ProfileParams {
  double startDepth = 0;
  double cutDepth = 6;
  double passDepth = 0;  // 0 or less: the tool's pass depth
  CutSide side = csOutside;
  CutDirection direction = cdClimb;
  double allowance = 0;  // added to the tool radius
  TabSettings tabs;
  RampSettings ramp;
  LeadSettings lead;
  bool reverse = false;
  PassPlan passes;
  FinishPass finish;
};

struct PocketParams {
  double startDepth = 0;
  double cutDepth = 5;
  double passDepth = 0;
  ClearStrategy strategy = clOffset;
  double rasterAngle = 0;
  CutDirection direction = cdClimb;
  double allowance = 0;
  ProfilePassOrder profilePass = ppLast;
  RampSettings ramp;
  std::shared_ptr<Tool> clearanceTool;  // the larger tool that clears first
  double clearanceStepover = 0;
  PassPlan passes;
  FinishPass finish;
  AdaptiveSettings adaptive;
};

struct DrillParams {
  double startDepth = 0;
  double cutDepth = 10;
  double peckDepth = 0;   // 0: no pecking
  double retractGap = 1;  // lift above the top of the hole between pecks
  double dwell = 0;       // seconds at the bottom
};

struct VCarveParams {
  double startDepth = 0;
  bool useFlatDepth = false;
  double flatDepth = 0;  // from the start depth
  std::shared_ptr<Tool> clearanceTool;
  ClearStrategy clearanceStrategy = clOffset;
  double sampling = 0;  // 0 or less: worked out from the outline length
  // Set only by the inlay generator, never stored: depth limits count from the surface.
  bool clearFromTop = false;
  AdaptiveSettings adaptive;
};

struct EngraveParams {
  double depth = 0;  // one pass; the form starts it at 0.5
};

struct FlutingParams {
  double startDepth = 0;
  double cutDepth = 3;
  double passDepth = 0;
  FlutingRamp ramp = frBothEnds;
  double rampLength = 20;
  bool smooth = true;
  CutDirection direction = cdClimb;  // 0 forward, 1 reverse
  PassPlan passes;
};

struct PrismParams {
  double startDepth = 0;
  double depth = 4;
  double passDepth = 0;
  CutDirection direction = cdClimb;
  PassPlan passes;
};

struct EdgeFormParams {
  double depth = 6;  // "Tip depth"
  double reach = 3;
  std::int64_t passes = 1;  // sideways into the edge
  CutSide side = csOutside;
  CutDirection direction = cdClimb;
  double lead = 10;
  double allowance = 0;
  bool plunge = false;
  bool exitHole = false;
  bool clearChips = false;
  double clearEvery = 20;
};

struct InlayParams {
  InlayKind kind = ikFemale;
  double depth = 4;
  double sideGap = 0.1;
  double bottomGap = 0.5;
  double stepHeight = 0;
  double surfaceGap = 2;
  double stepWidth = 10;
  double passDepth = 0;
  CutDirection direction = cdClimb;
  bool mirror = true;  // read as false when the key is missing
  std::shared_ptr<Tool> clearanceTool;
  ClearStrategy clearanceStrategy = clOffset;
  AdaptiveSettings adaptive;
};

// A fresh record is all zero; defaultTextureParams gives the form's values.
struct TextureParams {
  double startDepth = 0;
  double minDepth = 0;
  double maxDepth = 0;
  double minLength = 0;
  double maxLength = 0;
  double maxOverlap = 0;  // percent of the tool diameter
  double variation = 0;   // percent
  double angle = 0;
  double boundaryOffset = 0;
  bool useSelection = false;
  std::int64_t seed = 0;
};

ProfileParams defaultProfileParams();
PocketParams defaultPocketParams();
DrillParams defaultDrillParams();
VCarveParams defaultVCarveParams();
EngraveParams defaultEngraveParams();
FlutingParams defaultFlutingParams();
PrismParams defaultPrismParams();
EdgeFormParams defaultEdgeFormParams();
InlayParams defaultInlayParams();
// 0, 0.5, 1.5, 10, 30, 50, 50, 0, 0, true, 1.
TextureParams defaultTextureParams();
FinishPass defaultFinishPass();
AdaptiveSettings defaultAdaptiveSettings();

// Whether a record asks for a separate finishing pass: enabled with an allowance above 1e-9.
bool finishPassWanted(const FinishPass& finish);

// Whether a Profile runs its offset loops as the offset gives them (outlines anticlockwise):
// outside with conventional, inside with climb, on the line with climb; reverse turns it over.
bool profileRunsReversed(const ProfileParams& params);

// The left normal (-y, x) of the direction when a equals b, else the right normal (y, -x).
Vec2 sideNormal(bool a, Vec2 direction, bool b);

}  // namespace torlen
