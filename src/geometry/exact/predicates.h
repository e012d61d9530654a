#pragma once

namespace torlen {

// Exact orientation and in-circle signs. Each predicate evaluates its
// determinant in float64 and returns it when it is provably larger than the
// worst rounding error; otherwise it recomputes the determinant exactly with
// expansion arithmetic and returns the largest component of the exact result.
// Only the sign is meant for callers; the exact path's value is within a few
// ulps of the exact determinant.
//
// Coordinate range: the signs are exact when every coordinate is 0 or has a
// magnitude between 2^-200 (about 6.2e-61) and 2^250 (about 1.8e75). Outside
// it a product can overflow or underflow and the sign may be wrong; nothing
// checks for that. NaN coordinates give NaN or a meaningless value.

// Positive when a, b, c turn anticlockwise (c left of the directed line a->b,
// y up), negative when clockwise, exactly 0.0 when collinear.
double orient2d(double ax, double ay, double bx, double by, double cx, double cy);

// For a, b, c anticlockwise: positive when d lies strictly inside their
// circle, negative outside, exactly 0.0 on it; the sign flips when a, b, c are
// clockwise.
double incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                double dy);

}  // namespace torlen
