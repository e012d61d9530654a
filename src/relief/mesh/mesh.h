#pragma once

// Triangle meshes: the STL and OBJ files, turning and rasterising meshes into heights and
// coverage, the mesh rasterised into a component, and the closed solids of a clip's component
// and of an exported component.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "geometry/core/core.h"
#include "relief/relief.h"

namespace torlen {

// A triangle mesh as read from or written to STL and OBJ files, in the file's own units.
struct Mesh {
  std::vector<Vec3> vertices;
  // 0-based indices into vertices; anticlockwise seen from outside gives an outward normal.
  std::vector<std::array<std::int64_t, 3>> triangles;
  // One unit normal per triangle, or empty after a transform.
  std::vector<Vec3> normals;
  Box3 bounds = emptyBox3();
  // Cell size of the height grid the mesh was built from; 0 for meshes read from files.
  double gridStep = 0;
};

// Meshes are shared: copying the pointer shares the mesh.
using MeshRef = std::shared_ptr<Mesh>;

// The side of a model that faces up after turning it.
enum class ViewSide : std::uint8_t { vsTop, vsBottom, vsFront, vsBack, vsLeft, vsRight };

// "Top", "Bottom", "Front", "Back", "Left", "Right"; "" for any other byte.
std::string viewSideName(std::uint8_t side);

MeshRef newMesh();
// Appends the points as three new vertices and one triangle; bounds and normals are not touched.
void appendTriangle(Mesh& mesh, const Vec3& a, const Vec3& b, const Vec3& c);
// Bounds over every vertex; a NaN coordinate leaves that coordinate of the box unchanged.
void updateMeshBounds(Mesh& mesh);
// (b - a) x (c - a) normalised per triangle; (0, 0, 0) when its length is at most 1e-9.
void computeMeshNormals(Mesh& mesh);

// Reads a mesh chosen by the extension (".stl", ".obj", any case); ValueError "unsupported
// mesh format: <path>" for another.
MeshRef loadMesh(const std::filesystem::path& path);
// ASCII or binary STL. IOError "not a valid STL file: <path>", "binary STL too short (<n>
// bytes)", the file layer's errors; ValueError "invalid float: <text>".
MeshRef loadStl(const std::filesystem::path& path);
// Wavefront OBJ vertices and faces (fans). ValueError "invalid float: <text>", "invalid
// integer: <text>", "OBJ: face index 0 is invalid", "OBJ: face index out of range: <token>".
MeshRef loadObj(const std::filesystem::path& path);

// Binary STL through an atomic write. Recomputes the normals when their count differs from
// the triangles'. ValueError "STL: too many triangles (<n>)" past 4,294,967,295.
void writeStl(Mesh& mesh, const std::filesystem::path& path);
// OBJ text: "# Torlen mesh", "o <name>", "v x y z" with four decimals, "f a b c".
void writeObj(const Mesh& mesh, const std::filesystem::path& path, std::string_view objectName);

// Turning and rasterising. Plan-and-height frame of an up axis (0 X, 1 Y, 2 Z, any other Z):
// X gives (y, z, x), Y gives (x, -z, y), Z gives (x, y, z); from below the height is negated.
// Grids are nx x ny float32 cells, row-major, cell (j, i) centred at
// (ox + (j + 0.5)·cell, oy + (i + 0.5)·cell). A triangle with a coordinate that is not finite
// draws nothing.

// Turns so that the side faces up, then by quarter turns (mod 4, -1 acting as 3) about z.
Vec3 orientPoint(const Vec3& p, ViewSide side, std::int64_t quarterTurns);
// A new mesh of orientPoint'ed vertices with the triangles and gridStep; normals left empty.
MeshRef orientMesh(const Mesh& mesh, ViewSide side, std::int64_t quarterTurns);
// Turned over: (-x, y, -z) about y, else (x, -y, -z).
MeshRef flipMesh(const Mesh& mesh, bool aboutY);
// gridStep when set, else the smaller typical size of the up- and down-facing triangles.
double meshTriangleSize(const Mesh& mesh, std::int64_t upAxis);
// The box of the vertices of the triangles whose coordinates are all finite.
Box3 meshFiniteBounds(const Mesh& mesh);

struct MeshCoverage {
  std::vector<float> coverage;  // share of the sub-samples at or above the floor level
  std::vector<float> height;    // filtered height above the base level; 0 where not covered
};

// The highest surface over every cell centre; -inf where none. ValueError "cellSize must be
// positive"; OverflowError "height grid too large (<nx> x <ny>)" past the grid limits.
std::vector<float> rasterizeHeightfield(const Mesh& mesh, double ox, double oy, double cell,
                                        std::int64_t nx, std::int64_t ny, std::int64_t upAxis,
                                        bool fromBelow);
// Anti-aliased coverage and box-filtered heights from samples per side (1 to 15, made odd),
// drawn in bands of about four million sub-samples. The size errors above, and ValueError
// "mesh too large to rasterise (<n> triangles)" past 2,147,483,647 triangles.
MeshCoverage rasterizeCoverage(const Mesh& mesh, double ox, double oy, double cell, std::int64_t nx,
                               std::int64_t ny, double baseLevel, double floorLevel,
                               double blurWidth, std::int64_t upAxis, std::int64_t samplesPerSide);

// A placed mesh rasterised onto the relief's lattice (up axis z). The empty raster is 1 x 1,
// height 0, mask 0.
struct MeshRaster {
  std::int64_t w = 1;
  std::int64_t h = 1;
  std::int64_t cellX = 0;
  std::int64_t cellY = 0;
  double originX = 0;
  double originY = 0;
  std::vector<float> values = {0.0f};
  std::vector<std::uint8_t> mask = {0};
  SourceLinkRef src;  // none after the direct fallback
};

// The mesh lands with its lowest x and y at corner (world mm), scaled by scale mm per mesh unit;
// heights are measured above baseLevel (mesh units) and surface below it is left out. Through a
// fine source rendered onto the lattice, or straight at relief resolution when that patch would
// be too large. OverflowError "height grid too large (<w> x <h>)" past the grid limits,
// "the model is placed too far from the relief" for a corner beyond any cell; ValueError
// "cellSize must be positive" for a scale or cell that is not positive.
MeshRaster meshSourceRaster(const Mesh& mesh, Vec2 reliefOrigin, double reliefCell, double scale,
                            Vec2 corner, double baseLevel);
MeshRaster meshDirectRaster(const Mesh& mesh, Vec2 reliefOrigin, double reliefCell, double scale,
                            Vec2 corner, double baseLevel);

// The closed solid of a clip's 3D component, with its back turned over below 0 for a two-sided
// clip. ValueError "this clip does not contain a 3D component", "this clip was saved by a newer
// version of Torlen", "the clip has no solid height; add a base before exporting it", and
// solidFromComponent's; the component reader's errors pass through.
MeshRef clipSolid(const nlohmann::ordered_json& clip);
// clipSolid of a clip file; the container reader's errors pass through.
MeshRef clipSolidFromFile(const std::filesystem::path& path);
// Top from the component's heights (max(value·zScale, 0); not finite gives 0), walls along its
// mask, bottom at 0; empty for a component without a usable field. ValueError "this clip's 3D
// component is too large to import (<n> triangles; at most 40,000,000)", and the same with
// "vertices; at most 80,000,000".
MeshRef solidFromComponent(const Component* component);

// The component's cells (value·zScale) as a closed solid in mm from the corner of its cell
// bounds, decimated until the corner vertices fit the budget; empty without an inside cell.
// The bottom is the lowest height below 0, else 0; a height that is not finite counts as it.
MeshRef buildExportMesh(const Component& component, std::int64_t vertexBudget);
inline constexpr std::int64_t kExportVertexBudget = 600000;

}  // namespace torlen
