#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <numbers>
#include <random>
#include <string>
#include <utility>

#include "base/errors.h"
#include "geometry/path/path.h"
#include "support/error_text.h"
#include "support/test_support.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/dxf/dxf_steps.h"

namespace torlen {
namespace {

using Groups = std::initializer_list<std::pair<int, std::string>>;

// Groups as DXF text, one code line and one value line each.
std::string groupsText(Groups groups) {
  std::string out;
  for (const auto& [code, value] : groups) out += std::to_string(code) + "\n" + value + "\n";
  return out;
}

// A drawing of the given entity groups in an ENTITIES section, with a header unit when given.
std::string drawing(const std::string& entities, int insunits = -1) {
  std::string header;
  if (insunits >= 0) {
    header = groupsText({{0, "SECTION"},
                         {2, "HEADER"},
                         {9, "$INSUNITS"},
                         {70, std::to_string(insunits)},
                         {0, "ENDSEC"}});
  }
  return header + groupsText({{0, "SECTION"}, {2, "ENTITIES"}}) + entities +
         groupsText({{0, "ENDSEC"}, {0, "EOF"}});
}

std::string line(double x0, double y0, double x1, double y1) {
  return groupsText({{0, "LINE"},
                     {8, "L"},
                     {10, std::to_string(x0)},
                     {20, std::to_string(y0)},
                     {11, std::to_string(x1)},
                     {21, std::to_string(y1)}});
}

void expectPoint(Vec2 p, double x, double y, double tolerance = 1e-9) {
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
}

TEST(DxfGroups, LinesCodesAndValues) {
  // CR LF, lone LF and lone CR; a code line that is no integer is passed over alone; groups
  // before the first code 0 are dropped; values are trimmed views.
  std::vector<DxfGroup> groups = readDxfGroups("9\n$X\n0\r\nLINE\rjunk\n 8 \n  layer  \n10\n1.5");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].code, 0);
  EXPECT_EQ(groups[0].value, "LINE");
  EXPECT_EQ(groups[1].code, 8);
  EXPECT_EQ(groups[1].value, "layer");
  EXPECT_EQ(groups[2].value, "1.5");
  EXPECT_TRUE(readDxfGroups("0").empty());
  EXPECT_TRUE(readDxfGroups("").empty());
  // A code line of a million digits is no int64 and is passed over.
  std::string huge(1'000'000, '7');
  EXPECT_EQ(readDxfGroups(huge + "\n0\nLINE\n").size(), 1u);
}

TEST(DxfValues, FloatsIntsAndUnits) {
  EXPECT_EQ(dxfFloat("1.25e2"), 125.0);
  EXPECT_EQ(dxfFloat("-.5"), -0.5);
  EXPECT_EQ(dxfFloat("nan"), 0.0);
  EXPECT_EQ(dxfFloat("inf"), 0.0);
  EXPECT_EQ(dxfFloat("1,5"), 0.0);
  EXPECT_EQ(dxfFloat("1e999"), INFINITY);
  EXPECT_EQ(dxfFloat("-1e999"), -INFINITY);
  EXPECT_EQ(dxfInt("42"), 42);
  EXPECT_EQ(dxfInt("-7.9"), -7);
  EXPECT_EQ(dxfInt("x"), 0);
  // Saturated rather than undefined.
  EXPECT_EQ(dxfInt("1e300"), INT64_MAX);
  EXPECT_EQ(dxfInt("-1e999"), INT64_MIN);
  EXPECT_EQ(dxfInt("99999999999999999999"), INT64_MAX);
  EXPECT_EQ(dxfUnitFactor(1), 25.4);
  EXPECT_EQ(dxfUnitFactor(8), 0.0000254);
  EXPECT_EQ(dxfUnitFactor(17), 1e12);
  for (std::int64_t code : {std::int64_t{0}, std::int64_t{18}, std::int64_t{-3}, INT64_MAX})
    EXPECT_EQ(dxfUnitFactor(code), 1.0);
}

