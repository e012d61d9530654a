// Oracles: Pillow makes and decodes the pictures; numpy works out the power of every cell from
// the pixels (BT.601 luminance over white at the cell centre), and the burns rebuild the same
// picture cell by cell.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "base/constants.h"
#include "support/error_text.h"
#include "toolpaths/laser/laser.h"
#include "toolpaths/laser/laser_fixtures.h"
#include "toolpaths/photovcarve/photo_fixtures.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// The interval goes into stepover, which sets the size of the picture's cells. The tool's own
// power of 60 differs from burns expected below, such as 40 and 100, which follow from the picture
// parameters instead.
ToolPtr pictureLaser(double interval, double focal = 2) {
  ToolPtr t = newTool("Laser", tkLaser, 0.1);
  t->stepover = interval;
  t->power = 60;
  t->focalLength = focal;
  return t;
}

// Home lies away from the pictures and the top is not at zero, so a path that ignored either would
// show wrong positions.
CutSetup pictureSetup() {
  CutSetup s;
  s.safeZ = 5;
  s.homeX = -3;
  s.homeY = -4;
  s.topZ = 1;
  return s;
}

// One picture placed on the plane. The same values go to the Python script and to the toolpath, so
// both sides work on identical input.
struct PictureCase {
  const char* picture;
  Vec2 origin, size;
  double interval;
  LaserPictureParams params;
};

// Runs after kPhotoPython, which has to supply np, sys and the helpers used here. For each input
// line it divides the size by the step, rounding halves up with at least one cell: 10 / 0.3 gives
// 33. The limits are ordered and held to 0..100, then darkness k gives (hi - lo) * k ** g + lo,
// rounded. With skip set, a cell burns only above the rounded lower limit. The term 1 - v flips
// the image, whose rows run from the top, to rows counted from the bottom.
constexpr const char* kPictureScript = R"(
from PIL import Image
def made():
    ramp = Image.new('L', (256, 2))
    for x in range(256):
        ramp.putpixel((x, 0), x)
        ramp.putpixel((x, 1), 255 - x)
    check = Image.new('L', (8, 8))
    for x in range(8):
        for y in range(8):
            check.putpixel((x, y), 30 if (x + y) % 2 else 220)
    alpha = Image.new('RGBA', (7, 5))
    for x in range(7):
        for y in range(5):
            alpha.putpixel((x, y), (40 * x, 250 - 50 * y, 120, (60 * x + 90 * y) % 256))
    return {n: png_round_trip(i) for n, i in [('ramp', ramp), ('check', check), ('alpha', alpha)]}
pics = made()
emit_pictures(pics)
def half_up(x):
    return np.floor(x + 0.5)
for line in open(sys.argv[1]):
    w = line.split()
    img = pics[w[1]]
    ox, oy, W, H, step, pmin, pmax, gamma = map(float, w[2:10])
    invert, skip = w[10] == '1', w[11] == '1'
    lo = min(max(min(pmin, pmax), 0), 100)
    hi = min(max(max(pmin, pmax), 0), 100)
    g = gamma if gamma > 0 else 1
    C = int(max(1, half_up(W / step)))
    R = int(max(1, half_up(H / step)))
    a = np.asarray(img, dtype=np.float64)
    lum = (0.299 * a[..., 0] + 0.587 * a[..., 1] + 0.114 * a[..., 2]) / 255
    al = a[..., 3] / 255.0
    bright = lum * al + (1 - al)
    dark = bright if invert else 1 - bright
    i = np.arange(C)
    r = np.arange(R)
    x = ox + (i + 0.5) * W / C
    y = oy + (r + 0.5) * H / R
    u = (x - ox) / W
    v = (y - oy) / H
    col = np.clip(np.trunc(u * img.width).astype(int), 0, img.width - 1)
    row = np.clip(np.trunc((1 - v) * img.height).astype(int), 0, img.height - 1)
    k = np.clip(dark[row[:, None], col[None, :]], 0, 1)
    k[~((v >= 0) & (v < 1))[:, None] | ~((u >= 0) & (u < 1))[None, :]] = 0
    p = half_up((hi - lo) * k ** g + lo)
    n = half_up(lo)
    burnt = np.where((p > 0) & (~skip | (p > n)), p, 0)
    print('grid', w[0], C, R, ' '.join(str(int(q)) for q in burnt.ravel()))
)";

