// Oracles: Pillow makes the pictures, numpy and scipy's map_coordinates give the darkness at
// every groove point, shapely tests the grooves and travels against the boundary, and
// LinuxCNC's rs274 reads every program back.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/polygon/polygon.h"
#include "support/error_text.h"
#include "toolpaths/glyph_fixtures.h"
#include "toolpaths/operation_checks.h"
#include "toolpaths/photovcarve/photo_fixtures.h"
#include "toolpaths/photovcarve/photovcarve.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// Generates carve toolpaths from small pictures and checks the cut depths, groove widths, boundary
// clipping and travel between grooves. The pattern tests go through checkCarve, which generates a
// toolpath, has groovesOf split its moves into grooves and low travels, and sends those points to
// the Python script. The answers come back in the order the points were sent, so the loops that
// write and read them must match. The remaining tests use tiny hand-made pictures or bare tools
// whose results can be worked out on paper.
constexpr Vec2 kCarveOrigin{-5, -3};
constexpr Vec2 kCarveSize{40, 30};

// Half the included angle is 30 degrees, so a groove 1 mm deep is 2 tan 30 = 1.1547 mm wide at the
// surface. That is where the line spacings expected below come from.
ToolPtr vBit60() {
  ToolPtr t = newTool("V-bit", tkVBit, 12);
  t->includedAngle = 60;
  return t;
}

// Travel between grooves at the safe Z, so that rs274's traverse check holds.
CutSetup photoCarveSetup() {
  CutSetup s;
  s.safeZ = 1;
  s.homeX = -20;
  s.homeY = -20;
  s.topZ = 0;
  s.tolerance = 0.01;
  return s;
}

Path ovalPath(Vec2 c, double rx, double ry) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 180; ++i) {
    double a = 2 * std::numbers::pi * i / 180;
    pts.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
  }
  return pathFromPoints(pts, true);
}

// A groove starts with the point its plunge reaches, followed by the end of each feed move.
struct Grooves {
  std::vector<std::vector<Vec3>> grooves;
  std::vector<std::pair<Vec2, Vec2>> lowTravels;  // rapids across XY below the material top
};

Grooves groovesOf(const Toolpath& tp, double top) {
  Grooves g;
  // The position is carried along from home because a move holds only its end, and a travel needs
  // both of its ends.
  Vec3 at = toolpathHome(tp);
  for (const Move& m : tp.moves) {
    Vec3 end = moveEnd(m);
    if (m.kind == mkPlunge) g.grooves.push_back({end});
    // A feed joins the newest groove, so a plunge must come before the first feed; back() on an
    // empty list is undefined.
    if (m.kind == mkFeed) g.grooves.back().push_back(end);
    bool acrossXY = std::abs(end.x - at.x) > 1e-9 || std::abs(end.y - at.y) > 1e-9;
    // The lower end decides, so a rapid that only starts or only ends below the top counts too.
    // Straight lifts and drops are left out by acrossXY.
    if (m.kind == mkRapid && acrossXY && std::min(at.z, end.z) < top - 1e-9)
      g.lowTravels.push_back({{at.x, at.y}, {end.x, end.y}});
    at = end;
  }
  return g;
}

