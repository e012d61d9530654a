#pragma once

// The readers' steps over bytes already in memory, and the rasterisers' steps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "relief/mesh/mesh.h"

namespace torlen {

// Starts with "solid" after leading white space and has "facet" within its first 1024 bytes.
bool isAsciiStl(std::span<const std::uint8_t> data);
MeshRef parseAsciiStl(std::span<const std::uint8_t> data);
MeshRef parseBinaryStl(std::span<const std::uint8_t> data);
// The STL reader on a file's bytes; path only names the file in messages.
MeshRef parseStl(std::span<const std::uint8_t> data, std::string_view path);
// The OBJ reader on a file's text.
MeshRef parseObj(std::string_view text);
// The 0-based vertex of a face token ("3", "-1", "2/5/7") given n vertices read so far.
std::int64_t parseObjIndex(std::string_view token, std::int64_t n);

// ValueError "STL: too many triangles (<n>)" for a count the header's 32 bits cannot hold.
void checkStlTriangleCount(std::size_t count);

// The binary STL header and the triangle count (bytes 0 to 83).
struct StlHeader {
  std::uint8_t text[80];
  std::uint32_t count;
};
// One 50-byte triangle record.
struct StlTriangle {
  float normal[3];
  float vertex[3][3];
  std::uint16_t attributes;
};
inline constexpr std::size_t kStlHeaderSize = 84;
inline constexpr std::size_t kStlTriangleSize = 50;

// A triangle in the plan-and-height frame: (u, v, h) in x, y, z.
using PlanTriangle = std::array<Vec3, 3>;
PlanTriangle orientTriangle(const Mesh& mesh, std::size_t triangle, std::int64_t upAxis,
                            bool fromBelow);
// Keeps the highest value per cell whose centre the triangle holds (barycentric weights at least
// -1e-9, so an edge through centres marks them for both neighbours); a degenerate triangle or
// one with a coordinate that is not finite draws nothing.
void rasterTriangleMax(float* grid, std::int64_t nx, std::int64_t ny, double ox, double oy,
                       double cell, const PlanTriangle& t);
// rasterTriangleMax over the rows rowBegin to rowEnd - 1 of the grid, whose first row rows
// holds: a band of a taller grid, with every centre the same as in the whole grid.
void rasterTriangleRows(float* rows, std::int64_t nx, std::int64_t rowBegin, std::int64_t rowEnd,
                        double ox, double oy, double cell, const PlanTriangle& t);
// n box-filter weights of a width (0 to 1 cell) over n sub-samples.
std::vector<double> filterWeights(double width, std::int64_t n);
// The odd sub-sample count of a request: clamped to 1 .. 15, lowest bit set.
std::int64_t coverageSamples(std::int64_t requested);
// Rows per band of rasterizeCoverage: 4,000,000 div (nx·s·s), limited to 1 .. ny.
std::int64_t coverageBandRows(std::int64_t nx, std::int64_t ny, std::int64_t samples);
// rasterizeCoverage with a given number of rows per band.
MeshCoverage rasterizeCoverageInBands(const Mesh& mesh, double ox, double oy, double cell,
                                      std::int64_t nx, std::int64_t ny, double baseLevel,
                                      double floorLevel, double blurWidth, std::int64_t upAxis,
                                      std::int64_t samplesPerSide, std::int64_t bandRows);

// The fine source's cell (mm) of a mesh at a scale, raised until the source fits the grid
// limits.
double meshRasterCell(const Mesh& mesh, double scale, double reliefCell);
// The blur of the coverage filter: 1 - triangle size / cell, clamped to 0 .. 1.
double edgeCoverageFactor(const Mesh& mesh, double cell, std::int64_t upAxis);
// Fills the raster's values and mask (w, h set) from a coverage at scale a and offset b.
void rasterToFieldAndMask(MeshRaster& raster, const MeshCoverage& coverage, double a, double b);

// 6 n + 2 e for n inside cells with e sides on the outside: the triangles of
// solidFromComponent.
std::int64_t solidTriangleCount(const Component& component);
inline constexpr std::int64_t kMaxClipSolidTriangles = 40000000;
inline constexpr std::int64_t kMaxClipSolidVertices = 80000000;

}  // namespace torlen
