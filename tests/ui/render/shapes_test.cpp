// Oracle: every mode drawn by Mesa, read back, against the coverage formulas evaluated on the CPU
// in float64 at each pixel centre, and their sum against the shape's exact area.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/render/render.h"
#include "ui_gl_fixture.h"

namespace torlen {
namespace {

using test::channel;

// Shapes are drawn in white on a cleared target, so the alpha read back is the coverage itself.
// The functions below repeat the coverage formulas in double precision; shapeCases pairs each
// drawing call with its formula and exact area, and the first test walks that list. The tests
// after it check shadows, colour bytes, blending and interpolation in the same way.
class Shapes : public test::UiGlTest {};

// The smoothstep of GLSL: 0 up to e0, 1 from e1 on. Over a band from -0.5 to 0.5 it is 0.5 at the
// edge itself.
double smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}
// Signed distance from a point to a rounded rectangle centred on the origin, with half sizes hx
// and hy; negative inside. For half sizes 10 and 5, radius 2 and the point 10,0: qx = 2, qy = -3,
// so 0 + 2 - 2 = 0, on the edge.
double rrectSdf(double px, double py, double hx, double hy, double r) {
  const double qx = std::abs(px) - hx + r, qy = std::abs(py) - hy + r;
  return std::min(std::max(qx, qy), 0.0) + std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) - r;
}
double segSdf(double px, double py, double ax, double ay, double bx, double by) {
  const double pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
  // Clamping to 0 and 1 measures from the nearer end beyond the segment, which gives round caps.
  // The small floor avoids dividing by zero when both ends coincide.
  const double h =
      std::clamp((pax * bax + pay * bay) / std::max(bax * bax + bay * bay, 1e-6), 0.0, 1.0);
  return std::hypot(pax - bax * h, pay - bay * h);
}

// What the one-pixel band adds to the area per full turn of a round convex edge: the band is
// symmetric about the edge, but the outer half of a curved edge is longer than the inner half.
double bandPerTurn() {
  double sum = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double t = (i + 0.5) / n * 0.5;
    // At distance t outside the edge the coverage gained equals the coverage lost at t inside.
    // Their circles differ in length by 2 pi (R + t) - 2 pi (R - t) = 4 pi t, so the radius drops
    // out and one number serves every shape. The sum takes the midpoint of each of n steps from 0
    // to 0.5.
    sum += t * (1 - smooth(-0.5, 0.5, t)) * (0.5 / n);
  }
  return 2 * std::numbers::pi * 2 * sum;
}

// One shape told three ways, as a call, a formula and an area. The three must be changed together,
// or the test compares different shapes.
struct ShapeCase {
  std::string name;
  std::function<void(Renderer2D&)> draw;
  std::function<double(double, double)> coverage;  // at a pixel centre
  double area;                                     // exact, without the band's share
  double turns;                                    // round convex turns minus concave ones
  // Below 2 px the band of a stroke is wider than half the stroke: its samples at pixel centres
  // no longer sum to the area (the per-pixel check still holds).
  bool sumsToArea = true;
};

