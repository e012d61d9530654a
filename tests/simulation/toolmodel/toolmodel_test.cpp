// Oracles: admesh checks the turned solids for holes; python3-stl measures their volume by the
// divergence theorem; a python3 transcription of the shading formula gives the colour bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "simulation/simulation_gl_test.h"
#include "simulation/toolmodel/toolmodel.h"
#include "support/test_support.h"
#include "tools/tool_profile.h"

namespace torlen {
namespace {

Tool plainCutter(double diameter, double fluteLength) {
  // The profile stays empty, so the section has to come from the diameter and flute length.
  Tool tool;
  tool.kind = tkEndMill;
  tool.diameter = diameter;
  tool.fluteLength = fluteLength;
  tool.numFlutes = 2;
  return tool;
}

Tool formCutter(std::vector<Vec2> section) {
  Tool tool;
  tool.kind = tkFormTool;
  tool.numFlutes = 2;
  // Points are radius and height, listed from the tip upwards.
  tool.profile = std::move(section);
  return tool;
}

// Binary STL of the batch's triangles, leaving out those with two equal corners (the tip and
// top faces meet the axis in a point).
void writeCutterStl(const MeshBatchObject& mesh, const std::filesystem::path& path) {
  // The facet count precedes the facets in the file but is known only after the degenerate ones
  // are dropped, so the records are gathered in memory first.
  std::vector<char> facets;
  std::uint32_t count = 0;
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const MeshVertex* v[3] = {&mesh.vertices[mesh.indices[i]], &mesh.vertices[mesh.indices[i + 1]],
                              &mesh.vertices[mesh.indices[i + 2]]};
    auto same = [](const MeshVertex* a, const MeshVertex* b) {
      return a->x == b->x && a->y == b->y && a->z == b->z;
    };
    if (same(v[0], v[1]) || same(v[1], v[2]) || same(v[0], v[2])) continue;
    float record[12] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      record[3 + 3 * k] = v[k]->x;
      record[4 + 3 * k] = v[k]->y;
      record[5 + 3 * k] = v[k]->z;
    }
    const char* bytes = reinterpret_cast<const char*>(record);
    facets.insert(facets.end(), bytes, bytes + sizeof record);
    facets.push_back(0);
    facets.push_back(0);
    ++count;
  }
  std::ofstream out(path, std::ios::binary);
  const std::string header(80, ' ');
  out.write(header.data(), 80);
  out.write(reinterpret_cast<const char*>(&count), 4);
  out.write(facets.data(), static_cast<std::streamsize>(facets.size()));
}

double exactTurnedVolume(const std::vector<CutterRing>& rings) {
  // Each ring is a regular polygon of 48 corners 7.5° apart, whose area is 24 sin 7.5° r². Between
  // two rings r changes linearly, which gives the frustum term. Radius 3 over height 20 makes
  // 563.87, against 565.49 for a true cylinder. Flat bands add nothing.
  double sum = 0;
  for (std::size_t i = 1; i < rings.size(); ++i) {
    const double r0 = rings[i - 1].r, r1 = rings[i].r;
    sum += (rings[i].z - rings[i - 1].z) * (r0 * r0 + r0 * r1 + r1 * r1) / 3;
  }
  return 24 * std::sin(7.5 * std::numbers::pi / 180) * sum;
}

std::string admeshLine(const std::string& report, const std::string& label) {
  // The last occurrence of the label counts. A missing label gives an empty string, which does not
  // match the expected "0".
  const std::size_t at = report.rfind(label);
  if (at == std::string::npos) return "";
  std::size_t p = report.find(':', at) + 1;
  while (p < report.size() && report[p] == ' ') ++p;
  std::size_t e = p;
  while (e < report.size() && report[e] != ' ' && report[e] != '\n') ++e;
  return report.substr(p, e - p);
}

TEST(CutterRings, PlainCutterSubdividesBySegmentLength) {
  const std::vector<CutterRing> rings = cutterRings(plainCutter(6, 20));
  // 1 + 4 + 24 section entries, then the neck, shank and top.
  ASSERT_EQ(rings.size(), 34u);
  // Bands are about 1/24 of the section's height: the 3 mm tip face takes 24 * 3 / 20 = 3.6, so
  // four steps of 0.75, and the 20 mm flank takes 24. Entries 0 to 28 are the section, and five
  // more follow above it.
  EXPECT_DOUBLE_EQ(rings[1].r, 0.75);
  EXPECT_DOUBLE_EQ(rings[4].r, 3);
  EXPECT_DOUBLE_EQ(rings[5].z, 20.0 / 24);
  EXPECT_DOUBLE_EQ(rings[28].z, 20);
  EXPECT_TRUE(rings[28].cutting);
  EXPECT_FALSE(rings[29].cutting);
  // Shank length max(3 × 3, 0.6 × 20, 8) = 12.
  EXPECT_DOUBLE_EQ(rings.back().z, 32);
  EXPECT_EQ(rings.back().r, 0);
}

