// Oracle: RGBA PNG files made with PIL, read through the program's PNG reader, against numpy's
// bilinear sampling of the same pixels, the 0.5 alpha level, and scipy's ndimage.correlate1d
// with the blur's kernel (mode 'nearest', rows then columns, cells of mask 0 kept).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "imaging/png/png.h"
#include "relief/builders/builder_fixtures.h"
#include "relief/builders/builders_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Checks that a picture laid on the relief becomes the expected height field and mask, first
// against an independent computation in Python, then against heights worked out by hand. The
// script below writes a random PNG and prints, for each case, heights and mask as hex. The C++
// side therefore runs it before reading the PNG, builds the component from the decoded pixels and
// compares cell by cell in the same row order. The later tests use tiny flat pictures to pin down
// inversion, cut-out, clamping at the picture's edge, empty placements and the refusal of
// oversized grids.
constexpr const char* kPictureOracle = R"(
import sys, json, math, numpy as np
from PIL import Image
from scipy import ndimage
c = json.load(open(sys.argv[1]))
rng = np.random.default_rng(5)
px = rng.integers(0, 256, (c['ph'], c['pw'], 4), dtype=np.uint8)
px[:, : c['pw'] // 2, 3] = 255                      # opaque on the left
px[:, c['pw'] // 2 :, 3] = np.linspace(0, 255, c['pw'] - c['pw'] // 2).astype(np.uint8)
Image.fromarray(px, 'RGBA').save(c['png'])
p = px.astype(np.float64)
luma = (0.299 * p[..., 0] + 0.587 * p[..., 1] + 0.114 * p[..., 2]) / 255
alpha = p[..., 3] / 255
def bilinear(a, x, y):
    i0 = np.floor(x).astype(int); j0 = np.floor(y).astype(int)
    tx = x - i0; ty = y - j0
    at = lambda i, j: a[np.clip(j, 0, a.shape[0] - 1), np.clip(i, 0, a.shape[1] - 1)]
    return (at(i0, j0) * (1 - tx) + at(i0 + 1, j0) * tx) * (1 - ty) + \
           (at(i0, j0 + 1) * (1 - tx) + at(i0 + 1, j0 + 1) * tx) * ty
out = []
for k in c['cases']:
    cell = k['cell']
    X, Y = np.meshgrid(k['ox'] + (np.arange(k['w']) + 0.5) * cell, k['oy'] + (np.arange(k['h']) + 0.5) * cell)
    u = (X - k['x']) / k['sw']; v = 1 - (Y - k['y']) / k['sh']
    inside = (u >= 0) & (u <= 1) & (v >= 0) & (v <= 1)
    fx = c['pw'] * u - 0.5; fy = c['ph'] * v - 0.5
    if k['cutout']:
        inside &= bilinear(alpha, fx, fy) >= 0.5
    L = bilinear(luma, fx, fy)
    if k['invert']: L = 1 - L
    g = np.where(inside, L * k['height'], 0.0).astype(np.float32).astype(np.float64)
    r = k['blur'] / cell
    if r > 0.1:
        n = max(1, math.ceil(r)); j = np.arange(-n, n + 1, dtype=np.float64)
        ker = np.exp(-j * j / (0.5 * r * r)); ker /= ker.sum()
        t = ndimage.correlate1d(g, ker, axis=1, mode='nearest')
        g = np.where(inside, ndimage.correlate1d(t, ker, axis=0, mode='nearest'), g)
    g = np.where(inside, g.astype(np.float32).astype(np.float64) + k['base'], 0.0)
    out.append({'h': g.astype(np.float32).tobytes().hex(), 'm': inside.astype(np.uint8).tobytes().hex()})
print(json.dumps(out))
)";

TEST(ImageComponent, MatchesBilinearSamplingOfThePicture) {
  test::TempDir dir;
  const std::string png = (dir / "picture.png").string();
  struct Case {
    double cell;
    Vec2 corner, size;
    ImageComponentOptions o;
  };
  ImageComponentOptions plain;
  plain.alphaCutout = false;
  ImageComponentOptions cutout;
  cutout.height = 2.5;
  cutout.baseHeight = 0.5;
  cutout.invert = true;
  ImageComponentOptions blurred;
  // 0.9 over a cell of 0.2 is 4.5 cells, so the oracle's kernel reaches ceil(4.5) = 5 cells each
  // way, 11 weights in all.
  blurred.blurRadius = 0.9;
  blurred.baseHeight = 1;
  const Case cases[] = {{0.25, {1.3, -2.1}, {9, 5}, plain},
                        {0.1, {0.05, 0.05}, {3.3, 2.2}, cutout},
                        {0.2, {-4, 3}, {6, 4}, blurred}};
  std::vector<ComponentRef> built;
  // Of the 13 pixel columns the left 6 are opaque, and the alpha of the other 7 climbs from 0 to
  // 255, so the cut-out case has an edge to find.
  nlohmann::json input{{"png", png}, {"pw", 13}, {"ph", 7}, {"cases", nlohmann::json::array()}};
  // The picture is made first; the windows come from the builders' own cell windows.
  for (const Case& k : cases) {
    const ReliefRef r = test::builderRelief(k.cell, {0.5, -0.5});
    // The rectangle grown by one cell on each side; the oracle samples the centres of these cells.
    // The builder must arrive at the same window, or its flat arrays would not line up with the
    // oracle's.
    const CellWindow win =
        cellWindow(*r, {k.corner.x - k.cell, k.corner.y - k.cell, k.corner.x + k.size.x + k.cell,
                        k.corner.y + k.size.y + k.cell});
    input["cases"].push_back({{"cell", k.cell},
                              {"ox", win.origin.x},
                              {"oy", win.origin.y},
                              {"w", win.w},
                              {"h", win.h},
                              {"x", k.corner.x},
                              {"y", k.corner.y},
                              {"sw", k.size.x},
                              {"sh", k.size.y},
                              {"cutout", k.o.alphaCutout},
                              {"invert", k.o.invert},
                              {"height", k.o.height},
                              {"blur", k.o.blurRadius},
                              {"base", k.o.baseHeight}});
  }
  const nlohmann::json want = test::runBuilderOracle(kPictureOracle, input);
  const ImagePtr image = readPngFile(png);
  Bitmap bitmap;
  bitmap.width = image->width;
  bitmap.height = image->height;
  bitmap.pixels = imageToRgba(*image);
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& k = cases[n];
    const ReliefRef r = test::builderRelief(k.cell, {0.5, -0.5});
    const ComponentRef c = newImageComponent(*r, &bitmap, k.corner, k.size, k.o, "Picture");
    EXPECT_EQ(c->kind, "bitmap");
    // Stays 0 even where the options ask for 0.5 or 1, because the asked base is already part of
    // the covered cells' heights.
    EXPECT_EQ(c->baseHeight, 0);
    test::expectFieldOnLattice(*c, {0.5, -0.5}, k.cell);
    const auto heights = test::fromHex<float>(want[n]["h"]);
    const auto mask = test::fromHex<std::uint8_t>(want[n]["m"]);
    // Comparing whole vectors checks the cell count too. A mismatch stops the test here, before
    // the loop indexes the field by the oracle's cell numbers.
    ASSERT_EQ(c->mask, mask) << n;
    for (std::size_t i = 0; i < heights.size(); ++i) {
      // The margin is 1e-6 up to a height of 1 and relative above it, since the rounding of float
      // heights grows with their size: at 3 it is 3e-6.
      EXPECT_NEAR(c->field->data[i], heights[i], 1e-6 * std::max(1.0f, heights[i]))
          << n << " " << i;
    }
  }
}

