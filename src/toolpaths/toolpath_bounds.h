#pragma once

#include "geometry/core/core.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Where a toolpath cuts, and keeping it off the spoil board.

// The box of every move that is not a rapid, its start included; arcs add the extreme points
// of their sweep. Empty when nothing cuts; NaN coordinates are skipped.
Box3 toolpathCutBounds(const Toolpath& toolpath);

// Raises every move below floorZ - 1e-9 to floorZ; true when a move changed. Nothing for a laser
// toolpath.
bool clampToolpathFloor(Toolpath& toolpath, double floorZ);
// How far cutting moves reach below floorZ (0 unless by at least 1e-6); 0 for a laser toolpath.
// Reads the recorded lowest cut while it belongs to the moves, else the moves.
double depthBelowFloor(const Toolpath& toolpath, double floorZ);
// The lowest Z of the moves that are not rapids, their starts included; infinity when nothing
// cuts. NaN heights are skipped.
double lowestCutZ(const Toolpath& toolpath);
// Keeps lowestCutZ with the moves' revision, so depthBelowFloor need not read the moves again
// (a calculation records it on its worker).
void recordLowestCut(Toolpath& toolpath);

// The tool is set and is a laser.
bool isLaserToolpath(const Toolpath& toolpath);
// projected if set, else rested.
bool isProjectedOrRested(const Toolpath& toolpath);

}  // namespace torlen
