// Oracles: admesh checks the written solids (no degenerate facets, nothing to fix or reverse)
// and measures their volume against numpy's exact volume of the grid; numpy-stl and meshio read
// the same triangles back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "base/errors.h"
#include "document/torlenfile.h"
#include "relief/mesh/mesh_steps.h"
#include "relief/mesh/solid_oracle.h"
#include "relief/relief_json.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Draws n heights that depend on the seed alone. Rounding to 1/64 cannot leave the range as long
// as lo and hi are themselves multiples of 1/64, as they are for the callers here.
std::vector<float> clipHeights(std::int64_t n, unsigned seed, float lo, float hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(static_cast<std::size_t>(n));
  for (float& x : v) x = std::round(d(rng) * 64) / 64;  // float32 sums stay exact for admesh
  return v;
}

// A 12 x 10 mask with a notch in its side and a 2 x 2 hole.
std::vector<std::uint8_t> notchedMask() {
  std::vector<std::uint8_t> mask(120, 255);
  // Three cells of column 0, open to the outside, so the notch changes the outer wall. The hole
  // below, in columns 6 and 7 of rows 4 and 5, is closed on all sides and needs walls of its own.
  for (std::int64_t y = 3; y < 6; ++y) mask[static_cast<std::size_t>(y * 12)] = 0;
  for (std::int64_t y = 4; y < 6; ++y) {
    for (std::int64_t x = 6; x < 8; ++x) mask[static_cast<std::size_t>(x + y * 12)] = 0;
  }
  // Takes away the corner cell (11, 9), which leaves the number of exposed sides as it was: two go
  // and two appear.
  mask[119] = 0;
  mask[5] = 7;  // partly covered counts as inside
  return mask;
}

// A null version leaves the key out altogether, which is how the tests reach the reader's default.
// Other values keep their JSON type, so a float or a string arrives as such.
Json clipJson(const Component& front, const Component* back, const Json& version) {
  Json clip = {{"format", "torlenclip"}, {"kind", "component"}};
  if (!version.is_null()) clip["version"] = version;
  clip["component"] = componentToJson(front, nullptr);
  if (back) clip["backComponent"] = componentToJson(*back, nullptr);
  return clip;
}

// One cell has 4 top corners, 4 bottom corners and a centre point on top, 9 vertices. Its
// triangles are 4 around the centre, 2 below and 2 for each of 4 walls, 14 in all.
TEST(ClipSolid, OneCellCountsAndVolume) {
  test::TempDir dir;
  ComponentRef c = test::meshTestComponent(1, 1, 1.5, {2});
  const MeshRef solid = solidFromComponent(c.get());
  EXPECT_EQ(solid->vertices.size(), 9u);
  EXPECT_EQ(solid->triangles.size(), 14u);
  EXPECT_EQ(solidTriangleCount(*c), 14);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(solid->vertices[i].z, 2);  // top corners
  EXPECT_EQ(solid->vertices[8].x, 0.75);
  EXPECT_EQ(solid->vertices[8].z, 2);
  EXPECT_EQ(solid->gridStep, 1.5);
  EXPECT_EQ(solid->normals.size(), 14u);
  // The normals are picked by position: top triangles come first at 0 to 3, then the bottom at 4
  // and 5, then the walls from 6.
  EXPECT_GT(solid->normals[0].z, 0.99);   // top up
  EXPECT_LT(solid->normals[4].z, -0.99);  // bottom down
  EXPECT_LT(solid->normals[6].y, -0.99);  // the wall of the side toward -y faces out
  writeStl(*solid, dir / "one.stl");
  const test::AdmeshReport r = test::admeshCheck(dir / "one.stl");
  test::expectClosedSolid(r, 14);
  EXPECT_NEAR(r.volume, 2 * 1.5 * 1.5, 1e-6);
  // A null component and one without a field both give an empty mesh and not an error.
  EXPECT_EQ(solidFromComponent(nullptr)->triangles.size(), 0u);
  ComponentRef bare = newComponent();
  EXPECT_EQ(solidFromComponent(bare.get())->vertices.size(), 0u);
}