// One grey and one alpha throughout, four bytes a pixel in RGBA order, so pixel i starts at byte 4
// * i.
Bitmap flatPicture(std::int64_t w, std::int64_t h, std::uint8_t grey, std::uint8_t alpha) {
  Bitmap b;
  b.width = w;
  b.height = h;
  for (std::int64_t i = 0; i < w * h; ++i)
    b.pixels.insert(b.pixels.end(), {grey, grey, grey, alpha});
  return b;
}

// In a uniform picture a blend of neighbouring pixels equals the pixel itself, so mask and heights
// depend only on placement, inversion and alpha.
TEST(ImageComponent, WhitePicturesInvertedAndCutOut) {
  const ReliefRef r = test::builderRelief(0.5);
  const Bitmap white = flatPicture(4, 3, 255, 255);
  ImageComponentOptions o;
  o.baseHeight = 1;
  for (bool invert : {false, true}) {
    o.invert = invert;
    const ComponentRef c = newImageComponent(*r, &white, {2, 2}, {4, 3}, o, "White");
    std::size_t covered = 0;
    for (std::int64_t j = 0; j < c->field->h; ++j) {
      for (std::int64_t i = 0; i < c->field->w; ++i) {
        const Vec2 q = test::fieldCellCentre(*c, i, j);
        const bool inside = q.x >= 2 && q.x <= 6 && q.y >= 2 && q.y <= 5;
        EXPECT_EQ(test::fieldMaskAt(*c, i, j) != 0, inside);
        if (!inside) continue;
        ++covered;
        // White has a luma of 1, so the default height of 3 on a base of 1 gives 4; inverted, the
        // luma is 0 and only the base is left.
        EXPECT_NEAR(test::fieldHeightAt(*c, i, j), invert ? 1 : 4, 1e-6);
      }
    }
    // 4 / 0.5 columns by 3 / 0.5 rows. The loop sees only cells the field has, so without this
    // count a field missing part of the rectangle would pass.
    EXPECT_EQ(covered, 8u * 6u);
  }
  // Transparent pixels: left out with the cut-out, heights from their colour without it.
  const Bitmap clear = flatPicture(3, 3, 128, 0);
  o.invert = false;
  // 6 x 6 cells and a margin cell on each side make 8 x 8 = 64. A fully transparent picture keeps
  // its whole window with a mask of zeros, unlike an empty placement, which shrinks to one cell.
  EXPECT_EQ(newImageComponent(*r, &clear, {0, 0}, {3, 3}, o, "Clear")->mask,
            std::vector<std::uint8_t>(64, 0));
  o.alphaCutout = false;
  const ComponentRef colours = newImageComponent(*r, &clear, {0, 0}, {3, 3}, o, "Clear");
  EXPECT_NEAR(test::fieldHeightAt(*colours, 2, 2), 1 + 3 * 128 / 255.0, 1e-6);
}