class CutterMeshTest : public test::SimulationGlTest {};

TEST_F(CutterMeshTest, SectionIsClosedAtTheTipAndAxisBandsHaveNoQuads) {
  // This section starts at radius 2, so a ring on the axis has to be put in front to close the
  // bottom. Five entries follow the section, which makes size() - 6 its last one.
  const std::vector<CutterRing> open = cutterRings(formCutter({{2, 0}, {2, 10}}));
  EXPECT_EQ(open[0].r, 0);
  EXPECT_EQ(open[0].z, 0);
  EXPECT_DOUBLE_EQ(open[open.size() - 6].z, 10);

  // (0,0)-(0,4) runs along the axis: 24 × 4 / 10 ≈ 10 bands of nothing.
  const Tool onAxis = formCutter({{0, 0}, {0, 4}, {3, 4}, {3, 10}});
  const std::vector<CutterRing> rings = cutterRings(onAxis);
  // A band with both radii below 1e-9 has no surface and gets no quads. The others get one quad a
  // step, six indices each; the last check makes sure that some bands really were skipped.
  std::size_t bands = 0;
  for (std::size_t i = 1; i < rings.size(); ++i)
    if (rings[i - 1].r >= 1e-9 || rings[i].r >= 1e-9) ++bands;
  const MeshBatch mesh = buildCutterMesh(onAxis);
  EXPECT_EQ(mesh->indices.size(), bands * kCutterRingSteps * 6);
  EXPECT_LT(bands, rings.size() - 1);
}

TEST(CutterRings, HugeAndNonFiniteSectionsStayBounded) {
  std::vector<Vec2> zigzag;
  // The segments are 39 wide in a section 30 high, so a 24th of the height as band length would
  // make about 31 bands each, over 90000 in all. The upper bound shows the subdivision is capped,
  // the lower one that each point is kept.
  for (int i = 0; i < 3000; ++i) zigzag.push_back({i % 2 ? 40.0 : 1.0, i * 0.01});
  const std::vector<CutterRing> rings = cutterRings(formCutter(zigzag));
  EXPECT_LE(rings.size(), 4096u + 3000u + 6u);
  EXPECT_GE(rings.size(), 3000u + 5u);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A segment whose length is not a number is one band.
  EXPECT_EQ(cutterRings(formCutter({{0, 0}, {3, nan}, {3, 5}})).size(), 1u + 1u + 1u + 5u);
  // The sum is the first entry, one band for each of the two segments, and the five entries above
  // the section. An infinite radius makes both segment lengths infinite, and neither is divided.
  EXPECT_EQ(cutterRings(formCutter({{0, 0}, {inf, 0}, {3, 5}})).size(), 1u + 1u + 1u + 5u);
  // The stand-in cylinder of a radius that is not a number is 0.3 mm.
  const std::vector<CutterRing> thin = cutterRings(plainCutter(nan, 0));
  EXPECT_DOUBLE_EQ(thin[thin.size() - 5].r, 0.3);
  EXPECT_DOUBLE_EQ(thin[thin.size() - 5].z, 1.2);
}

TEST_F(CutterMeshTest, RefillsTheGivenBatchAndShadesTwelveFlutesAsSix) {
  Tool six = plainCutter(6, 20);
  six.numFlutes = 6;
  Tool twelve = six;
  twelve.numFlutes = 12;
  MeshBatch mesh = buildCutterMesh(six);
  // This has to be a copy: the second build refills the same batch, so a reference would compare
  // the new colours with themselves.
  const std::vector<MeshVertex> sixVertices = mesh->vertices;
  MeshBatch again = buildCutterMesh(twelve, mesh);
  EXPECT_EQ(again.get(), mesh.get());
  ASSERT_EQ(again->vertices.size(), sixVertices.size());
  for (std::size_t i = 0; i < sixVertices.size(); ++i)
    ASSERT_EQ(again->vertices[i].colour, sixVertices[i].colour) << i;
  const std::uint32_t uncut = packRgba8(kUncutShade);
  // The last vertex lies above the flutes and has the flat shade; the first is at the tip and
  // takes the flute shading.
  EXPECT_EQ(again->vertices.back().colour, uncut);
  EXPECT_NE(again->vertices.front().colour, uncut);
}