std::vector<ShapeCase> shapeCases() {
  std::vector<ShapeCase> cases;
  const double pi = std::numbers::pi;
  // The radii start above 0.5, where fillRoundRect leaves the solid quad. Positions and sizes are
  // fractional so that edges cross pixels at many offsets.
  for (double r : {0.6, 1.5, 4.0, 9.3, 20.0}) {
    const UiRect rect{10.3, 7.6, 45.2, 41.7};
    const double cx = rect.x + rect.w / 2, cy = rect.y + rect.h / 2;
    // The lambdas capture by value because they run after this loop's variables are gone.
    cases.push_back({"roundRect r" + std::to_string(r),
                     [=](Renderer2D& g) { fillRoundRect(g, rect, r, whiteColor); },
                     [=](double x, double y) {
                       return 1 - smooth(-0.5, 0.5,
                                         rrectSdf(x - cx, y - cy, rect.w / 2, rect.h / 2, r));
                     },
                     rect.w * rect.h - (4 - pi) * r * r, 1});
  }
  for (auto [r, lw] : {std::pair{3.0, 1.5}, {6.0, 0.5}, {12.0, 8.0}, {20.0, 4.0}}) {
    const UiRect rect{5.5, 9.25, 52.0, 44.5};
    const double cx = rect.x + rect.w / 2, cy = rect.y + rect.h / 2;
    const double ri = r - lw;
    // The stroke lies inside the rectangle, so its hole is the rectangle inset by lw on each side
    // with corner radius r - lw. Every pair has r greater than lw, which keeps that radius
    // positive. The outer edge's convex turn and the hole's concave one cancel, hence zero turns.
    const double inner = (rect.w - 2 * lw) * (rect.h - 2 * lw) - (4 - pi) * ri * ri;
    cases.push_back({"stroke r" + std::to_string(r) + " w" + std::to_string(lw),
                     [=](Renderer2D& g) { strokeRoundRect(g, rect, r, lw, whiteColor); },
                     [=](double x, double y) {
                       const double d = rrectSdf(x - cx, y - cy, rect.w / 2, rect.h / 2, r);
                       const double hw = lw / 2;
                       // The middle of the stroke is hw inside the edge, where d = -hw; so d + hw
                       // is the distance from the middle line.
                       return 1 - smooth(hw - 0.5, hw + 0.5, std::abs(d + hw));
                     },
                     rect.w * rect.h - (4 - pi) * r * r - inner, 0, lw >= 2});
  }
  for (double R : {6.0, 13.7, 25.0}) {
    const double cx = 32.4, cy = 30.8;
    cases.push_back(
        {"circle " + std::to_string(R),
         [=](Renderer2D& g) { fillCircle(g, cx, cy, R, whiteColor); },
         [=](double x, double y) { return 1 - smooth(-0.5, 0.5, std::hypot(x - cx, y - cy) - R); },
         pi * R * R, 1});
  }
  // A ring is centred on its radius, unlike the stroked rectangle. For R 20 and width 8 the area
  // is pi (24 x 24 - 16 x 16) = 320 pi, the same as 2 pi x 20 x 8.
  for (auto [R, lw] : {std::pair{5.0, 0.5}, {12.3, 2.0}, {20.0, 8.0}}) {
    const double cx = 31.7, cy = 32.2;
    cases.push_back({"ring " + std::to_string(R) + " w" + std::to_string(lw),
                     [=](Renderer2D& g) { strokeCircle(g, cx, cy, R, lw, whiteColor); },
                     [=](double x, double y) {
                       const double d = std::abs(std::hypot(x - cx, y - cy) - R) - lw / 2;
                       return 1 - smooth(-0.5, 0.5, d);
                     },
                     2 * pi * R * lw, 0, lw >= 2});
  }
  for (auto [w, angle] : {std::pair{0.5, 0.0}, {1.0, 0.3}, {3.0, 1.1}, {8.0, 2.5}}) {
    // Each line is 44 long about the middle of the target; the 0.37 keeps a level line off the
    // pixel rows. Its two half-circle caps together make one full turn.
    const double ax = 32 - 22 * std::cos(angle), ay = 32 - 22 * std::sin(angle) + 0.37;
    const double bx = 32 + 22 * std::cos(angle), by = 32 + 22 * std::sin(angle) + 0.37;
    const double len = std::hypot(bx - ax, by - ay);
    cases.push_back({"capsule w" + std::to_string(w) + " a" + std::to_string(angle),
                     [=](Renderer2D& g) {
                       drawLine(g, {ax, ay}, {bx, by}, w, whiteColor);
                     },
                     [=](double x, double y) {
                       return 1 - smooth(-0.5, 0.5, segSdf(x, y, ax, ay, bx, by) - w / 2);
                     },
                     2 * (w / 2) * len + pi * (w / 2) * (w / 2), 1, w >= 2});
  }
  return cases;
}