// The burns as a grid of cells, rows from the bottom; -1 for a cell burnt twice.
std::vector<int> burntCells(const Toolpath& tp, const PictureCase& c, std::int64_t cols,
                            std::int64_t rows) {
  std::vector<int> cells(static_cast<std::size_t>(cols * rows), 0);
  double cw = c.size.x / static_cast<double>(cols), rh = c.size.y / static_cast<double>(rows);
  // A feed burns from where the previous move ended, so this position must follow the rapids as
  // well as the feeds.
  Vec3 at = toolpathHome(tp);
  for (const Move& m : tp.moves) {
    if (m.kind == mkFeed) {
      // Burns run along row centres at (r + 0.5) * rh; taking 0.5 away gives r back, and rounding
      // absorbs floating error. With rh 0.1, y 0.25 above the origin is row 2.
      auto r = std::llround((m.y - c.origin.y) / rh - 0.5);
      // Taking the smaller and larger x makes rows burnt from right to left count the same. The
      // ends fall on cell edges and i1 is exclusive: with cw 0.1, a burn from 0.5 back to 0.2
      // fills cells 2, 3 and 4.
      auto i0 = std::llround((std::min(at.x, m.x) - c.origin.x) / cw);
      auto i1 = std::llround((std::max(at.x, m.x) - c.origin.x) / cw);
      for (auto i = i0; i < i1; ++i) {
        int& cell = cells[static_cast<std::size_t>(r * cols + i)];
        // Expected powers are never negative, so -1 cannot match one and a double burn always
        // counts as wrong.
        cell = cell == 0 ? static_cast<int>(m.power) : -1;
      }
    }
    at = moveEnd(m);
  }
  return cells;
}

TEST(LaserPicture, BurnsRebuildTheNumpyPowersOfEveryCell) {
  // Between them these cover a gamma on either side of 1, limits in the wrong order, a maximum
  // above 100, inverted darkness, one-way rows and white that is not skipped.
  LaserPictureParams plain, curved, inverted, swapped, over;
  curved.gamma = 2.2;
  curved.minPower = 10;
  curved.maxPower = 90;
  curved.skipWhite = false;
  inverted.invert = true;
  inverted.bidirectional = false;
  swapped.minPower = 80;
  swapped.maxPower = 20;
  over.maxPower = 150;
  over.gamma = 0.45;
  // The ramp is 256 pixels over 25.6, so at 0.1 each cell meets one pixel. The check picture puts
  // 33 cells over 8 pixels, so cell and pixel edges do not line up and the sampling at cell
  // centres matters.
  const PictureCase cases[] = {
      {"ramp", {0, 0}, {25.6, 2}, 0.1, plain},  {"ramp", {3, -1}, {25.6, 1}, 0.1, curved},
      {"check", {-2, 4}, {10, 10}, 0.3, plain}, {"check", {0, 0}, {10, 7}, 0.45, swapped},
      {"alpha", {1, 1}, {7, 5}, 0.2, inverted}, {"alpha", {1, 1}, {7.3, 4.1}, 0.25, over},
  };
  std::ostringstream in;
  // 17 significant digits let Python read back exactly the same doubles; with fewer, a value at a
  // rounding border could give a different grid or power.
  in.precision(17);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const PictureCase& c = cases[i];
    in << i << ' ' << c.picture << ' ' << c.origin.x << ' ' << c.origin.y << ' ' << c.size.x << ' '
       << c.size.y << ' ' << c.interval << ' ' << c.params.minPower << ' ' << c.params.maxPower
       << ' ' << c.params.gamma << ' ' << c.params.invert << ' ' << c.params.skipWhite << '\n';
  }
  std::string out = test::runPython(std::string(test::kPhotoPython) + kPictureScript, in.str());
  auto pics = test::picturesFromOracle(out, {}, {});
  std::istringstream lines(out);
  std::size_t seen = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    std::size_t id = 0;
    std::int64_t cols = 0, rows = 0;
    words >> word;
    // The output also holds the pictures that were decoded above, so other lines are passed over.
    if (word != "grid") continue;
    words >> id >> cols >> rows;
    // The id is the case's index, sent out with its input line, so the order of the output does
    // not matter.
    const PictureCase& c = cases[id];
    // Origin and size are set on a local source for each case, since two cases use each picture
    // with different placements.
    PictureSource src = pics.at(c.picture);
    src.origin = c.origin;
    src.size = c.size;
    ToolPtr tool = pictureLaser(c.interval);
    ToolpathPtr tp = laserPictureToolpath(src, tool, c.params, pictureSetup(), "p");
    // The height is the setup's top at 1 plus the focal length of 2.
    test::expectLaserMoveConvention(*tp, 1 + 2, true);
    std::vector<int> got = burntCells(*tp, c, cols, rows);
    int wrong = 0, lit = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
      int want = 0;
      words >> want;
      lit += want > 0;
      // Every mismatch is counted, but only the first three are printed, as column and row, to
      // keep a wholly wrong grid readable.
      if (got[k] != want && ++wrong < 4)
        ADD_FAILURE() << "case " << id << " cell " << k % cols << "," << k / cols << ": " << got[k]
                      << " for " << want;
    }
    EXPECT_EQ(wrong, 0) << "case " << id;
    // Guards against an empty agreement: if both sides were all zero, the comparison above would
    // pass. More lit cells than columns means that more than one row burns.
    EXPECT_GT(lit, cols) << "case " << id;
    EXPECT_DOUBLE_EQ(tp->burnDepth, 0.3);
    ++seen;
  }
  // Without this count, a script that printed no grid lines would skip every check and still pass.
  EXPECT_EQ(seen, std::size(cases));
}