TEST(DxfImport, LinesUnitsLayersAndMarks) {
  const std::string body =
      line(1, 2, 3, 4) + groupsText({{0, "LINE"}, {10, "5"}, {20, "5"}, {11, "5"}, {21, "5"}});
  std::vector<ImportedShape> plain = importDxf(drawing(body)).shapes;
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].name, "L");
  EXPECT_EQ(plain[1].name, "0");  // no group 8
  expectPoint(plain[0].path.verts[1].p, 3, 4);
  // A LINE whose end is its start still gives two vertices.
  EXPECT_EQ(plain[1].path.verts.size(), 2u);
  // A byte order mark changes nothing.
  EXPECT_EQ(importDxf("\xEF\xBB\xBF" + drawing(body)).shapes.size(), 2u);
  // $INSUNITS 1 scales by 25.4; 0 and 18 leave the coordinates.
  expectPoint(importDxf(drawing(body, 1)).shapes[0].path.verts[1].p, 3 * 25.4, 4 * 25.4);
  expectPoint(importDxf(drawing(body, 0)).shapes[0].path.verts[1].p, 3, 4);
  expectPoint(importDxf(drawing(body, 18)).shapes[0].path.verts[1].p, 3, 4);
  // The header counts wherever it stands; an infinite unit code reads as no unit.
  std::string late =
      drawing(body) +
      groupsText({{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "5"}, {0, "ENDSEC"}});
  std::string afterEof = drawing(body);
  afterEof.insert(
      afterEof.find("0\nEOF"),
      groupsText({{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "5"}, {0, "ENDSEC"}}));
  expectPoint(importDxf(afterEof).shapes[0].path.verts[1].p, 30, 40);
  expectPoint(importDxf(late).shapes[0].path.verts[1].p, 3, 4);  // after EOF: not read
  EXPECT_EQ(
      importDxf(
          drawing(body, -1).replace(
              0, 0,
              groupsText(
                  {{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "1e300"}, {0, "ENDSEC"}})))
          .shapes[0]
          .path.verts[1]
          .p.x,
      3);
}

