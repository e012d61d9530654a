#pragma once

// Drag cases of the selected vectors, their nodes and Smart Cut, for the tool tests here and the
// views' pointer tests. Scenes in world mm.

#include <cstdint>
#include <numbers>

#include "geometry/core/core.h"

namespace torlen::test {

// One 10 x 20 mm rectangle from (10, 10), selected; its top-right handle (7) stands at (20, 30).
inline constexpr Rect kScaleDragBox{10, 10, 20, 30};

struct ScaleDragCase {
  const char* name;
  std::int64_t handle;  // 0 bottom-left .. 7 top-right
  Vec2 pointer;         // where the drag ends
  bool shift, ctrl;
  Rect expected;  // the rectangle's box after the drag
};

inline constexpr ScaleDragCase kScaleDragCases[] = {
    {"a corner keeps the aspect: the larger change", 7, {25, 34}, false, false, {10, 10, 25, 40}},
    {"Shift stretches the corner freely", 7, {25, 34}, true, false, {10, 10, 25, 34}},
    {"Ctrl+Shift about the centre, 5 mm further out", 7, {25, 35}, true, true, {5, 5, 25, 35}},
    {"the middle-right handle scales x only", 4, {25, 99}, false, false, {10, 10, 25, 30}},
    {"the top-middle handle scales y only", 6, {99, 40}, false, false, {10, 10, 20, 40}},
    {"pulled across the anchor: mirrored", 4, {5, 20}, false, false, {5, 10, 10, 30}},
    {"exactly onto the anchor: factor 0 changes nothing",
     4,
     {10, 20},
     false,
     false,
     {10, 10, 20, 30}},
    {"bottom-left about the top-right", 0, {0, -10}, true, false, {0, -10, 20, 30}},
};

// A line from (5, 5) to (30, 5); its first node dragged with Shift from a press at (32, 20) to
// (42, 29), 10 mm right and 9 mm up: it moves along 45 degrees by the projection of the offset,
// 19 / sqrt 2 (about 13.4 mm), and the guide stands at (5, 5) at that angle.
struct NodeDragCase {
  Vec2 node, press, pointer;
  Vec2 expected;
  double guideAngle;
};
inline constexpr NodeDragCase kShiftNodeDrag{
    {5, 5}, {32, 20}, {42, 29}, {5 + 9.5, 5 + 9.5}, std::numbers::pi / 4};

// A 20 mm square from (0, 0) crossed by a line from (10, -5) to (10, 25). A press of Smart
// Cut at (0, 10) (taking out sections) leaves the open right half, 40 mm long, with the status
// text below; a second pass over (20, 10) in the same stroke deletes it, nothing crossing it.
struct SmartCutStrokeCase {
  Vec2 press;
  const char* status;
  double remaining;  // mm of the square left
};
inline constexpr SmartCutStrokeCase kSmartCutStroke[] = {
    {{0, 10}, "Section taken out", 40},
    {{20, 10}, "Deleted the vector: nothing crosses it", 0},
};

}  // namespace torlen::test