// A one-row picture of grey levels, one pixel a millimetre.
PictureSource greyRow(const std::vector<std::uint8_t>& greys, std::uint8_t alpha = 255) {
  std::vector<std::uint8_t> px;
  // Equal red, green and blue make the luminance equal to the grey itself, because the three
  // weights add up to 1.
  for (std::uint8_t g : greys) px.insert(px.end(), {g, g, g, alpha});
  return test::pictureOfBytes(static_cast<std::int64_t>(greys.size()), 1, px, {0, 0},
                              {static_cast<double>(greys.size()), 1});
}

TEST(LaserPicture, RowOfRunsBurnsTwiceAfterRapids) {
  // Darkness 0 0 0.4 0.4 0.4 0 1 1 0 0: powers 0 0 40 40 40 0 100 100 0 0.
  PictureSource row = greyRow({255, 255, 153, 153, 153, 255, 0, 0, 255, 255});
  // With an interval of 1 each pixel is one cell, so the expected x values are simply pixel
  // indices.
  ToolpathPtr tp = laserPictureToolpath(row, pictureLaser(1, 0), {}, pictureSetup(), "");
  ASSERT_EQ(tp->moves.size(), 4u);
  // Neighbouring cells of equal power form one burn, reached by a rapid with power 0. Grey 153 has
  // darkness 1 - 153 / 255 = 0.4, so cells 2 to 4 burn from x 2 to x 5 at 40.
  const struct {
    MoveKind kind;
    double x, power;
  } want[] = {{mkRapid, 2, 0}, {mkFeed, 5, 40}, {mkRapid, 6, 0}, {mkFeed, 8, 100}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tp->moves[i].kind, want[i].kind);
    EXPECT_DOUBLE_EQ(tp->moves[i].x, want[i].x);
    EXPECT_DOUBLE_EQ(tp->moves[i].y, 0.5);
    EXPECT_DOUBLE_EQ(tp->moves[i].power, want[i].power);
  }
}

