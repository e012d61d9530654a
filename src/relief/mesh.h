#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"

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

}  // namespace torlen
