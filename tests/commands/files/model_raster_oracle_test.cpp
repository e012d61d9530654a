/*
 * Compares the importer's measurements and side profiles with a separate calculation on the same
 * STL files. A Python script builds four shapes, saves them, and returns one JSON object per shape
 * with admesh's report and the ray heights. The C++ test loads the very files the script saved,
 * rasterizes each with its fit width and compares sizes, placement and both profiles column by
 * column. The files lie in the test's temporary directory, which therefore has to outlive the
 * loading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "commands/command_fixtures.h"
#include "commands/files/files.h"

namespace torlen {
namespace {

// Writes the meshes with numpy-stl, has admesh check them, and casts vertical rays through the
// same triangles at the cell centres the side profiles sample: 120 columns across the width,
// rows of the same step along the length (1 to 400 of them).
const char* const kMeshRayOracle = R"PY(
import json, math, os, re, subprocess, sys
import numpy as np
from stl import mesh as stlmesh
data = json.load(open(sys.argv[1]))
folder = data["dir"]

def box(x0, y0, z0, x1, y1, z1):
    p = np.array([[x0, y0, z0], [x1, y0, z0], [x1, y1, z0], [x0, y1, z0],
                  [x0, y0, z1], [x1, y0, z1], [x1, y1, z1], [x0, y1, z1]], float)
    f = [[0, 2, 1], [0, 3, 2], [4, 5, 6], [4, 6, 7], [0, 1, 5], [0, 5, 4],
         [1, 2, 6], [1, 6, 5], [2, 3, 7], [2, 7, 6], [3, 0, 4], [3, 4, 7]]
    return [p[t] for t in f]

def sphere(cx, cy, cz, r, rings, segments):
    def at(j, k):  # shared vertices are bit for bit the same, so admesh finds them joined
        if j in (0, rings):
            return np.array([cx, cy, cz + (r if j == 0 else -r)])
        th, ph = math.pi * j / rings, 2 * math.pi * (k % segments) / segments
        return np.array([cx + r * math.sin(th) * math.cos(ph),
                         cy + r * math.sin(th) * math.sin(ph), cz + r * math.cos(th)])
    tris = []
    for j in range(rings):
        for k in range(segments):
            a, b, c, d = at(j, k), at(j + 1, k), at(j + 1, k + 1), at(j, k + 1)
            if j > 0:
                tris.append([a, b, d])
            if j < rings - 1:
                tris.append([b, c, d])
    out = []
    for t in tris:  # outward: the normal points away from the centre
        n = np.cross(t[1] - t[0], t[2] - t[0])
        out.append(np.array(t) if np.dot(n, sum(t) / 3 - [cx, cy, cz]) > 0 else np.array(t[::-1]))
    return out

shapes = {
    "box": box(0, 0, 0, 200, 120, 50),
    "offset box": box(-30, 5, -4, 10, 25, 6),
    "sphere": sphere(0, 0, 5, 5, 16, 24),
    # four triangles: admesh takes no file shorter than that
    "sheet": [np.array(t, float) for x0, x1 in ((0, 25), (25, 50))
              for t in ([[x0, 10, 0], [x1, 10, 0], [x1, 10, 20]],
                        [[x0, 10, 0], [x1, 10, 20], [x0, 10, 20]])],
}
results = {}
for name, tris in shapes.items():
    m = stlmesh.Mesh(np.zeros(len(tris), dtype=stlmesh.Mesh.dtype))
    for i, t in enumerate(tris):
        m.vectors[i] = t
    m.update_normals()
    path = os.path.join(folder, name.replace(" ", "_") + ".stl")
    m.save(path)
    # admesh echoes the file's 80-byte header, which need not be text
    report = subprocess.run(["admesh", path], capture_output=True,
                            check=True).stdout.decode("utf-8", "replace")
    def stat(label):
        return float(re.search(re.escape(label) + r"\s*:\s*(-?[0-9.]+)", report).group(1))
    bounds = [float(v) for v in re.findall(r"M(?:in|ax) [XYZ] =\s*(-?[0-9.]+)", report)]
    v = m.vectors.astype(np.float64)
    lo, hi = v.reshape(-1, 3).min(0), v.reshape(-1, 3).max(0)
    w, l = hi[0] - lo[0], hi[1] - lo[1]
    scale = data["fit"][name] / max(w, 1e-9)
    step = max(w, 1e-9) / 120
    rows = int(min(max(math.ceil(l / step), 1), 400))
    a, b, c = v[:, 0], v[:, 1], v[:, 2]
    top, bottom = [], []
    for i in range(120):
        px = lo[0] + (i + 0.5) * step
        py = lo[1] + (np.arange(rows) + 0.5) * step
        # barycentric weights of each row's point in each triangle seen from above
        det = (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (c[:, 0] - a[:, 0]) * (b[:, 1] - a[:, 1])
        ok = np.abs(det) > 1e-12
        det = np.where(ok, det, 1)
        dx, dy = px - a[:, 0], py[:, None] - a[:, 1]
        u = (dx * (c[:, 1] - a[:, 1]) - dy * (c[:, 0] - a[:, 0])) / det
        s = (dy * (b[:, 0] - a[:, 0]) - dx * (b[:, 1] - a[:, 1])) / det
        inside = ok & (u >= -1e-12) & (s >= -1e-12) & (u + s <= 1 + 1e-12)
        z = a[:, 2] + u * (b[:, 2] - a[:, 2]) + s * (c[:, 2] - a[:, 2])
        if inside.any():
            top.append((float(z[inside].max()) - lo[2]) * scale)
            bottom.append((float(z[inside].min()) - lo[2]) * scale)
        else:
            top.append(None)
            bottom.append(None)
    results[name] = {
        "path": path, "bounds": bounds, "facets": stat("Number of facets"),
        "disconnected": stat("Total disconnected facets"), "parts": stat("Number of parts"),
        "backwards": stat("Backwards edges"), "volume": stat("Volume"),
        "top": top, "bottom": bottom,
    }
print(json.dumps(results))
)PY";

// For each column the script keeps the highest and the lowest hit over all rows, measured from the
// model's lowest point and multiplied by the fit scale. A triangle standing on edge has no area
// seen from above and is left out, and a column without a hit becomes null. The width is held to
// at least 1e-9 there, so a model without width does not divide by zero.
TEST(ModelRaster, ProfilesMatchARayCastOfTheFile) {
  struct Case {
    const char* name;
    double fit;
    bool closed;
  };
  // The names are keys shared with the script, which looks up a fit width for each of its shapes,
  // so both lists must agree. The fits give a scale of 0.5 for the 200 mm box and the 50 mm sheet,
  // and of 1 for the 40 mm offset box and the 10 mm sphere. The sheet is open and skips the checks
  // for a solid.
  const Case cases[] = {
      {"box", 100, true}, {"offset box", 40, true}, {"sphere", 10, true}, {"sheet", 25, false}};
  test::TempDir dir;
  nlohmann::json input = {{"dir", dir.path().string()}, {"fit", nlohmann::json::object()}};
  for (const Case& c : cases) input["fit"][c.name] = c.fit;
  const nlohmann::json seen = test::runCommandOracle(kMeshRayOracle, input);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json& want = seen[c.name];
    if (c.closed) {  // admesh finds one closed, consistently wound solid
      EXPECT_EQ(want["disconnected"], 0);
      EXPECT_EQ(want["parts"], 1);
      EXPECT_EQ(want["backwards"], 0);
      EXPECT_GT(want["volume"].get<double>(), 0);
    }
    const MeshRef mesh = loadMesh(want["path"].get<std::string>());
    // No facet may be lost or merged on loading: 12 for a box, 4 for the sheet.
    EXPECT_EQ(static_cast<double>(mesh->triangles.size()), want["facets"].get<double>());
    ModelImportJob job;
    job.fitWidth = c.fit;
    job.centre = {150, 100};
    job.reliefCell = 1;
    job.stock = {0, 0, 300, 200};
    ModelImportResult r;
    rasterizeImportedMesh(*mesh, job, r);

    // admesh's bounds: min x, max x, min y, max y, min z, max z
    const std::vector<double> b = want["bounds"];
    ASSERT_EQ(b.size(), 6u);
    // The width is a difference because a model need not start at zero: the offset box runs from
    // -30 to 10, so its scale is 40 / 40 = 1.
    const double scale = c.fit / (b[1] - b[0]);
    // Values that rest on admesh's printed decimals are allowed 1e-5; those that follow from the
    // fit width alone are held to 1e-9.
    EXPECT_NEAR(r.placement.meshWidth, b[1] - b[0], 1e-5);
    EXPECT_NEAR(r.placement.meshLength, b[3] - b[2], 1e-5);
    EXPECT_NEAR(r.placement.meshHeight, b[5] - b[4], 1e-5);
    EXPECT_NEAR(r.placement.scaledWidth, c.fit, 1e-9);
    EXPECT_NEAR(r.placement.scaledLength, scale * (b[3] - b[2]), 1e-5);
    EXPECT_NEAR(r.placement.modelHeight, scale * (b[5] - b[4]), 1e-5);
    // The middle of the footprint goes to job.centre wherever the file puts the model. The offset
    // box, 40 x 20 after fitting, gets its lower corner at 150 - 20 = 130 and 100 - 10 = 90.
    EXPECT_NEAR(r.x, 150 - 0.5 * c.fit, 1e-9);
    EXPECT_NEAR(r.y, 100 - 0.5 * scale * (b[3] - b[2]), 1e-5);

    // These have to stop the test on failure, because the loop below indexes both profiles up to
    // 119.
    ASSERT_EQ(r.placement.topProfile.size(), 120u);
    ASSERT_EQ(r.placement.bottomProfile.size(), 120u);
    for (std::size_t i = 0; i < 120; ++i) {
      // The second half of each pair is a reference into want, which outlives the array, so no
      // JSON value is copied.
      const std::pair<float, const nlohmann::json&> sides[] = {
          {r.placement.topProfile[i], want["top"][i]},
          {r.placement.bottomProfile[i], want["bottom"][i]}};
      for (const auto& [got, ray] : sides) {
        // The sheet's triangles all stand upright, so its columns are all null. The profile must
        // then hold NaN, since a 0 would read as a real height at the model's lowest point.
        if (ray.is_null()) {
          EXPECT_TRUE(std::isnan(got)) << i << ": " << got;
        } else {
          // The offset box should give 10 on top and 0 below in each column, although its file
          // runs from z = -4 to 6.
          EXPECT_NEAR(got, ray.get<double>(), 1e-6) << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace torlen