// Runs appended to kPhotoPython, which supplies the imports, pictures() and tone(). The setup line
// must come before the points, and the rings before the points, ends and travels that are measured
// against them. Symmetric difference makes the inner ring of an O a hole whatever its direction.
// Picture rows count from the top while Y goes up, hence the 1 - in v: with the origin at -3 and
// 30 rows over 30 mm, Y 12 gives 0.5 * 30 - 0.5 = 14.5, midway between two pixel centres.
constexpr const char* kCarveScript = R"(
from shapely.geometry import Polygon, Point, LineString
lines = [l.split() for l in open(sys.argv[1])]
pics = pictures()
region = drawn = None
for w in lines:
    if w[0] == 'setup':
        img = pics[w[1]]
        ox, oy, sx, sy = map(float, w[2:6])
        d = tone(img, float(w[6]), w[7] == '1', float(w[8]), float(w[9]), float(w[10]),
                 w[11] == '1').astype(np.float64)
    elif w[0] in ('ring', 'drawn'):
        v = list(map(float, w[1:]))
        ring = Polygon(list(zip(v[0::2], v[1::2]))).buffer(0)
        if w[0] == 'ring':
            region = ring if region is None else region.symmetric_difference(ring)
        else:
            drawn = ring if drawn is None else drawn.symmetric_difference(ring)
    elif w[0] == 'points':
        xy = np.array(w[1:], dtype=np.float64).reshape(-1, 2)
        u = (xy[:, 0] - ox) / sx * img.width - 0.5
        v = (1 - (xy[:, 1] - oy) / sy) * img.height - 0.5
        t = ndimage.map_coordinates(d, [v, u], order=1, mode='nearest')
        print('tone', ' '.join(repr(float(x)) for x in t))
        if region is not None:
            # Crossings lie inside by our test; shapely may put one within 1e-9 of the edge out.
            print('outside', sum(not region.contains(Point(p)) and
                                 region.boundary.distance(Point(p)) > 1e-9 for p in xy))
            print('drawnoff', region.boundary.hausdorff_distance(drawn.boundary))
    elif w[0] == 'ends':
        v = list(map(float, w[1:]))
        print('enddist', max([region.boundary.distance(Point(p)) for p in zip(v[0::2], v[1::2])] + [0]))
    elif w[0] == 'travels':
        v = list(map(float, w[1:]))
        grown = region.buffer(1e-7)
        segs = [LineString([(v[i], v[i + 1]), (v[i + 2], v[i + 3])]) for i in range(0, len(v), 4)]
        print('lowout', sum(not grown.contains(s) for s in segs))
)";

struct CarveCase {
  const char* name;
  PhotoLines lines;
  std::vector<Path> boundary;  // closed paths selected with the picture
  std::vector<Path> vectors;   // open paths too, for the selected-vectors pattern
  // The cut itself follows the params passed to checkCarve; this copy only decides whether groove
  // ends must be boundary crossings, so it has to agree with p.minDepth.
  double minDepth = 0;
  double startDepth = 0;
};