TEST(ClipSolid, MaskedGridsAreClosedWithInnerWalls) {
  test::TempDir dir;
  struct Case {
    std::int64_t w, h;
    double cell, zScale;
    bool masked;
  };
  const Case table[] = {{12, 10, 0.5, 1, true}, {12, 10, 0.25, 2.5, true}, {7, 3, 1, 1, false}};
  nlohmann::json volumes = nlohmann::json::array();
  std::vector<std::string> files;
  std::vector<MeshRef> solids;
  std::vector<test::AdmeshReport> reports;
  for (std::size_t k = 0; k < std::size(table); ++k) {
    const Case& t = table[k];
    ComponentRef c =
        test::meshTestComponent(t.w, t.h, t.cell, clipHeights(t.w * t.h, 3 + k, 0.5f, 4),
                                t.masked ? notchedMask() : std::vector<std::uint8_t>{});
    c->zScale = t.zScale;
    c->field->ox = -3.25;
    c->field->oy = 1.5;
    const MeshRef solid = solidFromComponent(c.get());
    // Inside cells and exposed sides counted by hand: the notch and the hole add walls.
    const std::int64_t n = t.masked ? 120 - 3 - 4 - 1 : t.w * t.h;
    // The notch hides 3 border sides and opens 5, a gain of 2. The hole adds its 8 sides, and the
    // missing corner adds none, so the masked grids have 44 + 2 + 8 = 54.
    const std::int64_t e = t.masked ? 2 * (12 + 10) + 2 + 8 : 2 * (t.w + t.h);
    // An inside cell has 4 top and 2 bottom triangles and an exposed side has 2: 6 * 112 + 2 * 54
    // = 780 for the masked grids.
    EXPECT_EQ(static_cast<std::int64_t>(solid->triangles.size()), 6 * n + 2 * e);
    // Corner vertices are made for the whole grid, top and bottom, even where the mask is 0;
    // centres are added for inside cells. For 12 x 10 that is 2 * 13 * 11 + 112 = 398.
    EXPECT_EQ(static_cast<std::int64_t>(solid->vertices.size()), 2 * (t.w + 1) * (t.h + 1) + n);
    EXPECT_EQ(solid->bounds.minX, -3.25);
    EXPECT_EQ(solid->bounds.minZ, 0);
    const std::string name = "solid" + std::to_string(k) + ".stl";
    writeStl(*solid, dir / name);
    reports.push_back(test::admeshCheck(dir / name));
    test::expectClosedSolid(reports.back(), 6 * n + 2 * e);
    EXPECT_EQ(reports.back().parts, 1);
    volumes.push_back(test::solidVolumeCase(*c, "clip"));
    files.push_back(name);
    solids.push_back(solid);
  }
  // The volumes are computed in one run after all the solids are written, and come back in the
  // order they were pushed.
  const std::vector<double> want = test::runSolidOracle(dir, volumes, files);
  for (std::size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    EXPECT_NEAR(reports[k].volume, want[k], 1e-6 * want[k]);
    test::expectSolidReadBack(dir, files[k], *solids[k]);
  }
}

