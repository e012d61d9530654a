#pragma once

// Grid operations that the component builders and the editing operations share: the window of
// relief cells under a box, installing a grid with its base, cropping to the mask, growing,
// raising, sampling and the two Gaussian blurs. None of them recomposes the relief.

#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/core/core.h"
#include "relief/relief.h"

namespace torlen {

// Relief cells x0 .. x0 + w - 1 by y0 .. y0 + h - 1; origin is the low corner of cell (x0, y0).
struct CellWindow {
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::int64_t w = 1;
  std::int64_t h = 1;
  Vec2 origin;
};

// The cells under the box, at least 1 x 1; edges on cell borders gain no cell. Worked out in
// double: OverflowError "height grid too large (<w> x <h>)" for a window that is not finite,
// lies more than 2^52 cells from the relief origin or passes the grid limits, before anything
// is made.
CellWindow cellWindow(const Relief& relief, const Rect& box);

// Adds base to every cell whose mask byte is not 0 (every cell for an empty mask), then installs
// grid, mask and cell offset; baseHeight is not changed. ValueError "component mask does not
// match its grid" for a mask of another size.
void placeComponentGrid(Component& c, HeightGridRef grid, std::vector<std::uint8_t> mask,
                        std::int64_t cellX, std::int64_t cellY, double base);
// The 1 x 1 field of height 0 at the relief origin with one uncovered mask byte, cell (0, 0):
// what a builder with nothing to build gives.
void placeEmptyField(Component& c, const Relief& relief);

// Trims a masked field to the box of its covered cells; nothing when none or all are covered.
void cropToMask(Component& c);
// The lowest and highest raw field value over the covered cells, NaN skipped; (0, 0) for none.
std::pair<double, double> componentValueRange(const Component& c);
// Grows the field, with an 8-cell margin, until relief cells x0..x1 by y0..y1 (inclusive) lie
// inside; new cells are 0 and uncovered. OverflowError "height grid too large (<w> x <h>)" past
// the grid limits, "component shift overflows" past the int64 cells, with c unchanged.
void growComponentToCover(const Relief& relief, Component& c, std::int64_t x0, std::int64_t y0,
                          std::int64_t x1, std::int64_t y1);
// Raises the component by dz mm as seen through its zScale, covered cells by their weight, and
// keeps a valid source link valid. False (nothing changed) without a field, for |dz| < 1e-12 or
// not finite, and for a zScale not above 1e-9 (or NaN), through which no height can be seen.
bool addBaseHeight(Component& c, double dz);
// A link to the old one's source and placement with the given z and base, hashed for the
// component's field and mask as they are now.
SourceLinkRef shiftedSourceLink(const Component& c, const SourceLink& link, double z, double base);
// a + (b - c)·f with f 1, 0.5 and 0 for anchors 0, 1 and 2; any other anchor acts as 2.
double anchorShift(double a, double b, double c, std::uint8_t anchor);
void scaleComponentUniform(Component& c, double s);
// The raw field value (no zScale or zShift) at p, bilinear between cell centres and clamped to
// the field; 0 without a component or field.
double componentHeightAt(const Relief& relief, const Component* c, Vec2 p);

// A Gaussian of sigma = radius / 2 cells cut at ceil(radius), rows then columns, edges clamped.
// With a mask of w·h bytes, cells of byte 0 keep their value in the second pass. A radius that is
// not a finite number above 0.1 blurs nothing. Taps past the grid read its edge cell, so at most
// 2n - 1 of them are used per axis of n cells, whatever the radius.
void blurHeightGrid(HeightGrid& grid, double radius, const std::vector<std::uint8_t>& mask);
// The grid blurred with the mask's weights so that empty surroundings do not pull it down;
// cells whose blurred weight is at most 1e-4 keep their value.
HeightGridRef maskedBlur(const HeightGrid& grid, const std::vector<std::uint8_t>& mask,
                         double radius);

}  // namespace torlen