TEST_F(Shapes, CoverageFollowsTheFormulasAndSumsToTheArea) {
  const int size = 64;
  const double band = bandPerTurn();
  for (const ShapeCase& c : shapeCases()) {
    SCOPED_TRACE(c.name);
    const auto px = frame(size, size, c.draw);
    double sum = 0;
    int worst = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const double got = channel(px, size, x, y, 3) / 255.0;
        sum += got;
        const double want = c.coverage(x + 0.5, y + 0.5);
        // The worst difference is kept in steps of 1/255, the precision of the bytes read back.
        worst = std::max(worst, static_cast<int>(std::lround(std::abs(got - want) * 255)));
        // White at some coverage over a cleared target gives red and alpha the same value.
        EXPECT_EQ(channel(px, size, x, y, 0), channel(px, size, x, y, 3)) << x << "," << y;
      }
    EXPECT_LE(worst, 2);
    // The exact area plus the share the soft edge adds on its round turns; the samples must sum to
    // this within half a percent.
    const double area = c.area + band * c.turns;
    if (c.sumsToArea) {
      EXPECT_NEAR(sum, area, 0.005 * area);
    }
  }
}

TEST_F(Shapes, ShadowFadesSquaredOverTwiceTheBlur) {
  const int size = 64;
  const UiRect rect{16.2, 18.7, 30.0, 24.5};
  const double radius = 5, blur = 6;
  const Color c = withAlpha(blackColor, 0.8);
  const auto px = frame(size, size, [&](Renderer2D& g) { drawShadow(g, rect, radius, blur, c); });
  // Taken from the colour's byte, as that is the precision the vertex carries.
  const double alpha = colorBytes(c)[3] / 255.0;
  int worst = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double d = rrectSdf(x + 0.5 - (rect.x + rect.w / 2), y + 0.5 - (rect.y + rect.h / 2),
                                rect.w / 2, rect.h / 2, radius);
      // The fade runs over 12 pixels, from 6 inside the edge to 6 outside. On the edge it is 0.5,
      // squared 0.25, so a quarter of the colour's alpha is left there.
      const double a = 1 - smooth(-blur, blur, d);
      const double want = alpha * a * a;
      worst = std::max(
          worst,
          static_cast<int>(std::lround(std::abs(channel(px, size, x, y, 3) / 255.0 - want) * 255)));
    }
  EXPECT_LE(worst, 2);
}

TEST_F(Shapes, ColourBytesAreClampedScaledAndTruncated) {
  const Color c = rgba(0.5, 0.2, 1.7, 1);
  const auto px = frame(4, 4, [&](Renderer2D& g) { fillRect(g, {0, 0, 4, 4}, c); });
  // 0.5 x 255 = 127.5 is cut to 127, not rounded; 0.2 x 255 = 51; 1.7 is limited to 1 first.
  EXPECT_EQ(channel(px, 4, 2, 2, 0), 127);
  EXPECT_EQ(channel(px, 4, 2, 2, 1), 51);
  EXPECT_EQ(channel(px, 4, 2, 2, 2), 255);
  EXPECT_EQ(channel(px, 4, 2, 2, 3), 255);
  // NaN and negative values become 0, and 0.999 x 255 = 254.7 is cut to 254.
  const Color nan = rgba(std::nan(""), -1, 0.999, 0.5);
  EXPECT_EQ(colorBytes(nan), (std::array<std::uint8_t, 4>{0, 0, 254, 127}));
}