TEST_F(CutterMeshTest, TurnedSolidsAreClosedWithTheVolumeOfTheirRings) {
  test::TempDir dir;
  std::vector<Tool> tools = {plainCutter(6, 20)};
  // The loop relies on the enumerators from fpTSlot to fpEdgeRound being consecutive. Each kind
  // becomes a turned solid with a neck of 6, and all but the last get a shank of 8.
  for (int kind = fpTSlot; kind <= fpEdgeRound; ++kind) {
    Tool tool = formCutter(formProfile(static_cast<FormProfileKind>(kind), 20, 6, 8, 14));
    tool.neckLength = 6;
    tool.shankDiameter = kind == fpEdgeRound ? 0 : 8;
    tools.push_back(tool);
  }
  for (std::size_t i = 0; i < tools.size(); ++i) {
    SCOPED_TRACE(i);
    const std::filesystem::path stl = dir / ("cutter" + std::to_string(i) + ".stl");
    writeCutterStl(*buildCutterMesh(tools[i]), stl);
    const std::string report =
        test::runOrFail("timeout 120 admesh " + test::shellQuote(stl.string()) + " 2>&1");
    EXPECT_EQ(admeshLine(report, "Edges fixed"), "0");
    EXPECT_EQ(admeshLine(report, "Facets added"), "0");
    EXPECT_EQ(admeshLine(report, "Backwards edges"), "0");
    // Each facet adds v0 · (v1 × v2) / 6, the signed volume of its tetrahedron with the origin.
    // Converting to float64 before the products keeps rounding out of the sum, and repr prints
    // enough digits to restore the value.
    const std::string volume = test::runOrFail(std::string(test::kSystemPython) +
                                               " -W ignore -c 'import sys, numpy; from stl import "
                                               "mesh; m = mesh.Mesh.from_file(sys.argv[1]);"
                                               " v = m.vectors.astype(numpy.float64);"
                                               " print(repr(float(numpy.einsum(\"ij,ij->i\", v[:, "
                                               "0], numpy.cross(v[:, 1], v[:, 2])).sum() / 6)))' " +
                                               test::shellQuote(stl.string()));
    // The STL's corners are float32, which bounds the agreement.
    const double want = exactTurnedVolume(cutterRings(tools[i]));
    EXPECT_NEAR(std::stod(volume), want, want * 2e-6);
  }
}

TEST(FluteShade, MatchesTheFormulaByteForByte) {
  EXPECT_EQ(fluteShade(0), (Rgba8{205, 208, 214, 255}));
  EXPECT_EQ(fluteShade(1), (Rgba8{205, 208, 214, 255}));
  // Half a turn is the darkest phase: the factor is 1 - 0.6 = 0.4, and 208 * 0.4 = 83.2 and 214 *
  // 0.4 = 85.6 are cut to 83 and 85, not rounded.
  EXPECT_EQ(fluteShade(0.5), (Rgba8{82, 83, 85, 255}));
  EXPECT_EQ(fluteShadeAt(0.25, 12, 2, 3), fluteShade(2.25));
  int brightest = 0;
  // The highlight alone peaks at 0.25, but the darkening already grows there, which pulls the
  // brightest phase forward to about 0.23.
  for (int i = 1; i < 1000; ++i)
    if (fluteShade(i / 1000.0)[0] > fluteShade(brightest / 1000.0)[0]) brightest = i;
  EXPECT_NEAR(brightest / 1000.0, 0.23, 0.02);

  constexpr int kPhases = 100000;
  std::string ours;
  ours.reserve(kPhases * 4);
  for (int i = 0; i < kPhases; ++i) {
    // Phases run from -0.2 to just under 1.17, so wrapping is covered below 0 and above 1. The
    // script must use the same count and the same order of operations, or the phases differ in
    // their last bits.
    const Rgba8 c = fluteShade(i * 1.37 / kPhases - 0.2);
    for (std::uint8_t byte : c) ours += static_cast<char>(byte);
  }
  test::TempDir dir;
  test::runOrFail(std::string(test::kSystemPython) +
                  " -c '\n"
                  "import math, sys\n"
                  "out = bytearray()\n"
                  "for i in range(100000):\n"
                  "    ph = i * 1.37 / 100000 - 0.2\n"
                  "    p = ph - math.floor(ph)\n"
                  "    c, s = math.cos(2 * math.pi * p), math.sin(2 * math.pi * p)\n"
                  "    d = 1 - 0.6 * ((1 - c) / 2) ** 3 + (0.15 * s ** 12 if s > 0 else 0)\n"
                  "    out += bytes((235, 239, 246, 255)) if not d < 1.15 else "
                  "bytes((math.trunc(205 * d), math.trunc(208 * d), math.trunc(214 * d), 255))\n"
                  "open(sys.argv[1], \"wb\").write(out)\n' " +
                  test::shellQuote((dir / "shade.bin").string()));
  const Bytes theirs = test::readFile(dir / "shade.bin");
  // The sizes must agree before memcmp, which reads ours.size() bytes from both buffers.
  ASSERT_EQ(theirs.size(), ours.size());
  EXPECT_EQ(std::memcmp(theirs.data(), ours.data(), ours.size()), 0);
}

}  // namespace
}  // namespace torlen