// Every groove point as deep as the numpy tone asks; V-bit groove widths linear in darkness;
// with a boundary every point inside it, ends on it and low travel inside it. Returns the
// grooves.
Grooves checkCarve(const CarveCase& c, const PictureSource& pic, const PhotoVCarveParams& p,
                   const CutSetup& setup) {
  ToolPtr tool = vBit60();
  // Closed and open paths go to the generator in one list, so it has to tell boundaries from other
  // vectors by itself.
  std::vector<Path> paths = c.boundary;
  paths.insert(paths.end(), c.vectors.begin(), c.vectors.end());
  ToolpathPtr tp = generatePhotoVCarve(pic, paths, tool, p, setup, c.name);
  Grooves g = groovesOf(*tp, setup.topZ);
  EXPECT_FALSE(g.grooves.empty()) << c.name;

  std::ostringstream in;
  // 17 digits carry a double through text unchanged. The default of 6 would round 12.34567 to
  // 12.3457, an error larger than the 1e-5 allowed below.
  in.precision(17);
  in << "setup blob " << kCarveOrigin.x << ' ' << kCarveOrigin.y << ' ' << kCarveSize.x << ' '
     << kCarveSize.y << ' ' << p.smoothing << ' ' << p.autoLevels << ' ' << p.brightness << ' '
     << p.contrast << ' ' << p.gamma << ' ' << p.invert << '\n';
  // The region as carved, its edges on the clipping engine's grid of 1e-4 mm, and as drawn.
  bool bounded = !c.boundary.empty() && c.lines != plSelectedVectors;
  // Selected vectors are not clipped to the closed paths, so no rings are sent for them, and the
  // script then answers with tones alone.
  if (bounded) {
    for (const Polyline& ring : tp->linkRegion) {
      in << "ring";
      for (Vec2 v : ring) in << ' ' << v.x << ' ' << v.y;
      in << '\n';
    }
    for (const Path& b : c.boundary) {
      in << "drawn";
      for (Vec2 v : flattenPath(b, 0.001)) in << ' ' << v.x << ' ' << v.y;
      in << '\n';
    }
  }
  in << "points";
  for (const auto& gr : g.grooves)
    for (Vec3 q : gr) in << ' ' << q.x << ' ' << q.y;
  in << '\n';
  // Every groove end is a boundary crossing when nothing lifts out and the lines run across.
  bool crossings = c.minDepth >= 0.02 && (c.lines == plRaster || c.lines == plHatch);
  if (bounded && crossings) {
    in << "ends";
    for (const auto& gr : g.grooves)
      for (Vec3 q : {gr.front(), gr.back()}) in << ' ' << q.x << ' ' << q.y;
    in << '\n';
  }
  // With no low travels the line holds only its keyword and the script answers lowout 0.
  if (bounded) {
    in << "travels";
    for (auto [a, b] : g.lowTravels) in << ' ' << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y;
    in << '\n';
  }
  std::istringstream out(test::runPython(std::string(test::kPhotoPython) + kCarveScript, in.str()));

  DepthTable table = buildDepthTable(*tool, p);
  auto [shallow, deep] = photoDepthRange(p);
  // The groove radius should grow evenly with darkness t, from c0 at white to c0 + diff at black.
  // For depths 0.1 to 1 with this bit c0 is 0.0577 and diff 0.5196, so t 0.5 asks for a radius of
  // 0.3175, which is 0.55 deep.
  double c0 = grooveRadiusAt(*tool, shallow);
  double diff = grooveRadiusAt(*tool, deep) - c0;
  // Depths count from the start depth, not from the material top: with the top at 0 and a start
  // depth of 2, a point at Z -2.4 is 0.4 deep.
  double z0 = setup.topZ - p.startDepth;
  double spacing = photoLineSpacing(*tool, p);
  std::string word;
  // The tone line comes first and has no count of its own; one number is read for each groove
  // point, and what follows is pairs of a key and a value.
  out >> word;
  EXPECT_EQ(word, "tone");
  double worstDepth = 0, worstWidth = 0, deepest = 0;
  for (const auto& gr : g.grooves)
    for (Vec3 q : gr) {
      double t = 0;
      out >> t;
      double depth = z0 - q.z;
      worstDepth = std::max(worstDepth, std::abs(depth - depthFromTable(table, t)));
      // The width is worked out here from the cut depth and the bit's angle, so it doesn't lean on
      // the depth table that the depth check uses.
      double half = std::tan(halfAngle(*tool)) * depth + tool->tipDiameter / 2;
      worstWidth = std::max(worstWidth, std::abs(half - (c0 + t * diff)));
      deepest = std::max(deepest, depth);
    }
  EXPECT_LT(worstDepth, 1e-5) << c.name;
  EXPECT_LT(worstWidth, 1e-5) << c.name;
  EXPECT_LE(deepest, deep + 1e-12) << c.name;
  for (std::string key; out >> key;) {
    double value = 0;
    out >> value;
    if (key == "drawnoff") {
      EXPECT_LT(value, 1e-4) << c.name;
    } else if (key == "outside" || key == "lowout") {
      EXPECT_EQ(value, 0) << c.name << " " << key;
    } else if (key == "enddist") {
      // A crossing lies within 2^-14 of its sample segment, at most half a line spacing long.
      EXPECT_LE(value, spacing / 2 / 16384 + 1e-9) << c.name;
    }
  }
  // The traverse check can hold only if travel between grooves stays at or above the safe Z. A
  // start depth of 2 and a retract of 1 travel at Z -1, far under a safe Z of 5, and take the
  // other branch.
  if (setup.safeZ <= setup.topZ - p.startDepth + p.retract) {
    test::expectRs274MatchesMoves(*tp);
  } else {
    // Travel below the safe Z is checked against the region above; rs274 reads every move.
    test::Rs274Result rs = test::runRs274(test::movesToNgc(*tp, {}));
    EXPECT_EQ(rs.exitCode, 0) << c.name;
    EXPECT_EQ(rs.moves.size(), tp->moves.size() + 1) << c.name;
  }
  return g;
}