TEST(ImageComponent, NarrowPicturesSmallBlursAndEmptyPlacements) {
  const ReliefRef r = test::builderRelief(1);
  // One pixel wide: both horizontal neighbours clamp to it.
  Bitmap column = flatPicture(1, 2, 255, 255);
  // Only three of the second pixel's four bytes are cleared: its alpha stays 255, so the cut-out
  // keeps it.
  std::fill(column.pixels.begin() + 4, column.pixels.begin() + 7, 0);  // the bottom pixel black
  ImageComponentOptions o;
  const ComponentRef c = newImageComponent(*r, &column, {0, 0}, {2, 4}, o, "Column");
  // Rows at y 0.5 .. 3.5: pixel rows 1.25 .. -0.25 from the top.
  EXPECT_NEAR(test::fieldHeightAt(*c, 1, 1), 0, 1e-6);
  // Row 0 is the margin, so row 2 is centred at y 1.5: v = 1 - 1.5 / 4 = 0.625 and 2 * 0.625 - 0.5
  // = 0.75, three quarters of the way to the black pixel.
  EXPECT_NEAR(test::fieldHeightAt(*c, 1, 2), 3 * 0.25, 1e-6);
  EXPECT_NEAR(test::fieldHeightAt(*c, 1, 3), 3 * 0.75, 1e-6);
  EXPECT_NEAR(test::fieldHeightAt(*c, 1, 4), 3, 1e-6);
  EXPECT_EQ(test::fieldHeightAt(*c, 2, 3), test::fieldHeightAt(*c, 1, 3));

  o.blurRadius = 0.09;  // below a tenth of the cell
  const ComponentRef unblurred = newImageComponent(*r, &column, {0, 0}, {2, 4}, o, "Column");
  // Exact equality shows that the blur is skipped, not merely weak.
  EXPECT_EQ(unblurred->field->data, c->field->data);

  // No width, a negative height and no picture at all each give a component of one uncovered cell
  // instead of an error.
  for (const auto& [bitmap, size] :
       {std::pair<const Bitmap*, Vec2>{&column, {0, 4}}, {&column, {2, -1}}, {nullptr, {2, 4}}}) {
    const ComponentRef empty = newImageComponent(*r, bitmap, {0, 0}, size, o, "Empty");
    EXPECT_EQ(empty->field->w * empty->field->h, 1);
    EXPECT_EQ(empty->mask, std::vector<std::uint8_t>{0});
  }
  std::vector<std::string> keys;
  for (const auto& [key, value] : c->params.get().items()) keys.push_back(key);
  // Comparing vectors fixes the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"height", "baseHeight", "invert", "blurRadius",
                                            "alphaCutout", "x", "y", "w", "h"}));

  // Starts from values unlike the defaults, so that the reset shows.
  ImageComponentOptions form;
  form.height = 0;
  form.invert = true;
  initImageOptions(form);
  EXPECT_EQ(form.height, 3);
  EXPECT_FALSE(form.invert);
  EXPECT_TRUE(form.alphaCutout);
}

TEST(ImageComponent, AHugePlacementIsRefusedQuickly) {
  const ReliefRef r = test::builderRelief(0.05);
  const Bitmap white = flatPicture(2, 2, 255, 255);
  const auto start = std::chrono::steady_clock::now();
  // 10000 / 0.05 = 200000 cells, plus a margin cell on each side.
  EXPECT_EQ(test::valueErrorOf([&] {
              newImageComponent(*r, &white, {0, 0}, {10000, 10000}, {}, "Wall");
            }),
            "height grid too large (200002 x 200002)");
  // Comparisons with nan are false, so a plain "greater than" test would let this width through.
  // The other side is still 5 / 0.05 + 2 = 102.
  EXPECT_EQ(test::valueErrorOf([&] {
              newImageComponent(*r, &white, {std::nan(""), 0}, {5, 5}, {}, "Lost");
            }),
            "height grid too large (nan x 102)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  // A refused component uses up no id.
  EXPECT_EQ(r->nextId, 1);
}

}  // namespace
}  // namespace torlen
