/*
 * Turns the component held in a clip's JSON into a triangle mesh with a sloped top, a flat bottom
 * at height 0 and walls wherever a covered cell has no covered neighbour. The clip's format, kind
 * and version are checked first, then the front is built, and a back component, if there is one,
 * is built the same way, turned over and appended. Triangles and vertices are counted before the
 * mesh is allocated, and those counts rest on the same coverage test that later places the faces,
 * so the two must change together.
 */
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "base/errors.h"
#include "base/json_fields.h"
#include "document/torlenfile.h"
#include "relief/mesh/mesh_steps.h"
#include "relief/relief_json.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void clipSolidFail(const char* text) { throw ValueError(text); }

// Missing, or not an integer, is version 1; an integer past int64 is past 2 too.
bool clipVersionTooNew(const Json& clip) {
  const auto it = clip.find("version");
  if (it == clip.end()) return false;
  // is_number_integer is also true for unsigned numbers, so this test comes first: read as int64,
  // a value past 2^63 - 1 would turn negative and seem old enough.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() > 2;
  if (it->is_number_integer()) return it->get<std::int64_t>() > 2;
  if (it->is_number_float()) {
    // A whole number too large for 64 bits is read as a real.
    const double v = it->get<double>();
    // 3.0 is too new, while a fraction such as 2.5 is not a version number and falls under version
    // 1.
    return v == std::floor(v) && v > 2;
  }
  return false;
}

// The cells of a component's field that belong to the solid.
struct SolidGrid {
  std::int64_t w = 0;
  std::int64_t h = 0;
  // Both pointers are borrowed from the component, which must outlive this view.
  const HeightGrid* field = nullptr;
  const std::vector<std::uint8_t>* mask = nullptr;
  double zScale = 1;

  bool inside(std::int64_t x, std::int64_t y) const {
    // Positions off the grid count as uncovered, so cells on its border get walls without a
    // special case.
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    return mask->empty() || (*mask)[static_cast<std::size_t>(x + y * w)] != 0;
  }
  // max(value·zScale, 0); a height that is not finite gives 0.
  double height(std::int64_t x, std::int64_t y) const {
    const double v = static_cast<double>(field->data[static_cast<std::size_t>(x + y * w)]) * zScale;
    return std::isfinite(v) && v > 0 ? v : 0;
  }
};

bool usableSolidGrid(const Component* c, SolidGrid& g) {
  if (!c || !c->field || c->field->w < 1 || c->field->h < 1 || !(c->field->cell > 0)) {
    return false;
  }
  const auto cells = static_cast<std::size_t>(c->field->w * c->field->h);
  // The other functions index data and mask without further checks and depend on these sizes. g is
  // filled in only when the result is true.
  if (c->field->data.size() != cells || (!c->mask.empty() && c->mask.size() != cells)) {
    return false;
  }
  g = {c->field->w, c->field->h, c->field.get(), &c->mask, c->zScale};
  return true;
}

// Inside cells and exposed sides.
std::pair<std::int64_t, std::int64_t> solidCellCounts(const SolidGrid& g) {
  std::int64_t n = 0;
  std::int64_t e = 0;
  for (std::int64_t k = 0; k < g.h; ++k) {
    for (std::int64_t l = 0; l < g.w; ++l) {
      if (!g.inside(l, k)) continue;
      ++n;
      e += !g.inside(l, k - 1) + !g.inside(l + 1, k) + !g.inside(l, k + 1) + !g.inside(l - 1, k);
    }
  }
  return {n, e};
}

const Json& clipMember(const Json& clip, const char* key) {
  // A static null value, so the returned reference stays valid when the key is absent.
  static const Json kNone;
  const auto it = clip.find(key);
  return it == clip.end() ? kNone : *it;
}

}  // namespace

std::int64_t solidTriangleCount(const Component& component) {
  SolidGrid g;
  if (!usableSolidGrid(&component, g)) return 0;
  const auto [n, e] = solidCellCounts(g);
  // A covered cell has four top and two bottom triangles, and an exposed side has two. A lone cell
  // gives 6 + 8 = 14; two side by side have six exposed sides and give 12 + 12 = 24.
  return 6 * n + 2 * e;
}