TEST(PhotoVCarve, GroovesFollowTheToneInsideTheBoundaryForEveryPattern) {
  std::string out =
      test::runPython(std::string(test::kPhotoPython) + "emit_pictures(pictures())\n", "");
  PictureSource blob = test::picturesFromOracle(out, kCarveOrigin, kCarveSize).at("blob");
  // The oval spans X 1 to 29 and Y 3 to 21, well within the picture's -5 to 35 and -3 to 27. The
  // picture's edge therefore cuts nothing off, and the carved region can be compared with the
  // outline as drawn.
  Path oval = ovalPath({15, 12}, 14, 9);
  std::vector<Path> letter = test::glyphPaths("O");
  for (Path& path : letter)
    for (Vertex& v : path.verts) v.p = v.p * 2.0 + Vec2{2, -1};
  Path open = pathFromPoints(std::vector<Vec2>{{-3, 20}, {10, 26}, {30, 18}}, false);
  const CarveCase cases[] = {
      {"raster oval", plRaster, {oval}, {}, 0.1},
      {"hatch letter", plHatch, letter, {}, 0.1},
      {"wave oval", plWave, {oval}, {}},
      {"circles letter", plCircles, letter, {}, 0.1},
      {"spiral oval", plSpiral, {oval}, {}},
      {"raster whole picture", plRaster, {}, {open}},
      {"selected vectors", plSelectedVectors, {oval}, {open}},
  };
  for (const CarveCase& c : cases) {
    PhotoVCarveParams p;
    p.lines = c.lines;
    p.minDepth = c.minDepth;
    // The slant makes the hatch rows and their cross rows meet the letter and the pixel grid at an
    // angle, where the other patterns use angle 0.
    p.angle = c.lines == plHatch ? 30 : 0;
    p.contrast = 20;
    checkCarve(c, blob, p, photoCarveSetup());
  }
}

TEST(PhotoVCarve, TravelBelowTheTopStaysInsideTheRegionOrRisesToSafeZ) {
  std::string out =
      test::runPython(std::string(test::kPhotoPython) + "emit_pictures(pictures())\n", "");
  PictureSource blob = test::picturesFromOracle(out, kCarveOrigin, kCarveSize).at("blob");
  std::vector<Path> letter = test::glyphPaths("O");
  for (Path& path : letter)
    for (Vertex& v : path.verts) v.p = v.p * 2.0 + Vec2{2, -1};
  PhotoVCarveParams p;
  p.startDepth = 2;
  p.retract = 1;  // travel at Z -1, below the material top
  p.minDepth = 0.1;
  CutSetup s = photoCarveSetup();
  s.safeZ = 5;
  Grooves g = checkCarve({"low travel", plRaster, letter, {}, 0.1, 2}, blob, p, s);
  // Without a low travel the lowout check in checkCarve would pass with nothing tested.
  EXPECT_FALSE(g.lowTravels.empty());
  // checkCarve returns only the grooves, so the toolpath is generated again with the same input to
  // look at its rapids.
  ToolpathPtr tp = generatePhotoVCarve(blob, letter, vBit60(), p, s, "");
  int overTop = 0;
  // A straight travel across the hole of the O would leave the region below the top, so it has to
  // rise. The exact comparison works because the rapids carry the safe Z unchanged.
  for (const Move& m : tp->moves) overTop += m.kind == mkRapid && m.z == s.safeZ;
  EXPECT_GT(overTop, 2) << "travels that leave the ring of the O go over at the safe Z";
}

TEST(PhotoVCarve, DepthsSpacingAndWidthOfTheTool) {
  PhotoVCarveParams p;
  ToolPtr v = vBit60();
  EXPECT_NEAR(photoLineSpacing(*v, p), 2 * std::tan(std::numbers::pi / 6), 1e-12);
  p.spacing = 5;
  // A spacing of 5 percent would be 0.1 tan 30, but twice that is expected: the spacing never
  // falls below a tenth of the groove width.
  EXPECT_NEAR(photoLineSpacing(*v, p), 0.2 * std::tan(std::numbers::pi / 6), 1e-12);
  EXPECT_TRUE(photoWidthVaries(*v, p));
  ToolPtr mill = newTool("End mill", tkEndMill, 3);
  p.minDepth = 0.2;
  p.maxDepth = 1.4;
  // An end mill cuts the same width at every depth, so darkness can only set the depth, and the
  // table becomes a straight line: entry 128 is 0.2 + 1.2 / 2 = 0.8.
  EXPECT_FALSE(photoWidthVaries(*mill, p));
  DepthTable linear = buildDepthTable(*mill, p);
  for (int i = 0; i <= 256; i += 32) EXPECT_NEAR(linear[i], 0.2 + 1.2 * i / 256, 1e-12);
  ToolPtr ball = newTool("Ball", tkBallNose, 4);
  DepthTable curved = buildDepthTable(*ball, p);
  // For a ball the width, not the depth, must be linear in darkness. The radius is about 0.872 at
  // 0.2 deep and 1.908 at 1.4, so the middle entry needs about 1.390, reached at a depth of about
  // 0.56 instead of the 0.8 of a straight line.
  double c = grooveRadiusAt(*ball, 0.2), d = grooveRadiusAt(*ball, 1.4) - c;
  for (int i = 0; i <= 256; i += 16)
    EXPECT_NEAR(grooveRadiusAt(*ball, curved[i]), c + d * i / 256, 1e-9) << i;
  // The two depths are put in order, so 0.2 and 0.8 may come either way round. A maximum that is
  // not a number gives way to the minimum, making both 0.5, and negative depths become 0.
  struct Range {
    double maxDepth, minDepth, shallow, deep;
  } ranges[] = {{1, 0, 0, 1}, {0.2, 0.8, 0.2, 0.8}, {kNaN, 0.5, 0.5, 0.5}, {-1, -2, 0, 0}};
  for (const Range& r : ranges) {
    p.maxDepth = r.maxDepth;
    p.minDepth = r.minDepth;
    EXPECT_EQ(photoDepthRange(p), std::make_pair(r.shallow, r.deep));
  }
}

