#pragma once

#include <cstdint>
#include <vector>

#include "geometry/core/core.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Appending moves and the geometry of a move list. A move starts where the one before it ends,
// the first at home; an arc turns about (cx, cy) with Z changing linearly over it.

// Each builder appends one move, every field it does not name 0.
void addRapid(Toolpath& toolpath, Vec3 point);
void addRapid(Toolpath& toolpath, double x, double y, double z);
void addFeed(Toolpath& toolpath, Vec3 point, double feed);
void addFeed(Toolpath& toolpath, double x, double y, double z, double feed);
void addPlunge(Toolpath& toolpath, Vec3 point, double feed);
void addPlunge(Toolpath& toolpath, double x, double y, double z, double feed);
// mkArcCW for direction 0, mkArcCCW for 1.
void addArc(Toolpath& toolpath, Vec3 end, Vec2 centre, int direction, double feed);
// A rapid up to safeZ first when the last move ends below it, then a rapid to (x, y, safeZ).
// With no moves only the second (no climb from home).
void travelAtSafeZ(Toolpath& toolpath, double x, double y);

// The last move's end point, or home without moves.
Vec3 lastToolpathPoint(const Toolpath& toolpath);
Vec3 moveEnd(const Move& move);
Vec3 toolpathHome(const Toolpath& toolpath);

// The signed sweep of the arc move from start, radians: anticlockwise in (0, 2 pi], clockwise
// in [-2 pi, 0); an arc back to its start is a full turn.
double arcSweep(Vec3 start, const Move& move);
// Straight 3D distance; for arcs the helix length sqrt((R sweep)^2 + dz^2).
double moveLength(Vec3 start, const Move& move);

// A chord of a linearised move list and the index of the move it came from.
struct IndexedMove {
  Move move;
  std::int64_t index = 0;
};

// Arcs split into mkFeed chords within the tolerance of the true helix; other moves copied.
std::vector<IndexedMove> linearizedMovesIndexed(const Toolpath& toolpath, double tolerance);
std::vector<Move> linearizedMoves(const Toolpath& toolpath, double tolerance);

// The chords of linearizedMovesIndexed one at a time, without a list. The toolpath's moves must
// not change while the cursor walks them.
class LinearizedMoveCursor {
 public:
  LinearizedMoveCursor(const Toolpath& toolpath, double tolerance);
  // The next chord; false past the last.
  bool next(IndexedMove& out);

 private:
  const Toolpath* toolpath_;
  double tolerance_;
  Vec3 previous_;  // where the current move starts
  std::size_t move_ = 0;
  std::int64_t chord_ = 0, chords_ = 0;  // of the arc being split; 0 between moves
  double radius_ = 0, sweep_ = 0, a0_ = 0;
};

}  // namespace torlen
