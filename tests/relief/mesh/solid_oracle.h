#pragma once

// The oracles of the closed solids: numpy's exact volume of a grid's solid, and the triangles
// that numpy-stl and meshio read back from a written STL file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "relief/mesh/mesh_fixtures.h"

namespace torlen::test {

// Each case: {"kind" ("clip": fans about the cell centre over 0; "export": diagonals over the
// base), "w", "h", "cell", "zScale", "z" (hex float32), "mask" (hex bytes or "")}; then every
// STL file named in "stl" read by numpy-stl and by meshio, as float32 triangles.
inline constexpr const char* kSolidOracle = R"(
import sys, json, numpy as np
d = sys.argv[1]
job = json.load(open(d + '/solid.json'))
out = []
for c in job['volumes']:
    w, h, cell = c['w'], c['h'], c['cell']
    z = np.frombuffer(bytes.fromhex(c['z']), np.float32).astype(np.float64).reshape(h, w) * c['zScale']
    m = (np.frombuffer(bytes.fromhex(c['mask']), np.uint8).reshape(h, w) != 0) if c['mask'] else np.ones((h, w), bool)
    with np.errstate(invalid='ignore'):
        if c['kind'] == 'clip':
            z = np.where(np.isfinite(z) & (z > 0), z, 0.0)
            base = 0.0
        else:
            finite = z[m & np.isfinite(z)]
            base = min(finite.min(), 0.0) if finite.size else 0.0
            z = np.where(np.isfinite(z), z, base)
    zp = np.pad(np.where(m, z, 0.0), 1)
    mp = np.pad(m, 1).astype(np.float64)
    s = zp[:-1, :-1] + zp[:-1, 1:] + zp[1:, :-1] + zp[1:, 1:]
    n = mp[:-1, :-1] + mp[:-1, 1:] + mp[1:, :-1] + mp[1:, 1:]
    corner = np.where(n > 0, s / np.maximum(n, 1), base)
    t00, t10, t01, t11 = corner[:-1, :-1], corner[:-1, 1:], corner[1:, :-1], corner[1:, 1:]
    if c['kind'] == 'clip':
        v = cell * cell * (t00 + t10 + t11 + t01 + 2 * z) / 6
    else:
        v = cell * cell * ((2 * t00 + t10 + 2 * t11 + t01) / 6 - base)
    out.append(float(v[m].sum()))
from stl import mesh as stlmesh
import meshio
for name in job['stl']:
    a = stlmesh.Mesh.from_file(d + '/' + name).vectors.astype('<f4')
    r = meshio.read(d + '/' + name)
    b = r.points[r.cells_dict['triangle']].astype('<f4')
    open(d + '/' + name + '.numpy', 'wb').write(a.tobytes())
    open(d + '/' + name + '.meshio', 'wb').write(b.tobytes())
print(json.dumps(out))
)";

inline std::string solidHexOf(const void* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

inline nlohmann::json solidVolumeCase(const Component& c, const std::string& kind) {
  return {{"kind", kind},
          {"w", c.field->w},
          {"h", c.field->h},
          {"cell", c.field->cell},
          {"zScale", c.zScale},
          {"z", solidHexOf(c.field->data.data(), c.field->data.size() * 4)},
          {"mask", solidHexOf(c.mask.data(), c.mask.size())}};
}

// The volumes of the cases; the triangles of each file are left beside it.
inline std::vector<double> runSolidOracle(const TempDir& dir, const nlohmann::json& volumes,
                                          const std::vector<std::string>& stlFiles) {
  const std::string text = nlohmann::json{{"volumes", volumes}, {"stl", stlFiles}}.dump();
  writeFile(dir / "solid.json", Bytes(text.begin(), text.end()));
  return nlohmann::json::parse(runMeshOracle(dir, kSolidOracle)).get<std::vector<double>>();
}

// The mesh's triangles as float32, nine numbers each.
inline std::vector<float> solidTriangleFloats(const Mesh& mesh) {
  std::vector<float> out;
  for (const auto& t : mesh.triangles) {
    for (std::int64_t i : t) {
      const Vec3& v = mesh.vertices[static_cast<std::size_t>(i)];
      out.insert(out.end(),
                 {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
    }
  }
  return out;
}

// Both readers give the triangles that were written.
inline void expectSolidReadBack(const TempDir& dir, const std::string& name, const Mesh& mesh) {
  const std::vector<float> want = solidTriangleFloats(mesh);
  EXPECT_EQ(readMeshArray<float>(dir / (name + ".numpy")), want);
  EXPECT_EQ(readMeshArray<float>(dir / (name + ".meshio")), want);
}

}  // namespace torlen::test