TEST(PhotoVCarve, WhitePictureLiftsOutOrCutsAlongTheSurface) {
  std::vector<std::uint8_t> px(8 * 6 * 4, 255);
  PictureSource white = test::pictureOfBytes(8, 6, px, {0, 0}, {8, 6});
  PhotoVCarveParams p;
  // White asks for the minimum depth, 0 by default, and with liftLight on such places are not cut,
  // so no move and no time remain.
  ToolpathPtr lifted = generatePhotoVCarve(white, {}, vBit60(), p, photoCarveSetup(), "");
  EXPECT_TRUE(lifted->moves.empty());
  EXPECT_EQ(lifted->seconds, 0);
  p.liftLight = false;
  ToolpathPtr surface = generatePhotoVCarve(white, {}, vBit60(), p, photoCarveSetup(), "");
  // Rows are laid out from the centre at Y 3: offsets of 0, 1.1547 and 2.3094 either way fit
  // within the 6 mm, and 3.4641 falls outside, which leaves five.
  Grooves g = groovesOf(*surface, 0);
  // One groove per row across the 6 mm height at the 1.1547 mm spacing, all at the surface.
  EXPECT_EQ(g.grooves.size(), 5u);
  // The table's white entry is the bisection's last midpoint, 2^-41 mm.
  for (const Move& m : surface->moves) EXPECT_TRUE(m.kind == mkRapid || std::abs(m.z) < 1e-12);
  test::expectRs274MatchesMoves(*surface);
  // A minimum depth of 0.1 never lifts: one groove across the picture per line, 0.1 deep.
  p.liftLight = true;
  p.minDepth = 0.1;
  std::vector<Path> open = {pathFromPoints(std::vector<Vec2>{{1, 1}, {6, 5}}, false)};
  ToolpathPtr shallow = generatePhotoVCarve(white, open, vBit60(), p, photoCarveSetup(), "");
  Grooves s = groovesOf(*shallow, 0);
  ASSERT_EQ(s.grooves.size(), 5u);
  for (const auto& groove : s.grooves) {
    // Neighbouring rows may run in opposite directions, so the ends are compared by their smaller
    // and larger X, not as first and last.
    EXPECT_NEAR(std::min(groove.front().x, groove.back().x), 0, 1e-3);
    EXPECT_NEAR(std::max(groove.front().x, groove.back().x), 8, 1e-3);
    for (Vec3 q : groove) EXPECT_NEAR(q.z, -0.1, 1e-9);
  }
  // Without a closed vector the whole picture is the region.
  ASSERT_EQ(shallow->linkRegion.size(), 1u);
  // The sign of the area depends on the ring's direction, so only its size is compared with 8 * 6
  // = 48.
  EXPECT_NEAR(std::abs(polygonArea(shallow->linkRegion[0])), 48, 1e-9);
}

