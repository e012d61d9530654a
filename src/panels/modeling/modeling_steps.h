#pragma once

// The drawing steps of the Import 3D Model form's slice diagram: the mapping of model heights
// to depths in the material, the coloured bands of one column, and the widths of the material
// and the model in the plot.

#include <array>
#include <cstddef>

#include "ui/render/color.h"

namespace torlen {

// Depths z in mm: the material surface at 0, its bottom at -thickness.
struct SliceMapping {
  double planeHeight = 0;  // of the slice plane above the model's bottom, model mm
  double planeZ = 0;       // P: where the plane lies
  double kz = 1;           // vertical scale above the plane
  // z(v) = (v - planeHeight) x (kz above the plane, else 1) + P.
  double z(double v) const;
};

struct SliceBand {
  double low = 0, high = 0;  // depths, low < high
  Color colour;
};
inline constexpr Color kSliceCarved{0.86f, 0.74f, 0.55f, 1};
inline constexpr Color kSliceOtherSide{0.66f, 0.52f, 0.36f, 1};
inline constexpr Color kSliceLeftOut{0.6f, 0.6f, 0.6f, 0.35f};
inline constexpr Color kSliceOutside{0.84f, 0.15f, 0.15f, 1};

// The bands of a column whose highest point lies at depth zt and lowest at zb, in drawing
// order: carved from this side, under the plane inside the material, above the surface, below
// the material bottom. Only bands whose lower depth is below the upper one are given.
struct SliceBands {
  std::array<SliceBand, 4> bands;
  std::size_t count = 0;
};
SliceBands sliceColumnBands(double zt, double zb, double planeZ, double thickness, bool bothSides);

// The plot widths, in pixels, of the material and of the model (both centred): the span is the
// wider of the two; a span that is not a number is the material's width.
struct SliceWidths {
  double material = 0, model = 0;
};
SliceWidths sliceWidths(double modelWidth, double materialWidth, double plotWidth);

// Where the labels of the material's top, the plane and the material's bottom stand (screen y of
// their middles, growing down), given the lines they name: at their lines when the lines are
// far enough apart, else moved apart so that no two are closer than gap. The plane's label keeps
// between the other two while there is room for it, else goes just outside the nearer one.
struct SliceLabels {
  double top = 0, plane = 0, bottom = 0;
};
SliceLabels sliceLabelPlaces(double top, double plane, double bottom, double gap);

}  // namespace torlen