TEST(DxfImport, CirclesArcsAndTheFullTurn) {
  std::vector<ImportedShape> s =
      importDxf(
          drawing(
              groupsText({{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {40, "3"}}) +
              groupsText({{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {40, "0"}}) +
              groupsText({{0, "ARC"}, {10, "0"}, {20, "0"}, {50, "0"}, {51, "90"}}) +
              groupsText({{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "2"}, {50, "0"}, {51, "90"}}) +
              groupsText({{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "2"}, {50, "30"}, {51, "30"}}) +
              groupsText({{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "2"}, {50, "0"}, {51, "360"}})))
          .shapes;
  ASSERT_EQ(s.size(), 4u);  // radius 0 and an ARC without 40 give nothing
  EXPECT_TRUE(s[0].path.closed);
  EXPECT_EQ(s[0].path.verts.size(), 4u);
  expectPoint(s[0].path.verts[0].p, 4, 2);
  EXPECT_FALSE(s[1].path.closed);
  expectPoint(s[1].path.verts.back().p, 0, 2);
  EXPECT_NEAR(s[1].path.verts[0].bulge, std::tan(std::numbers::pi / 8), 1e-12);
  // Equal angles, and 0 to 360, are full circles: closed, of two half-turn arcs.
  for (int i : {2, 3}) {
    EXPECT_TRUE(s[i].path.closed) << i;
    ASSERT_EQ(s[i].path.verts.size(), 2u) << i;
    EXPECT_NEAR(s[i].path.verts[0].bulge, 1, 1e-12);
    EXPECT_NEAR(s[i].path.verts[1].bulge, 1, 1e-12);
  }
  expectPoint(s[2].path.verts[0].p, 2 * std::cos(std::numbers::pi / 6), 1);
}

// Angles and parameters beyond a full turn: the arc runs anticlockwise from the start to the end
// taken modulo a turn, and is whole only when the two are equal after that.
TEST(DxfImport, AnglesPastAFullTurn) {
  struct Case {
    const char* start;
    const char* end;
    double degrees;  // the sweep
  };
  const Case arcs[] = {{"10", "400", 30}, {"400", "10", 330}, {"-30", "45", 75},
                       {"720", "0", 360}, {"370", "10", 360}, {"-400", "-350", 50},
                       {"0", "1e300", -1}};  // 1e300 is a whole number of turns plus some
  for (const Case& c : arcs) {
    SCOPED_TRACE(std::string(c.start) + " to " + c.end);
    std::vector<ImportedShape> s =
        importDxf(drawing(groupsText(
                      {{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "10"}, {50, c.start}, {51, c.end}})))
            .shapes;
    ASSERT_EQ(s.size(), 1u);
    if (c.degrees < 0) continue;
    double sweep = 0;
    for (int i = 0; i < segmentCount(s[0].path); ++i) {
      const Vertex& v = s[0].path.verts[static_cast<std::size_t>(i)];
      sweep += arcFromBulge(v.p, nextVertexPoint(s[0].path, i), v.bulge).sweep;
    }
    EXPECT_NEAR(sweep * 180 / std::numbers::pi, c.degrees, 1e-9);
    EXPECT_EQ(s[0].path.closed, c.degrees == 360);
  }
  // The ellipse of axes 4 and 2 from parameter 1 to 0.5 + 4 pi: 2 pi - 0.5 of it, open.
  std::vector<ImportedShape> e = importDxf(drawing(groupsText({{0, "ELLIPSE"},
                                                               {11, "4"},
                                                               {21, "0"},
                                                               {40, "0.5"},
                                                               {41, "1"},
                                                               {42, "13.066370614359172"}})))
                                     .shapes;
  ASSERT_EQ(e.size(), 1u);
  EXPECT_FALSE(e[0].path.closed);
  expectPoint(e[0].path.verts[0].p, 4 * std::cos(1), 2 * std::sin(1), 1e-9);
  expectPoint(e[0].path.verts.back().p, 4 * std::cos(0.5), 2 * std::sin(0.5), 1e-9);
  // Parameters 0.5 and 0.5 + 6 pi are a whole ellipse.
  e = importDxf(drawing(groupsText({{0, "ELLIPSE"},
                                    {11, "4"},
                                    {21, "0"},
                                    {40, "0.5"},
                                    {41, "0.5"},
                                    {42, "19.349555921538759"}})))
          .shapes;
  ASSERT_EQ(e.size(), 1u);
  EXPECT_TRUE(e[0].path.closed);
}

// What the import leaves out is counted, and the status says so.
TEST(DxfImport, LeftOutContent) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::filesystem::path dir = std::filesystem::path(source) / "tests/fixtures/dxf";
  // Three references to a block of a circle and a line (written by ezdxf).
  VectorImport blocks = importDxfFile(dir / "only_blocks.dxf");
  EXPECT_TRUE(blocks.shapes.empty());
  EXPECT_EQ(blocks.leftOut[loBlockReference], 3);
  EXPECT_EQ(importStatusText((dir / "only_blocks.dxf").string(), blocks),
            "Nothing imported from only_blocks.dxf: it holds only block references (INSERT), which "
            "are not read");
  // A line, a circle, two references, text, multi-line text, a point, a 3D face and a polyface.
  VectorImport mixed = importDxfFile(dir / "left_out.dxf");
  EXPECT_EQ(mixed.shapes.size(), 2u);
  EXPECT_EQ(mixed.leftOut[loBlockReference], 2);
  EXPECT_EQ(mixed.leftOut[loUnreadEntity], 3);
  EXPECT_EQ(mixed.leftOut[lo3dContent], 2);
  EXPECT_EQ(
      importStatusText("left_out.dxf", mixed),
      "Imported 2 shapes from left_out.dxf; left out: 2 block references (INSERT), 3 entities "
      "of types not read, 2 3D objects (meshes, faces, solids)");
  // Entities of other sections, and a polyline's own parts, are not counted.
  VectorImport quiet = importDxf(
      groupsText({{0, "SECTION"}, {2, "BLOCKS"}, {0, "INSERT"}, {0, "TEXT"}, {0, "ENDSEC"}}) +
      drawing(groupsText({{0, "POLYLINE"},
                          {70, "0"},
                          {0, "VERTEX"},
                          {10, "0"},
                          {20, "0"},
                          {0, "VERTEX"},
                          {10, "1"},
                          {20, "0"},
                          {0, "SEQEND"},
                          {0, "VIEWPORT"}})));
  EXPECT_EQ(quiet.shapes.size(), 1u);
  for (std::int64_t count : quiet.leftOut) EXPECT_EQ(count, 0);
}

TEST(DxfImport, PolylinesBulgesAndMirrors) {
  // Last vertex repeats the first, flag 1: closed without the repeat, the closing segment
  // keeping the bulge of the vertex before the repeat; two equal vertices merge, the first
  // (without bulge) taking the second's.
  std::vector<ImportedShape> s =
      importDxf(
          drawing(
              groupsText({{0, "LWPOLYLINE"},
                          {90, "5"},
                          {70, "1"},
                          {10, "0"},
                          {20, "0"},
                          {10, "10"},
                          {20, "0"},
                          {10, "10"},
                          {20, "0"},
                          {42, "0.5"},
                          {10, "10"},
                          {20, "10"},
                          {42, "0.25"},
                          {10, "0"},
                          {20, "0"},
                          {42, "0.9"}}) +
              groupsText({{0, "LWPOLYLINE"},
                          {230, "-1"},
                          {10, "1"},
                          {20, "0"},
                          {42, "1"},
                          {10, "3"},
                          {20, "0"}}) +
              groupsText({{0, "LINE"}, {230, "-1"}, {10, "1"}, {20, "0"}, {11, "3"}, {21, "0"}})))
          .shapes;
  ASSERT_EQ(s.size(), 3u);
  const Path& p = s[0].path;
  EXPECT_TRUE(p.closed);
  ASSERT_EQ(p.verts.size(), 3u);
  EXPECT_EQ(p.verts[0].bulge, 0);
  EXPECT_EQ(p.verts[1].bulge, 0.5);
  EXPECT_EQ(p.verts[2].bulge, 0.25);
  // Group 230 = -1 mirrors an LWPOLYLINE about the y axis and turns its arcs; not a LINE.
  expectPoint(s[1].path.verts[0].p, -1, 0);
  expectPoint(s[1].path.verts[1].p, -3, 0);
  EXPECT_EQ(s[1].path.verts[0].bulge, -1);
  expectPoint(s[2].path.verts[0].p, 1, 0);
}

TEST(DxfImport, PolylineEntities) {
  auto vertex = [](double x, double y, int flags, double bulge = 0) {
    return groupsText({{0, "VERTEX"},
                       {10, std::to_string(x)},
                       {20, std::to_string(y)},
                       {42, std::to_string(bulge)},
                       {70, std::to_string(flags)}});
  };
  std::string fitted = groupsText({{0, "POLYLINE"}, {8, "A"}, {70, "1"}}) + vertex(0, 0, 16) +
                       vertex(1, 0, 8) + vertex(2, 0, 16) + vertex(2, 2, 8) + vertex(0, 2, 8) +
                       groupsText({{0, "SEQEND"}});
  std::string controls = groupsText({{0, "POLYLINE"}, {8, "B"}}) + vertex(0, 0, 16) +
                         vertex(5, 0, 0, 1) + vertex(9, 0, 0);  // no SEQEND
  std::string mesh = groupsText({{0, "POLYLINE"}, {70, "16"}}) + vertex(0, 0, 0) + vertex(1, 1, 0);
  std::string last = groupsText({{0, "POLYLINE"}, {8, "C"}}) + vertex(0, 0, 0) + vertex(1, 1, 0);
  std::vector<ImportedShape> s =
      importDxf(drawing(fitted + controls + mesh + line(0, 0, 1, 1) + last)).shapes;
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].name, "A");
  EXPECT_TRUE(s[0].path.closed);
  EXPECT_EQ(s[0].path.verts.size(), 3u);  // only the fitted vertices
  EXPECT_EQ(s[1].name, "B");
  ASSERT_EQ(s[1].path.verts.size(), 2u);  // the control vertex is left out
  EXPECT_EQ(s[1].path.verts[0].bulge, 1);
  EXPECT_EQ(s[2].name, "L");  // the mesh gives nothing
  EXPECT_EQ(s[3].name, "C");  // still pending at the end
}

