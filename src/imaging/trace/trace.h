#pragma once

// Trace Image: closed design paths around the dark (or light) areas of a
// bitmap, in millimetres.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

struct TraceOptions {
  double threshold = 0.5;     // darkness level of the contours ("Threshold")
  bool traceLight = false;    // invert the darkness ("Trace light areas instead of dark")
  double cornerFit = 0.75;    // pixels, for simplification and arcs ("Corner fit")
  double minSpeckArea = 4.0;  // smaller contours in square pixels go ("Ignore specks below")
  bool fitArcs = true;        // arcs where points lie on a circle ("Fit arcs (smaller G-code)")
  bool smoothEdges = true;    // blur the pixel staircase ("Smooth jagged pixel edges")
};

TraceOptions defaultTraceOptions();

// Called with the fraction done, from 0 to 1; an error it raises stops the
// trace and reaches the caller.
using TraceProgress = std::function<void(double fraction)>;

// The darkness of every pixel from 0 (white or transparent) to 1 (black),
// width x height float32 values, row 0 from the image's bottom row, blurred
// 1-2-1 along rows and columns when smoothEdges is set and both sides are at
// least 3. Progress runs from 0 to 0.35. pixels are RGBA rows from the top.
// Raises ValueError "bitmap trace: W x H pixels need N bytes, not M" when
// pixels holds fewer than width x height x 4 bytes, OverflowError "bitmap
// trace: W x H pixels is too large" when that count overflows.
std::vector<float> darknessField(std::int64_t width, std::int64_t height,
                                 std::span<const std::uint8_t> pixels, const TraceOptions& options,
                                 const TraceProgress& progress = {});

// The closed contours of the darkness field at the threshold, specks below
// minSpeckArea dropped, simplified with max(cornerFit, 0.05) pixels, placed in
// the box of the given lower-left corner and size and fitted with arcs
// (tolerance max(cornerFit, 0.1) pixels) or lines. No box or no pixels give
// no paths without a progress call. Raises what darknessField raises.
std::vector<Path> traceBitmap(std::int64_t width, std::int64_t height,
                              std::span<const std::uint8_t> pixels, const TraceOptions& options,
                              Vec2 origin, Vec2 size, const TraceProgress& progress = {});

}  // namespace torlen