TEST(ClipSolid, TwoSidedClipsHangTheBackBelowZero) {
  ComponentRef front = test::meshTestComponent(3, 2, 1, {1, 2, 3, 4, 5, 6});
  front->field->ox = 10;
  ComponentRef back = test::meshTestComponent(2, 2, 0.5, {1, 1.5, 2, 2.5});
  back->field->ox = 4;
  back->field->oy = 7;
  const MeshRef frontSolid = solidFromComponent(front.get());
  const MeshRef backSolid = solidFromComponent(back.get());
  // A missing flag and one that is not a boolean both count as true, so of these four values just
  // false turns the back over the other way.
  for (const Json& flip : {Json(), Json(true), Json("no"), Json(false)}) {
    Json clip = clipJson(*front, back.get(), 2);
    if (!flip.is_null()) clip["backFlipHorizontal"] = flip;
    const bool leftToRight = !flip.is_boolean() || flip.get<bool>();
    const MeshRef solid = clipSolid(clip);
    ASSERT_EQ(solid->triangles.size(), frontSolid->triangles.size() + backSolid->triangles.size());
    // The back's vertices follow the front's, so its triangles must have their indices raised by
    // the front's vertex count.
    const std::size_t offset = frontSolid->vertices.size();
    for (std::size_t i = 0; i < backSolid->vertices.size(); ++i) {
      const Vec3& v = backSolid->vertices[i];
      const Vec3& got = solid->vertices[offset + i];
      // Two axes change sign, z and one of x or y, which is a half turn and not a mirror image.
      // The triangles therefore keep their winding and their normals still point outward.
      EXPECT_EQ(got.x, leftToRight ? -v.x : v.x);
      EXPECT_EQ(got.y, leftToRight ? v.y : -v.y);
      EXPECT_EQ(got.z, -v.z);
    }
    EXPECT_EQ(solid->triangles[frontSolid->triangles.size()][0],
              backSolid->triangles[0][0] + static_cast<std::int64_t>(offset));
    EXPECT_EQ(solid->bounds.minZ, -2.5);
    EXPECT_EQ(solid->bounds.maxZ, 6);
    // The back spans x 4 to 5. Turned left to right it spans -5 to -4, and otherwise it stays at
    // 4, still left of the front at 10.
    EXPECT_EQ(solid->bounds.minX, leftToRight ? -5.0 : 4.0);
    EXPECT_EQ(solid->normals.size(), solid->triangles.size());
    // The back's top faces down once turned over.
    EXPECT_LT(solid->normals[frontSolid->triangles.size()].z, 0);
  }
  // One-sided: the front's own solid.
  const MeshRef single = clipSolid(clipJson(*front, nullptr, Json()));
  EXPECT_EQ(single->vertices.size(), frontSolid->vertices.size());
  EXPECT_EQ(single->bounds.minZ, 0);
}

TEST(ClipSolid, MessagesOfTheClipReader) {
  ComponentRef good = test::meshTestComponent(2, 1, 1, {1, 2});
  // No cell rises above 0: one is zero, two are negative and one is NaN.
  ComponentRef flat = test::meshTestComponent(2, 2, 1, {0, -1, std::nanf(""), -3});
  const std::string none = "this clip does not contain a 3D component";
  const std::string newer = "this clip was saved by a newer version of Torlen";
  const std::string noHeight = "the clip has no solid height; add a base before exporting it";
  Json wrongFormat = clipJson(*good, nullptr, 1);
  wrongFormat["format"] = "torlenproject";
  Json wrongKind = clipJson(*good, nullptr, 1);
  wrongKind["kind"] = "vectors";
  struct Case {
    Json clip;
    std::string message;
  };
  // The rows follow the order of the checks: format and kind, then version, then the component and
  // its height. Whole numbers too big for int64 or even uint64 must still read as newer and not
  // wrap round to a small version. 3.0 is refused although it is stored as a float, while 2.5
  // passes.
  const std::vector<Case> table = {
      {Json::array(), none},
      {Json("clip"), none},
      {wrongFormat, none},
      {wrongKind, none},
      {clipJson(*good, nullptr, 3), newer},
      {clipJson(*good, nullptr, Json::parse("18446744073709551615")), newer},
      {clipJson(*good, nullptr, Json::parse("100000000000000000000000")), newer},
      {clipJson(*good, nullptr, 3.0), newer},
      {clipJson(*flat, nullptr, 3), newer},  // refused before the component is read
      {clipJson(*flat, nullptr, 2), noHeight},
      {clipJson(*good, nullptr, 2), "no error"},
      {clipJson(*good, nullptr, -7), "no error"},
      {clipJson(*good, nullptr, 2.5), "no error"},  // not an integer: version 1
      {clipJson(*good, nullptr, "9"), "no error"},
      {clipJson(*good, nullptr, Json()), "no error"},
  };
  for (const Case& c : table) {
    EXPECT_EQ(test::valueErrorOf([&] { clipSolid(c.clip); }), c.message) << c.clip.dump();
  }
  // A negative or NaN cell stands at 0 and still gets its top, bottom and walls.
  const MeshRef low = solidFromComponent(flat.get());
  // All 4 cells count as inside: 6 triangles each and 2 for each of the 8 outer sides make 40.
  // solidFromComponent builds this flat mesh; the refusal for lack of height belongs to clipSolid.
  EXPECT_EQ(low->triangles.size(), 6u * 4 + 2 * 8);
  EXPECT_EQ(low->bounds.maxZ, 0);
  // The component reader's errors pass through.
  Json missing = {{"format", "torlenclip"}, {"kind", "component"}};
  EXPECT_THROW(clipSolid(missing), FileFormatError);
}