TEST(PhotoVCarve, SelectedVectorsAreCutNearestFirstFromHome) {
  std::vector<std::uint8_t> px(4 * 4 * 4, 0);
  // Every fourth byte is alpha. Left at 0 the pixels would be fully transparent and read as white
  // over the white ground.
  for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;  // black
  PictureSource black = test::pictureOfBytes(4, 4, px, {0, 0}, {40, 40});
  PhotoVCarveParams p;
  p.lines = plSelectedVectors;
  // Both far ends lie near home (-20, -20).
  std::vector<Path> paths = {pathFromPoints(std::vector<Vec2>{{30, 30}, {2, 1}}, false),
                             pathFromPoints(std::vector<Vec2>{{35, 20}, {1, 3}}, false)};
  ToolpathPtr tp = generatePhotoVCarve(black, paths, vBit60(), p, photoCarveSetup(), "");
  Grooves g = groovesOf(*tp, 0);
  // From home (2, 1) is 30.4 mm away and (1, 3) is 31.1, so the first path is cut backwards from
  // (2, 1) and ends at (30, 30). From there (35, 20) is 11.2 mm away and (1, 3) 39.6, so the
  // second runs as drawn.
  ASSERT_EQ(g.grooves.size(), 2u);
  EXPECT_NEAR(g.grooves[0].front().x, 2, 1e-9);
  EXPECT_NEAR(g.grooves[0].back().x, 30, 1e-9);
  EXPECT_NEAR(g.grooves[1].front().x, 35, 1e-9);
}

TEST(PhotoVCarve, RefusesDamagedPixelsRunawayLinesAndEmptyPlacements) {
  ToolPtr v = vBit60();
  PhotoVCarveParams p;
  // A 4 by 4 RGBA picture needs 64 bytes; this one is a single byte short.
  PictureSource shortData =
      test::pictureOfBytes(4, 4, std::vector<std::uint8_t>(63, 0), {0, 0}, {4, 4});
  EXPECT_EQ(
      test::valueErrorOf([&] { generatePhotoVCarve(shortData, {}, v, p, photoCarveSetup(), ""); }),
      "Photo V-Carve: the picture's pixel data is damaged");
  std::vector<std::uint8_t> px(4 * 4 * 4, 0);
  PictureSource pic = test::pictureOfBytes(4, 4, px, {0, 0}, {4, 4});
  // The message blames the wave amplitude only for the wave pattern; the raster case has the same
  // 1e9 and is refused for its spacing. That picture is just 4 mm high, so the limit is not a
  // count of the rows that meet it: 1e7 / 1.1547 gives about 8.7 million.
  struct Case {
    PhotoLines lines;
    double amplitude;
    Vec2 size;
    const char* message;
  } cases[] = {
      {plWave, kInf, {4, 4}, "Photo V-Carve: Wave amplitude is not a number"},
      {plWave, kNaN, {4, 4}, "Photo V-Carve: Wave amplitude is not a number"},
      {plWave, 1e9, {4, 4}, "Photo V-Carve: Wave amplitude asks for more than 1000000 lines"},
      {plRaster, 1e9, {1e7, 4}, "Photo V-Carve: Spacing asks for more than 1000000 lines"},
      {plCircles, 0, {1e7, 1e7}, "Photo V-Carve: Spacing asks for more than 1000000 lines"},
  };
  for (const Case& c : cases) {
    p.lines = c.lines;
    p.waveAmplitude = c.amplitude;
    pic.size = c.size;
    EXPECT_EQ(
        test::valueErrorOf([&] { generatePhotoVCarve(pic, {}, v, p, photoCarveSetup(), ""); }),
        c.message);
  }
  // The loop above leaves the circles pattern and its amplitude in p, so the defaults are put
  // back.
  p = {};
  for (Vec2 size : {Vec2{0, 4}, Vec2{4, -1}, Vec2{kInf, 4}, Vec2{kNaN, 4}}) {
    pic.size = size;
    EXPECT_TRUE(generatePhotoVCarve(pic, {}, v, p, photoCarveSetup(), "")->moves.empty());
  }
  // A boundary that leaves nothing of the picture.
  pic.size = {4, 4};
  // The oval reaches from 47 to 53 both ways and the picture from 0 to 4, so they share no area.
  std::vector<Path> away = {ovalPath({50, 50}, 3, 3)};
  EXPECT_TRUE(generatePhotoVCarve(pic, away, v, p, photoCarveSetup(), "")->moves.empty());
}

}  // namespace
}  // namespace torlen
