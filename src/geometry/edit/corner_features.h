#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "geometry/path/path.h"

namespace torlen {

// Fillets, chamfers and notches for cylindrical cutters at the corners of a
// path, fitted to the real sides and reduced to what fits; and fillets taken
// out again. A corner is a vertex index k; the ends of an open path are none.

enum CornerKind : std::uint8_t {
  ckRound = 0,    // fillet; the size is its radius
  ckChamfer = 1,  // the size is the distance along each side from the corner
  ckDogBone = 2,  // notch along the bisector; the size is the notch radius
  ckTBone = 3,    // notch along one side; the size is the notch radius
};

// Failures are no exceptions: ok is false, path is the input and message says
// why: "Not a corner", "The size must be more than 0", "No room for a fillet
// at this corner", "No room for a chamfer at this corner", "No room for a
// notch at this corner".
struct CornerResult {
  bool ok = false;
  bool reduced = false;  // the size was cut down to what fits
  double sizeUsed = 0;
  Path path;     // the whole path with the feature
  Path feature;  // the new piece alone: its start vertex and a plain end vertex
  std::string message;
};

struct UnfilletResult {
  bool ok = false;
  Path path;    // the path with the fillet taken out
  Vec2 corner;  // the restored corner point
};

// The segments into and out of corner k; -1 and -1 when k is no corner.
struct CornerSides {
  bool valid = false;
  std::int64_t a = -1;
  std::int64_t b = -1;
};
CornerSides cornerSegments(const Path& path, std::int64_t k);

// The signed turn at vertex k in radians, positive to the left; 0 for no corner.
double cornerTurnAngle(const Path& path, std::int64_t k);
// The path turns by more than 1 degree at vertex k.
bool isCornerVertex(const Path& path, std::int64_t k);
// Segment i is an arc between two lines it meets tangentially (within 2
// degrees), and the lines are not parallel.
bool isFilletArc(const Path& path, std::int64_t i);

// The hint (with useHint) picks the side a T-bone runs along: the nearer one.
// A size that is not a finite number above 0 is refused.
CornerResult cornerFeature(const Path& path, std::int64_t k, CornerKind kind, double size,
                           Vec2 hint, bool useHint);
CornerResult filletCorner(const Path& path, std::int64_t k, double radius);
CornerResult chamferCorner(const Path& path, std::int64_t k, double distance);
CornerResult notchCorner(const Path& path, std::int64_t k, double radius, CornerKind kind,
                         Vec2 hint, bool useHint);

// The fillet arc i replaced by the corner where its two lines meet.
UnfilletResult removeFillet(const Path& path, std::int64_t i);

struct CornersDone {
  Path path;
  std::int64_t changed = 0;  // corners that got the feature
};
// The feature at every corner that takes it, from the last vertex back.
CornersDone applyCornerToAll(const Path& path, CornerKind kind, double size);

// "Round", "Chamfer", "Dog-bone", "T-bone"; "" for any other value.
std::string_view cornerKindName(CornerKind kind);

}  // namespace torlen