TEST(LaserPicture, PowersOfGammaWhiteAndBlack) {
  // Black at alpha 128: darkness 128/255, about 0.5.
  PictureSource half = greyRow({0}, 128);
  // Worked from the half-dark pixel: gamma 2 gives 0.502 squared, or 25, and gamma 0.5 gives its
  // root, or 71. A gamma of 0 or below acts as 1. With a minimum of 10, white burns at 10 unless
  // skipWhite drops it; with a minimum of 0 it has power 0 and does not burn either way.
  struct Case {
    double minPower, maxPower, gamma;
    bool invert, skipWhite;
    PictureSource src;
    std::vector<double> powers;  // of the burns in order
  } cases[] = {
      {0, 100, 1, false, true, half, {50}},
      {0, 100, 2, false, true, half, {25}},
      {0, 100, 0.5, false, true, half, {71}},
      {0, 100, 0, false, true, half, {50}},
      {0, 100, -3, false, true, half, {50}},
      {20, 80, 1, false, true, greyRow({0, 255}), {80}},
      {80, 20, 1, false, true, greyRow({0, 255}), {80}},
      {0, 150, 1, false, true, greyRow({0, 255}), {100}},
      {10, 100, 1, false, true, greyRow({255, 0, 255}), {100}},
      {10, 100, 1, false, false, greyRow({255, 0, 255}), {10, 100, 10}},
      {10, 90, 1, true, true, greyRow({255, 0}), {90}},
      {0, 100, 1, false, true, greyRow({255, 255, 255}), {}},
      {0, 100, 1, false, false, greyRow({255, 255, 255}), {}},
      {0, 100, 1, false, true, greyRow({0, 0}, 0), {}},  // transparent is white
  };
  for (const Case& c : cases) {
    LaserPictureParams p;
    p.minPower = c.minPower;
    p.maxPower = c.maxPower;
    p.gamma = c.gamma;
    p.invert = c.invert;
    p.skipWhite = c.skipWhite;
    ToolpathPtr tp = laserPictureToolpath(c.src, pictureLaser(1), p, pictureSetup(), "");
    std::vector<double> powers;
    for (const Move& m : tp->moves)
      if (m.kind == mkFeed) powers.push_back(m.power);
    // Exact comparison works because powers are rounded to whole numbers.
    EXPECT_EQ(powers, c.powers) << c.minPower << " " << c.maxPower << " " << c.gamma;
    // Holds for the blank pictures too: a valid picture without burns still reports its depth.
    EXPECT_DOUBLE_EQ(tp->burnDepth, 0.3);
  }
}

// The direction flips after a burnt row, not after every row. The blank middle row leaves it
// alone, so the top row runs back from 3 to 0; alternating by row number would send it from 0 to 3
// again.
TEST(LaserPicture, RowsAlternateOnlyAfterARowThatBurns) {
  // Rows from the bottom: black, white, black (pixel rows from the top).
  std::vector<std::uint8_t> px;
  for (std::uint8_t g : {0, 255, 0})
    for (int i = 0; i < 3; ++i) px.insert(px.end(), {g, g, g, 255});
  PictureSource src = test::pictureOfBytes(3, 3, px, {0, 0}, {3, 3});
  ToolpathPtr tp = laserPictureToolpath(src, pictureLaser(1), {}, pictureSetup(), "");
  std::vector<std::pair<double, double>> burns;  // (from x, to x)
  Vec3 at = toolpathHome(*tp);
  for (const Move& m : tp->moves) {
    if (m.kind == mkFeed) burns.push_back({at.x, m.x});
    at = moveEnd(m);
  }
  ASSERT_EQ(burns.size(), 2u);
  EXPECT_EQ(burns[0], std::make_pair(0.0, 3.0));
  EXPECT_EQ(burns[1], std::make_pair(3.0, 0.0));
}

