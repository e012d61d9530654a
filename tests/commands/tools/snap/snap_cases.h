#pragma once

// Snapping cases on one scene, for the snapping tests here and the 2D view's pointer tests: a
// 100 x 100 mm stock, a line from (20, 20) to (80, 80) and one from (20, 80) to (80, 20)
// crossing at (50, 50), a line from (60, 5) to (90, 5), a vertical guide at x = 33.3 and a
// horizontal one at y = 66.6, a 5 mm grid, pick distance 8 px at 2 px per mm (4 mm).

#include "geometry/core/core.h"

namespace torlen::test {

struct SnapCase {
  const char* name;
  Vec2 pointer;
  bool snapObjects, snapGrid, showRulers;
  Vec2 expected;
  bool snapped;
};

inline constexpr double kSnapCaseRadius = 4;

inline constexpr SnapCase kSnapCases[] = {
    {"3 px from a stock corner snaps to it", {1.5, 0}, true, false, true, {0, 0}, true},
    {"exactly the pick distance from a corner does not",
     {100, 96},
     true,
     false,
     true,
     {100, 96},
     false},
    {"the crossing of two lines without a vertex there",
     {51, 49.5},
     true,
     false,
     true,
     {50, 50},
     true},
    {"a segment middle", {76, 6.5}, true, false, true, {75, 5}, true},
    {"a vertex", {21, 81}, true, false, true, {20, 80}, true},
    {"nothing near: the grid", {41.4, 12.6}, true, true, true, {40, 15}, true},
    {"nothing near and no grid: unchanged", {41.4, 12.6}, true, false, true, {41.4, 12.6}, false},
    {"a vertical guide pins x and leaves y free",
     {35, 91.2},
     true,
     false,
     true,
     {33.3, 91.2},
     true},
    {"a vertical guide pins x, y on the grid", {35, 91.2}, true, true, true, {33.3, 90}, true},
    {"both guides near their crossing", {34, 65}, true, false, true, {33.3, 66.6}, true},
    {"a horizontal guide pins y, x on the grid", {91.2, 68}, true, true, true, {90, 66.6}, true},
    {"guides are ignored while the rulers are hidden",
     {35, 91.2},
     true,
     false,
     false,
     {35, 91.2},
     false},
    {"object snapping off still snaps to the grid", {21, 81}, false, true, true, {20, 80}, true},
};

}  // namespace torlen::test