TEST_F(Shapes, TranslucentShapesBlendOverWithDestinationAlphaAccumulated) {
  const Color a = rgba(1.0, 0.2, 0.0, 0.6), b = rgba(0.0, 0.4, 1.0, 0.5);
  const auto px = frame(8, 8, [&](Renderer2D& g) {
    // The first shape covers columns 0 to 5 and the second 2 to 7, so column 0 shows the first
    // alone, column 4 both, column 7 the second alone.
    fillRect(g, {0, 0, 6, 8}, a);
    fillRoundRect(g, {2, 0, 6, 8}, 0, b);
  });
  const auto ab = colorBytes(a), bb = colorBytes(b);
  const auto f = [](std::uint8_t v) { return v / 255.0; };
  const double aa = f(ab[3]), ba = f(bb[3]);
  for (int ch = 0; ch < 3; ++ch) {
    // The first shape was itself blended onto a cleared target, so its colour is already scaled by
    // its alpha before the second covers a part of it.
    const double want = f(bb[ch]) * ba + f(ab[ch]) * aa * (1 - ba);
    EXPECT_NEAR(channel(px, 8, 4, 4, ch) / 255.0, want, 1.0 / 255) << ch;
    EXPECT_NEAR(channel(px, 8, 0, 4, ch) / 255.0, f(ab[ch]) * aa, 1.0 / 255) << ch;
  }
  EXPECT_NEAR(channel(px, 8, 4, 4, 3) / 255.0, ba + aa * (1 - ba), 1.0 / 255);
  EXPECT_NEAR(channel(px, 8, 7, 4, 3) / 255.0, ba, 1.0 / 255);
}

TEST_F(Shapes, GradientAndTextureFollowTheirInterpolation) {
  const Color tl = rgba(1, 0, 0, 1), tr = rgba(0, 1, 0, 1), br = rgba(0, 0, 1, 1),
              bl = rgba(1, 1, 1, 1);
  const int size = 32;
  const auto px = frame(size, size, [&](Renderer2D& g) {
    fillGradientRect(g, {0, 0, size, size}, tl, tr, br, bl);
  });
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size, v = (y + 0.5) / size;
      // Barycentric weights in the triangle (tl, tr, br) above the diagonal, (tl, br, bl) below.
      double wtl, wtr, wbr, wbl;
      // The quad is two triangles that meet on the diagonal from top left to bottom right. At u
      // 0.75, v 0.25 the weights are 0.25, 0.5, 0.25 and 0; blending all four corners at once
      // would give the bottom left a share too.
      if (u >= v) {
        wtl = 1 - u, wtr = u - v, wbr = v, wbl = 0;
      } else {
        wtl = 1 - v, wtr = 0, wbr = u, wbl = v - u;
      }
      const Color* cs[4] = {&tl, &tr, &br, &bl};
      const double ws[4] = {wtl, wtr, wbr, wbl};
      for (int ch = 0; ch < 3; ++ch) {
        double want = 0;
        for (int k = 0; k < 4; ++k)
          want += ws[k] * colorBytes(*cs[k])[static_cast<std::size_t>(ch)] / 255.0;
        EXPECT_NEAR(channel(px, size, x, y, ch) / 255.0, want, 2.0 / 255) << x << "," << y;
      }
    }

  std::vector<std::byte> texels(4 * 4 * 4);
  for (std::size_t i = 0; i < texels.size(); ++i)
    texels[i] = std::byte(static_cast<unsigned char>(i * 37 % 251));
  // Alpha is made opaque so that blending does not alter the colours compared below.
  for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = std::byte{255};
  GpuTexture tex = newGpuTexture(4, 4, tfRGBA8, texels, false, true);
  const Color tint = rgba(1, 0.5, 1, 1);
  const auto img = frame(8, 8, [&](Renderer2D& g) {
    drawTexture(g, tex, {0, 0, 8, 8}, tint, 0, 0, 1, 1);
  });
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        // Four texels over eight pixels without filtering, so each texel fills a 2 x 2 block and
        // its row 0 is on top. Pixel 5,2 reads texel 2,1, whose red is byte (4 + 2) x 4 = 24, and
        // 24 x 37 modulo 251 = 135.
        const auto t =
            std::to_integer<int>(texels[static_cast<std::size_t>(((y / 2) * 4 + x / 2) * 4 + ch)]);
        const double want = t / 255.0 * colorBytes(tint)[static_cast<std::size_t>(ch)] / 255.0;
        EXPECT_NEAR(channel(img, 8, x, y, ch) / 255.0, want, 1.0 / 255)
            << x << "," << y << "," << ch;
      }
  freeGpuTexture(tex);
}

}  // namespace
}  // namespace torlen
