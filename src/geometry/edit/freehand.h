#pragma once

#include <cstdint>

#include "geometry/fit/fit.h"
#include "geometry/path/path.h"

namespace torlen {

// Freehand strokes: pointer positions fitted into lines, arcs or curves while
// they are drawn. The fitted part that is finished is frozen, so that each
// pointer move refits only the live tail.

struct FreehandSettings {
  FitMode fit = FitMode::Curves;
  double smoothing = 50.0;  // percent, used clamped to 0 .. 100
  bool keepCorners = true;
  double cornerAngle = 60.0;  // degrees
  bool closeShape = true;     // close a stroke that ends near its start
};

// One stroke; the value with every field zero or empty is idle.
struct FreehandStroke {
  Polyline points;               // raw pointer positions in document units
  double tolerance = 0;          // one screen pixel when the stroke began, at least 1e-9
  Path committed;                // the frozen part; its last vertex is a plain one at commitPoint
  std::int64_t commitIndex = 0;  // raw point nearest to commitPoint
  Vec2 commitPoint;              // where the frozen part ends and the tail begins
  Path tail;                     // the fit of commitPoint and the raw points after commitIndex
  FitSettings fit;               // fixed when the stroke began
};

FreehandSettings defaultFreehandSettings();
// How far, in pixels, the fitted line may stray from the hand: 0.5 to 6.
double freehandToleranceFactor(const FreehandSettings& settings);
FitSettings freehandFitSettings(const FreehandSettings& settings, double tolerance);

// Starts a stroke at p, replacing any stroke in progress.
void beginStroke(FreehandStroke& stroke, Vec2 p, double tolerance,
                 const FreehandSettings& settings);
// Adds a position at least one tolerance from the last one and refits.
void addStrokePoint(FreehandStroke& stroke, Vec2 p);
bool strokeStarted(const FreehandStroke& stroke);
// Releasing at p would close the shape: p is near the start, and the stroke
// went more than 25 tolerances away from it.
bool strokeWouldClose(const FreehandStroke& stroke, Vec2 p);
// The frozen part followed by the live tail.
Path strokePath(const FreehandStroke& stroke);
// The finished vector, empty for a stroke too short to make one; the stroke is
// idle afterwards.
Path finishStroke(FreehandStroke& stroke, Vec2 p, bool close);

struct SegmentKinds {
  std::int64_t lines = 0, arcs = 0, curves = 0;
};
SegmentKinds segmentKindCounts(const Path& path);

}  // namespace torlen
