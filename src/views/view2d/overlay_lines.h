#pragma once

// Line drawing the 2D frame and the view overlays share: dashed screen lines, world segments
// through a view mapping (solid or dashed, cut into the runs the mapping can see), polylines
// segment by segment, and the cut-side marks of the Chamfer form. They only queue primitives on
// the renderer.
//
// Every screen segment is first cut to the renderer's clip grown by one dash period (by the
// line's half width for solid lines), and a dash pattern is advanced by the length cut off, so
// the dashes inside the view lie exactly where an uncut walk puts them while a segment far
// larger than the view queues only what can show.

#include <span>
#include <vector>

#include "commands/tools/pick/pick.h"
#include "toolpaths/chamfer/chamfer_params.h"
#include "ui/render/color.h"

namespace torlen {

struct Renderer2D;

// The renderer and the mapping that drawMappedSegments draws with.
struct OverlayTarget {
  Renderer2D* renderer = nullptr;
  ViewMapping mapping;
};

// The fade and tilt drawing context: straight is set when the mapping has no visibility test
// (the 2D view), so that a segment maps to one straight screen segment.
struct FadeTiltContext {
  ViewMapping mapping;
  Renderer2D* renderer = nullptr;
  bool straight = false;
};

// The Chamfer form's overlay for one call: offset is the chamfer's width in mm; the params' side
// decides the caller's rightSide, their slope puts the arrow at the path.
struct OverlayContext {
  ViewMapping mapping;
  double offset = 0;
  Renderer2D* renderer = nullptr;
  Color color;
  ChamferParams params;
};

// Dashes 5 px in a 9 px period, 1 px wide, the last cut at to; nothing below 1e-6 px.
void drawDashedScreenLine(Vec2 from, Vec2 to, Renderer2D& r, Color color);
// The visible runs of the world segment a-b as screen polylines, from a to b.
std::vector<std::vector<Vec2>> mappedSegmentRuns(Vec2 a, Vec2 b, const FadeTiltContext& ctx);
// Dashes 6 px, gaps 4 px, starting afresh with a dash on each run.
void drawDashedMappedSegment(Vec2 a, Vec2 b, double width, Color color, const FadeTiltContext& ctx);
void drawSolidMappedSegment(Vec2 a, Vec2 b, double width, Color color, const FadeTiltContext& ctx);
// Each pair of consecutive points through drawMappedLine.
void drawMappedSegments(std::span<const Vec2> points, double width, Color color,
                        const OverlayTarget& target);
// Ticks of the context's offset to one side, one every 60 screen px but at most 300 along the
// polyline, each with an arrowhead when longer than 3 px on the screen.
void drawCutSideMarks(std::span<const Vec2> polyline, bool closed, bool rightSide,
                      const OverlayContext& ctx);

// A 6 on, 4 off dash pattern walked along consecutive screen segments; what it has walked of the
// current dash or gap carries over from one segment to the next.
struct DashWalk {
  bool drawing = true;
  double run = 0;
};
// Walks the segment a-b, drawing each dash piece with drawLine of the width and colour; the
// segment is cut to the renderer's clip grown by one period first.
void walkDashedSegment(Renderer2D& r, Vec2 a, Vec2 b, double width, Color color, DashWalk& walk);
// drawLine of the part of a-b within the renderer's clip grown by half the width and a pixel.
void drawClippedLine(Renderer2D& r, Vec2 a, Vec2 b, double width, Color color);

}  // namespace torlen