TEST(LaserPicture, GridSizesAndPicturesWithoutSizeOrWithDamagedPixels) {
  // Covers an even division, a rounded one where 1 / 0.3 gives 3 columns, and an interval of 0,
  // whose 100 cells along a side of 1 amount to a step of 0.01.
  struct Grid {
    Vec2 size;
    double interval;
    std::int64_t cols, rows;
  } grids[] = {{{50, 20}, 0.1, 500, 200}, {{1, 0.3}, 0.3, 3, 1}, {{1, 1}, 0, 100, 100}};
  for (const Grid& g : grids) {
    std::vector<std::uint8_t> px(4, 0);
    // The alpha byte makes the pixel opaque; left at 0 it would count as white and nothing would
    // burn.
    px[3] = 255;
    PictureSource black = test::pictureOfBytes(1, 1, px, {0, 0}, g.size);
    LaserPictureParams p;
    p.bidirectional = false;
    ToolpathPtr tp = laserPictureToolpath(black, pictureLaser(g.interval), p, pictureSetup(), "");
    // One burn a row, across the whole width.
    ASSERT_EQ(tp->moves.size(), static_cast<std::size_t>(2 * g.rows));
    // Move 1 is the first burn, after its rapid, and lies half a row above the bottom: 20 / 200 /
    // 2 = 0.05 for the first grid.
    EXPECT_NEAR(tp->moves[1].y, g.size.y / static_cast<double>(g.rows) / 2, 1e-12);
    EXPECT_GT(tp->seconds, 0);
  }
  std::vector<std::uint8_t> px(16, 0);
  // A zero, negative, infinite or NaN size gives an empty path rather than an error. These pixels
  // are transparent and would not burn anyway, so the depth of 0 is what tells this apart from a
  // valid blank picture, which reports 0.3.
  for (Vec2 size : {Vec2{0, 5}, Vec2{5, -1}, Vec2{kInf, 5}, Vec2{5, kNaN}}) {
    PictureSource src = test::pictureOfBytes(2, 2, px, {0, 0}, size);
    ToolpathPtr tp = laserPictureToolpath(src, pictureLaser(0.5), {}, pictureSetup(), "");
    EXPECT_TRUE(tp->moves.empty());
    EXPECT_EQ(tp->burnDepth, 0);
  }
  // Three by two pixels of four bytes need 24 bytes; this has 23.
  PictureSource damaged =
      test::pictureOfBytes(3, 2, std::vector<std::uint8_t>(23, 0), {0, 0}, {3, 2});
  EXPECT_EQ(test::valueErrorOf(
                [&] { laserPictureToolpath(damaged, pictureLaser(0.5), {}, pictureSetup(), ""); }),
            "Laser Picture: the picture's pixel data is damaged");
  // The single-point query does not throw for the same picture but reports no darkness.
  EXPECT_EQ(pictureDarkness(damaged, {1, 1}, false), 0);
  // More cells to a row than could ever be burnt within the move bound.
  std::vector<std::uint8_t> black = {0, 0, 0, 255};
  // 1e17 / 0.01 is 1e19 columns, more than an int64 can hold, so the limit has to be applied
  // before the count becomes an integer.
  PictureSource wide = test::pictureOfBytes(1, 1, black, {0, 0}, {1e17, 1});
  EXPECT_EQ(test::valueErrorOf(
                [&] { laserPictureToolpath(wide, pictureLaser(0.01), {}, pictureSetup(), ""); }),
            "Laser Picture: the line interval asks for more than 20000000 moves");
}

TEST(LaserPicture, PictureFromABitmapSharesItsPixels) {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = 2;
  bitmap->height = 1;
  bitmap->pixels = {0, 0, 0, 255, 255, 255, 255, 255};
  // Two pixels over a width of 4 from x 1: the black one spans x 1 to 3 and the white one 3 to 5.
  PictureSource src = pictureFromBitmap(bitmap, {1, 2}, {4, 2});
  // Comparing addresses proves that no bytes were copied, neither here nor by copyPictureSource
  // below.
  EXPECT_EQ(src.pixels.get(), &bitmap->pixels);
  PictureSource copy = copyPictureSource(src);
  EXPECT_EQ(copy.pixels.get(), &bitmap->pixels);
  EXPECT_EQ(pictureDarkness(src, {2, 3}, false), 1);
  EXPECT_EQ(pictureDarkness(src, {4, 3}, false), 0);
  // Inverting swaps the roles, so the white pixel becomes fully dark.
  EXPECT_EQ(pictureDarkness(src, {4, 3}, true), 1);
  EXPECT_EQ(pictureDarkness(src, {5, 3}, false), 0);  // off the right edge
  // A null bitmap is accepted and gives a picture of width 0.
  EXPECT_EQ(pictureFromBitmap(nullptr, {}, {1, 1}).width, 0);
}

}  // namespace
}  // namespace torlen