TEST(DxfImport, EllipsesAndWhatIsSkipped) {
  std::vector<ImportedShape> s =
      importDxf(
          groupsText({{0, "SECTION"}, {2, "BLOCKS"}}) + line(0, 0, 1, 1) +
          groupsText({{0, "ENDSEC"}}) + line(0, 0, 1, 1) +  // outside any section
          drawing(groupsText(
                      {{0, "ELLIPSE"}, {10, "1"}, {20, "1"}, {11, "4"}, {21, "0"}, {40, "0.5"}}) +
                  groupsText({{0, "ELLIPSE"},
                              {10, "0"},
                              {20, "0"},
                              {11, "2"},
                              {21, "0"},
                              {40, "1"},
                              {41, "0"},
                              {42, "1.5707963267948966"},
                              {230, "-1"}}) +
                  groupsText({{0, "ELLIPSE"}, {11, "0"}, {21, "0"}}) +
                  groupsText({{0, "INSERT"}, {2, "B"}, {10, "0"}, {20, "0"}}) +
                  groupsText({{0, "TEXT"}, {1, "hello"}})))
          .shapes;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(s[0].path.closed);
  Rect box = pathBounds(s[0].path);
  EXPECT_NEAR(box.minX, -3, 1e-9);
  EXPECT_NEAR(box.maxY, 3, 1e-9);
  // A quarter with the minor axis negated by the extrusion turns clockwise: (2, 0) to (0, -2).
  EXPECT_FALSE(s[1].path.closed);
  expectPoint(s[1].path.verts.back().p, 0, -2);
}