TEST(ClipSolid, ReadFromAClipFile) {
  test::TempDir dir;
  ComponentRef c = test::meshTestComponent(4, 3, 0.5, clipHeights(12, 9, 1, 3));
  const Json clip = clipJson(*c, nullptr, 2);
  // Both files hold the same JSON and differ in the kind they are written as, so the refusal of
  // the second one below comes from the file's kind and not from its content.
  writeTorlen(dir / "a.torlenclip", "clip", clip, {}, {}, {});
  writeTorlen(dir / "p.torlen", "project", clip, {}, {}, {});
  const MeshRef fromFile = clipSolidFromFile(dir / "a.torlenclip");
  const MeshRef direct = solidFromComponent(c.get());
  // Compares the corner coordinates of the triangles, so the heights and the mesh order must both
  // survive the trip through the file.
  EXPECT_EQ(test::solidTriangleFloats(*fromFile), test::solidTriangleFloats(*direct));
  EXPECT_THROW(clipSolidFromFile(dir / "p.torlen"), FileFormatError);
  EXPECT_THROW(clipSolidFromFile(dir / "missing.torlenclip"), IOError);
}

// The first count is 6 * 2600 * 2600 + 2 * 4 * 2600 = 40,580,800, just past the limit. The refusal
// has to come from counting alone, before memory for a mesh of that size is taken.
TEST(ClipSolid, OversizedComponentsAreRefusedBeforeTheMesh) {
  // 2600 x 2600 inside cells make 40,580,800 triangles.
  ComponentRef big = test::meshTestComponent(2600, 2600, 0.1, std::vector<float>(2600 * 2600, 1));
  EXPECT_EQ(test::valueErrorOf([&] { solidFromComponent(big.get()); }),
            "this clip's 3D component is too large to import (40580800 triangles; at most "
            "40,000,000)");
  // One inside cell on 32768 x 1250 corners of a sparse grid.
  std::vector<std::uint8_t> mask(32768 * 1250, 0);
  // One cell needs 14 triangles, so the triangle limit does not catch this grid. Its corners do: 2
  // * 32769 * 1251 + 1 = 81,988,039 vertices, which is why there is a second limit.
  mask[77] = 1;
  ComponentRef sparse = test::meshTestComponent(32768, 1250, 0.1, {}, std::move(mask));
  // The size is read from the component because the local mask has been moved from.
  sparse->field->data.assign(sparse->mask.size(), 1);
  EXPECT_EQ(test::valueErrorOf([&] { solidFromComponent(sparse.get()); }),
            "this clip's 3D component is too large to import (81988039 vertices; at most "
            "80,000,000)");
  // At the finest resolution the program makes (2400 x 2400) the count fits.
  ComponentRef finest = test::meshTestComponent(2400, 2400, 0.1, {});
  finest->field->data.assign(2400 * 2400, 1);
  // With all cells inside, 6 * 2400 * 2400 + 2 * 4 * 2400 = 34,579,200 triangles.
  EXPECT_LE(solidTriangleCount(*finest), kMaxClipSolidTriangles);
}

}  // namespace
}  // namespace torlen
