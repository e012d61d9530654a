/*
 * Builds ready-made cutting tools for tests and gives points a readable form in failure messages.
 * Each builder starts from newTool and then overwrites the fields that matter for its tool; form
 * tools also get an outline, mostly from formProfile. The lists are built afresh on each call, so
 * a test may change a tool it receives without affecting later callers. Tests may pick tools by
 * position, which makes the order of the rows part of the contract.
 */
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/tool.h"
#include "tools/tool_profile.h"

namespace torlen {

// Points in test messages as (x, y).
inline void PrintTo(const Vec2& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

}  // namespace torlen

namespace torlen::test {

// Tools of the program's built-in set, made here as the set makes them
// (newTool, then the set's values), for the shape tests and the benchmark.

inline ToolPtr builtinEndMill6() {
  ToolPtr tool = newTool("End Mill 6mm", tkEndMill, 6);
  tool->fluteLength = 22;
  tool->passDepth = 3;
  tool->stepover = 2.4;
  tool->shankDiameter = 6;
  tool->overallLength = 57;
  return tool;
}

// Width serves twice, as the tool's diameter and as the profile's width. The neck here shapes the
// profile, while neckLength is stored on the tool itself.
struct FormToolRow {
  const char* name;
  FormProfileKind kind;
  double width, height, neck;  // formProfile's arguments
  double shank, neckLength;
};

// Profiles from formProfile (angle 14) with shank and neck; the moulding of
// two beads from its points.
inline std::vector<ToolPtr> builtinFormTools() {
  // Positions matter: the description test expects the T-slot cutter at index 0 and the round-over
  // at index 5.
  static const FormToolRow kRows[] = {
      {"T-Slot Cutter 20mm", fpTSlot, 20, 5, 8, 8, 20},
      {"Keyhole Cutter 9.5mm (3/8\")", fpKeyhole, 9.5, 3.5, 4.8, 6.35, 6},
      {"Dovetail 12.7mm 14deg", fpDovetail, 12.7, 12.7, 6.35, 6.35, 5},
      {"Undercut Cove 16mm (barrel)", fpBarrel, 16, 16, 6, 6, 10},
      {"Half-Round Edge 19mm", fpBullnose, 19, 12.7, 8, 8, 8},
      {"Round-Over 6.35mm radius", fpEdgeRound, 25.4, 6.35, 0, 0, 0},
  };
  std::vector<ToolPtr> tools;
  for (const FormToolRow& row : kRows) {
    ToolPtr tool = newTool(row.name, tkFormTool, row.width);
    setProfile(*tool, formProfile(row.kind, row.width, row.height, row.neck, 14));
    tool->shankDiameter = row.shank;
    tool->neckLength = row.neckLength;
    tools.push_back(tool);
  }
  ToolPtr moulding = newTool("Classical Moulding 25mm (two beads)", tkFormTool, 25);
  // The x values are distances from the axis, so the widest point, 12.5, is half the diameter of
  // 25. The outline narrows to 8 between heights 8 and 10, which separates the two beads.
  setProfile(*moulding, std::vector<Vec2>{{0, 0},
                                          {7, 0},
                                          {12.5, 3},
                                          {12.5, 6},
                                          {8, 8},
                                          {8, 10},
                                          {12.5, 12},
                                          {12.5, 15},
                                          {8, 16.5}});
  moulding->shankDiameter = 12.7;
  moulding->neckLength = 6;
  tools.push_back(moulding);
  ToolPtr ball = newTool("Undercut Ball 12mm (lollipop)", tkFormTool, 12);
  setProfile(*ball, formProfile(fpBarrel, 12, 12, 4, 14));
  ball->shankDiameter = 6.35;
  ball->neckLength = 14;
  tools.push_back(ball);
  return tools;
}

struct ThreadMillRow {
  const char* name;
  double diameter, flute, shank, neck, pitch;
  std::int64_t teeth;
};

inline std::vector<ToolPtr> builtinThreadMills() {
  // In the first three rows the flute length is teeth times pitch, for example 12 x 1.25 = 15 and
  // 8 x 1.27 = 10.16. The single-point mill has one tooth and pitch 0, so its flute length is
  // given independently.
  static const ThreadMillRow kRows[] = {
      {"Thread Mill M6 x 1.0", 4.8, 12, 6, 0, 1.0, 12},
      {"Thread Mill M8 x 1.25", 6, 15, 6, 0, 1.25, 12},
      {"Thread Mill 1/4\"-20 UNC", 4.8, 10.16, 6.35, 0, 1.27, 8},
      {"Single-Point Thread Mill 60deg 4.8mm", 4.8, 1.5, 6, 12, 0, 1},
  };
  std::vector<ToolPtr> tools;
  for (const ThreadMillRow& row : kRows) {
    ToolPtr tool = newTool(row.name, tkThreadMill, row.diameter);
    tool->includedAngle = 60;
    tool->numFlutes = 3;
    tool->feedRate = 600;
    tool->plungeRate = 300;
    tool->overallLength = 57;
    tool->fluteLength = row.flute;
    tool->passDepth = row.flute;
    tool->shankDiameter = row.shank;
    tool->neckLength = row.neck;
    tool->threadPitch = row.pitch;
    tool->threadTeeth = row.teeth;
    tools.push_back(tool);
  }
  return tools;
}

// The form tools and then the thread mills.
inline std::vector<ToolPtr> builtinProfileTools() {
  std::vector<ToolPtr> tools = builtinFormTools();
  for (ToolPtr& tool : builtinThreadMills()) tools.push_back(tool);
  return tools;
}

}  // namespace torlen::test