TEST(DxfImport, BadTextsGiveNothingOrOneLine) {
  EXPECT_TRUE(importDxf("LINE").shapes.empty());
  // Random bytes, and random lines of digits and entity names, read without fault.
  std::mt19937 rng(3);
  std::string noise(1 << 16, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  EXPECT_NO_THROW(importDxf(noise).shapes);
  const char* words[] = {"0",       "8",        "10",    "20",     "40",       "42",
                         "70",      "71",       "LINE",  "SPLINE", "POLYLINE", "VERTEX",
                         "SECTION", "ENTITIES", "1e308", "-1",     "nan"};
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += std::string(words[rng() % 17]) + "\n";
  EXPECT_NO_THROW(importDxf(drawing(lines)).shapes);
  EXPECT_TRUE(importDxf("").shapes.empty());
  EXPECT_TRUE(importDxf("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n").shapes.size() == 1u);
  EXPECT_EQ(test::valueErrorOf([] { importDxf(std::string(kBinaryDxfSentinel) + "rest"); }),
            "binary DXF is not read: save the drawing as ASCII DXF");
  // Non-finite geometry is dropped: overflow by the unit factor, and infinite bulges.
  std::vector<ImportedShape> s = importDxf(drawing(line(1e308, 0, 1, 1) + line(1, 1, 2, 2) +
                                                       groupsText({{0, "LWPOLYLINE"},
                                                                   {10, "0"},
                                                                   {20, "0"},
                                                                   {42, "1e999"},
                                                                   {10, "1"},
                                                                   {20, "0"}}),
                                                   6))
                                     .shapes;
  ASSERT_EQ(s.size(), 1u);
  expectPoint(s[0].path.verts[0].p, 1000, 1000);
}

TEST(DxfImport, HostileSizesStayBounded) {
  // A million POLYLINEs without SEQEND, each ended by the next (one vertex each: no shape).
  std::string many;
  const std::string lone = groupsText({{0, "POLYLINE"}, {0, "VERTEX"}});
  many.reserve(lone.size() * 1'000'000);
  for (int i = 0; i < 1'000'000; ++i) many += lone;
  const std::string one = groupsText(
      {{0, "POLYLINE"}, {0, "VERTEX"}, {10, "0"}, {20, "0"}, {0, "VERTEX"}, {10, "1"}, {20, "1"}});
  EXPECT_EQ(importDxf(drawing(many + one)).shapes.size(), 1u);
  // Past the bound on points the import fails with one line.
  EXPECT_EQ(test::valueErrorOf([&] { importDxf(drawing(one + one + one), 5); }),
            "the drawing is too detailed to import: more than 5 points");
  EXPECT_EQ(test::valueErrorOf([&] { importDxf(drawing(one), 1); }),
            "the drawing is too detailed to import: more than 1 points");
  EXPECT_EQ(groupedDigits(kMaxImportPoints), "50,000,000");
}

TEST(DxfImport, FileOnDisk) {
  test::TempDir dir;
  std::string text = drawing(line(0, 0, 1, 1));
  test::writeFile(dir / "a.dxf", Bytes(text.begin(), text.end()));
  EXPECT_EQ(importDxfFile(dir / "a.dxf").shapes.size(), 1u);
  EXPECT_THROW(importDxfFile(dir / "missing.dxf"), IOError);
}

// The fuzzer's seeds and findings: each gives a result or a project error.
TEST(DxfImport, FixtureFiles) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::filesystem::path dir = std::filesystem::path(source) / "tests/fixtures/dxf";
  EXPECT_EQ(importDxfFile(dir / "r12_entities.dxf").shapes.size(), 4u);
  EXPECT_EQ(importDxfFile(dir / "r2018_entities.dxf").shapes.size(), 5u);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    try {
      importDxfFile(entry.path());
    } catch (const ValueError&) {}
  }
}

}  // namespace
}  // namespace torlen