MeshRef solidFromComponent(const Component* component) {
  MeshRef mesh = newMesh();
  SolidGrid g;
  if (!usableSolidGrid(component, g)) return mesh;
  const auto [n, e] = solidCellCounts(g);
  // Counted before anything is allocated: a clip may hold a grid of 134 million cells.
  const std::int64_t triangles = 6 * n + 2 * e;
  if (triangles > kMaxClipSolidTriangles) {
    throw ValueError("this clip's 3D component is too large to import (" +
                     std::to_string(triangles) + " triangles; at most 40,000,000)");
  }
  // Vertices are laid out as all top corners, all bottom corners, then one centre per covered
  // cell. A 2 x 1 grid has 3 * 2 = 6 corners, so 12 + 2 = 14 vertices when both cells are covered.
  const std::int64_t corners = (g.w + 1) * (g.h + 1);
  const std::int64_t vertices = 2 * corners + n;
  if (vertices > kMaxClipSolidVertices) {
    throw ValueError("this clip's 3D component is too large to import (" +
                     std::to_string(vertices) + " vertices; at most 80,000,000)");
  }
  const double c = g.field->cell;
  const double ox = g.field->ox;
  const double oy = g.field->oy;
  mesh->vertices.reserve(static_cast<std::size_t>(vertices));
  mesh->triangles.reserve(static_cast<std::size_t>(triangles));
  for (int bottom = 0; bottom < 2; ++bottom) {
    for (std::int64_t i = 0; i <= g.h; ++i) {
      for (std::int64_t j = 0; j <= g.w; ++j) {
        double z = 0;
        if (!bottom) {
          double sum = 0;
          int count = 0;
          // A corner takes the mean of the covered cells among the four that meet there: heights 2
          // and 4 give 3. Uncovered cells are left out of the count, so they do not pull the rim
          // down.
          for (const auto& [x, y] : {std::pair{j - 1, i - 1}, std::pair{j, i - 1},
                                     std::pair{j - 1, i}, std::pair{j, i}}) {
            if (!g.inside(x, y)) continue;
            sum += g.height(x, y);
            ++count;
          }
          z = count > 0 ? sum / count : 0;
        }
        mesh->vertices.push_back(
            {ox + static_cast<double>(j) * c, oy + static_cast<double>(i) * c, z});
      }
    }
  }
  const std::int64_t stride = g.w + 1;
  for (std::int64_t k = 0; k < g.h; ++k) {
    for (std::int64_t l = 0; l < g.w; ++l) {
      if (!g.inside(l, k)) continue;
      const std::int64_t t00 = k * stride + l, t10 = t00 + 1;
      const std::int64_t t01 = t00 + stride, t11 = t01 + 1;
      // A bottom corner has the index of the top corner above it plus corners, which holds only
      // while both layers are pushed in full and in the same order.
      const std::int64_t b00 = corners + t00, b10 = corners + t10;
      const std::int64_t b01 = corners + t01, b11 = corners + t11;
      const auto centre = static_cast<std::int64_t>(mesh->vertices.size());
      mesh->vertices.push_back({ox + (static_cast<double>(l) + 0.5) * c,
                                oy + (static_cast<double>(k) + 0.5) * c, g.height(l, k)});
      auto& tri = mesh->triangles;
      // The top triangles run anticlockwise seen from above and the bottom ones clockwise, so both
      // sets of normals point out of the solid.
      tri.push_back({t00, t10, centre});
      tri.push_back({t10, t11, centre});
      tri.push_back({t11, t01, centre});
      tri.push_back({t01, t00, centre});
      tri.push_back({b00, b11, b10});
      tri.push_back({b00, b01, b11});
      const auto wall = [&](std::int64_t ta, std::int64_t tb, std::int64_t ba, std::int64_t bb) {
        tri.push_back({ta, ba, bb});
        tri.push_back({ta, bb, tb});
      };
      // Each call names its side's corners in anticlockwise order around the cell seen from above;
      // swapping the two ends would turn that wall's normals inwards.
      if (!g.inside(l, k - 1)) wall(t00, t10, b00, b10);
      if (!g.inside(l + 1, k)) wall(t10, t11, b10, b11);
      if (!g.inside(l, k + 1)) wall(t11, t01, b11, b01);
      if (!g.inside(l - 1, k)) wall(t01, t00, b01, b00);
    }
  }
  mesh->gridStep = c;
  updateMeshBounds(*mesh);
  computeMeshNormals(*mesh);
  return mesh;
}

MeshRef clipSolid(const Json& clip) {
  if (!clip.is_object() || jsonString(clip, "format") != "torlenclip" ||
      jsonString(clip, "kind") != "component") {
    clipSolidFail("this clip does not contain a 3D component");
  }
  if (clipVersionTooNew(clip)) clipSolidFail("this clip was saved by a newer version of Torlen");
  const ComponentRef front = componentFromJson(clipMember(clip, "component"), {});
  MeshRef solid = solidFromComponent(front.get());
  if (clip.contains("backComponent")) {
    const ComponentRef back = componentFromJson(clipMember(clip, "backComponent"), {});
    const MeshRef under = solidFromComponent(back.get());
    // Turned over as the board is, so the back hangs below 0.
    const bool leftToRight = jsonBool(clip, "backFlipHorizontal", true);
    // Taken before the back's vertices are appended, as it is the amount by which its triangle
    // indices must shift.
    const auto offset = static_cast<std::int64_t>(solid->vertices.size());
    solid->vertices.reserve(solid->vertices.size() + under->vertices.size());
    for (const Vec3& v : under->vertices) {
      // Two coordinates change sign, which is a half turn and not a mirror image, so the triangles
      // keep their order and still face outwards. Left to right, (3, 2, 1) becomes (-3, 2, -1).
      solid->vertices.push_back(leftToRight ? Vec3{-v.x, v.y, -v.z} : Vec3{v.x, -v.y, -v.z});
    }
    solid->triangles.reserve(solid->triangles.size() + under->triangles.size());
    for (const auto& t : under->triangles) {
      solid->triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    }
    // The front alone already has its bounds and normals.
    updateMeshBounds(*solid);
    computeMeshNormals(*solid);
  }
  // Written as a negated comparison so that a NaN height range is refused too. A component without
  // a usable grid gives an empty mesh and ends here unless the other side supplied triangles.
  if (solid->triangles.empty() || !(solid->bounds.maxZ - solid->bounds.minZ > 1e-9)) {
    clipSolidFail("the clip has no solid height; add a base before exporting it");
  }
  return solid;
}

MeshRef clipSolidFromFile(const std::filesystem::path& path) {
  return clipSolid(loadTorlenJson(path, "clip"));
}

}  // namespace torlen
