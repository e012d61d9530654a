// Oracles: poppler's pdftoppm and MuPDF's mutool draw rendering pageDocToPdf of the same pages,
// and cairo's image surface (python3-cairo, gray anti-aliasing) for shapes of exact coverage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "pages/page_fonts.h"
#include "pages/pagedoc/pagedoc.h"
#include "pages/pdf/pdf.h"
#include "pages/raster/raster.h"
#include "pages/raster/raster_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

constexpr PageColor kInk{0, 0, 0};

PageDocPtr rasterDoc() {
  PageDocPtr doc = newPageDoc(test::pageFace("DejaVuSans"), test::pageFace("DejaVuSans-Bold"));
  doc->italic = test::pageFace("DejaVuSans-Oblique");
  doc->boldItalic = test::pageFace("DejaVuSans-Bold-Oblique");
  doc->mono = test::pageFace("DejaVuSansMono");
  return doc;
}

std::uint8_t pixelAt(const Image& im, int x, int y, int k = 0) {
  return im.pixels[(static_cast<std::size_t>(y) * im.width + x) * 3 + k];
}

// Peak signal-to-noise ratio over the area both pictures cover.
double pagePsnr(const std::uint8_t* a, int aw, int ah, const std::uint8_t* b, int bw, int bh) {
  const int w = std::min(aw, bw), h = std::min(ah, bh);
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) {
      double d = double(a[(std::size_t(y) * aw) * 3 + x]) - b[(std::size_t(y) * bw) * 3 + x];
      sum += d * d;
    }
  double mse = sum / (double(w) * h * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A binary PPM (P6) as pdftoppm and mutool write them.
struct PpmPicture {
  int width = 0, height = 0;
  Bytes pixels;
};
PpmPicture readPpmPicture(const std::filesystem::path& path) {
  Bytes data = test::readFile(path);
  std::string text(data.begin(), data.end());
  std::istringstream in(text);
  std::string magic;
  int maxval = 0;
  PpmPicture ppm;
  in >> magic >> ppm.width >> ppm.height >> maxval;
  in.get();
  std::size_t start = static_cast<std::size_t>(in.tellg());
  ppm.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(ppm.pixels.size(), std::size_t(ppm.width) * ppm.height * 3) << path;
  return ppm;
}

TEST(RasterizePage, SizesAndAnEmptyPage) {
  PageDocPtr doc = rasterDoc();
  addPage(*doc, 210, 297);
  addPage(*doc, 0.01, 0.01);
  struct Case {
    int page;
    double dpi;
    int w, h;
  };
  for (Case c : {Case{0, 300, 2480, 3508}, Case{0, 72, 595, 842}, Case{1, 300, 1, 1}}) {
    ImagePtr im = rasterizePage(*doc, c.page, c.dpi);
    EXPECT_EQ(im->width, c.w);
    EXPECT_EQ(im->height, c.h);
    EXPECT_EQ(im->channels, 3);
    EXPECT_EQ(std::count(im->pixels.begin(), im->pixels.end(), 255),
              static_cast<std::ptrdiff_t>(im->pixels.size()));
  }
  EXPECT_THROW(
      {
        try {
          rasterizePage(*doc, 2, 72);
        } catch (const IndexError& e) {
          EXPECT_STREQ(e.what(), "page index 2 is outside the document");
          throw;
        }
      },
      IndexError);
}

TEST(RasterSteps, RectangleCoverageLinesAndImages) {
  // The rectangle from 10.25 to 10.75 covers half of column 10 over whole rows.
  PageRaster r = newPageRaster(20, 4, 1);
  rasterFillRect(r, 10.25, 0, 0.5, 4, kInk);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(r.pixels[(y * 20 + 10) * 3], 128);
    EXPECT_EQ(r.pixels[(y * 20 + 9) * 3], 255);
    EXPECT_EQ(r.pixels[(y * 20 + 11) * 3], 255);
  }
  // Coordinates far outside the canvas, or not numbers, clip instead of overflowing.
  const double huge = 1e300, nan = std::numeric_limits<double>::quiet_NaN();
  PageRaster c = newPageRaster(8, 8, 1);
  rasterFillRect(c, -huge, -huge, 2 * huge, 2 * huge, kInk);
  EXPECT_EQ(std::count(c.pixels.begin(), c.pixels.end(), 0), 8 * 8 * 3);
  c = newPageRaster(8, 8, 1);
  const Polyline far[] = {{{-huge, -huge}, {huge, -huge}, {huge, huge}, {nan, 3}}};
  rasterFillPolygons(c, far, kInk);
  PageImage image = newPageImage(2, 2, std::vector<std::uint8_t>(16, 0));
  rasterDrawImage(c, image, -huge, nan, huge, huge);

  PageDocPtr doc = rasterDoc();
  const std::int64_t p = addPage(*doc, 50, 20);
  // A line of width 0 is 0.05 mm, raised to 1 pixel at 72 dpi.
  drawPageLine(*doc, p, 5, 5.2, 45, 5.2, 0, kInk, 0);
  // An outline of width 0 that is not filled draws nothing.
  drawPageRect(*doc, p, 5, 10, 10, 5, false, kInk, 0);
  ImagePtr im = rasterizePage(*doc, p, 72);
  int dark = 0;
  for (int y = 0; y < im->height; ++y)
    for (int x = 0; x < im->width; ++x) dark += 255 - pixelAt(*im, x, y);
  // 40 mm at 72 dpi is 113 pixels of length, one pixel wide: about 113 x 255 of ink.
  EXPECT_NEAR(dark / 255.0, 40 / 25.4 * 72 + 1, 6);

  // An image with every alpha byte 0 leaves the page as it was; one without alpha covers its
  // box with its colour.
  std::vector<std::uint8_t> clear(4 * 4 * 4, 0), red;
  for (int i = 0; i < 16; ++i) red.insert(red.end(), {200, 10, 20, 255});
  PageRaster img = newPageRaster(10, 10, 1);
  rasterDrawImage(img, newPageImage(4, 4, clear), 0, 0, 10, 10);
  EXPECT_EQ(std::count(img.pixels.begin(), img.pixels.end(), 255), 300);
  rasterDrawImage(img, newPageImage(4, 4, red), 2, 2, 5, 5);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 7 && y >= 2 && y < 7;
      EXPECT_EQ(img.pixels[(y * 10 + x) * 3], inside ? 200 : 255) << x << "," << y;
    }
}

TEST(RasterSteps, DashesAndGapsAreTwoPointsAlongTheLine) {
  // 300 dpi: 2 pt is 8.33 pixels; the line is 1 pixel wide, so each dash gains half a pixel of
  // round cap at either end.
  const double s = 300 / 25.4, dash = 0.70556 * s;
  PageRaster r = newPageRaster(400, 20, s);
  const Vec2 line[] = {{10, 10}, {390, 10}};
  rasterStrokePolyline(r, line, false, 1, kInk, true);
  std::vector<std::pair<double, double>> runs;  // ink-weighted start and length along row 10
  double start = -1, ink = 0;
  for (int x = 0; x < 400; ++x) {
    double a = (255 - r.pixels[(10 * 400 + x) * 3] + 255 - r.pixels[(9 * 400 + x) * 3]) / 255.0;
    if (a > 0.02 && start < 0) start = x, ink = 0;
    if (start >= 0) ink += a;
    if (a <= 0.02 && start >= 0) runs.push_back({start, ink}), start = -1;
  }
  ASSERT_GE(runs.size(), 20u);
  for (std::size_t k = 1; k + 1 < runs.size(); ++k) {
    EXPECT_NEAR(runs[k].first - runs[k - 1].first, 2 * dash, 1.01) << k;
    EXPECT_NEAR(runs[k].second, dash + 1, 1.0) << k;
  }
}

TEST(RasterSteps, TextCurvesAndThePageModelsReadingOfText) {
  EXPECT_EQ(textCurveSteps(11), 2);
  EXPECT_EQ(textCurveSteps(12), 4);
  EXPECT_EQ(textCurveSteps(39.9), 4);
  EXPECT_EQ(textCurveSteps(40), 8);
  // A lead byte without its continuation stands for its own value, as the PDF writer reads it:
  // "\xC3" then "A" is drawn as U+00C3 and A.
  PageDocPtr doc = rasterDoc();
  Font& font = *doc->regular;
  PageRaster broken = newPageRaster(120, 40, 1), read = newPageRaster(120, 40, 1);
  rasterDrawText(broken, font,
                 "\xC3"
                 "A",
                 5, 30, 24, kInk);
  rasterDrawText(read, font,
                 "\xC3\x83"
                 "A",
                 5, 30, 24, kInk);
  EXPECT_EQ(broken.pixels, read.pixels);
  EXPECT_LT(std::count(read.pixels.begin(), read.pixels.end(), 255), 120 * 40 * 3);
}

// 40 pages of 120 x 90 mm: text in the five faces from 6 to 40 pt, solid and dashed lines, filled
// and outlined rectangles, filled and stroked paths, pictures with and without alpha scaled up and
// down.
PageDocPtr rasterFixtureDoc() {
  PageDocPtr doc = rasterDoc();
  doc->compress = true;
  std::vector<std::uint8_t> rgba, rgb;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      std::uint8_t r = std::uint8_t(x * 8), g = std::uint8_t(y * 10), b = std::uint8_t(128 + x * 3);
      rgba.insert(rgba.end(), {r, g, b, std::uint8_t(std::min(255, (x + y) * 6))});
      rgb.insert(rgb.end(), {r, g, b, 255});
    }
  const PageImage translucent = newPageImage(32, 24, rgba), opaque = newPageImage(32, 24, rgb);
  for (int k = 0; k < 40; ++k) {
    const std::int64_t p = addPage(*doc, 120, 90);
    const PageColor ink{(k % 3) * 0.3, (k % 5) * 0.15, (k % 7) * 0.1};
    if (k < 10) {
      const double sizes[] = {6, 9, 14, 24, 40};
      double y = 8;
      for (int i = 0; i < 2; ++i) {
        const double size = sizes[(i + 2 * k) % 5];
        drawPageText(*doc, p, 3, y + ptToMm(size), "Torlen AVAWa gyq 0123", size, (i + 2 * k) % 5,
                     ink);
        y += ptToMm(size) * 1.3;
      }
    } else if (k < 20) {
      for (int i = 0; i < 8; ++i)
        drawPageLine(*doc, p, 5, 5 + i * 7, 85 - i * (k - 9), 8 + i * 6, 0.1 + 0.2 * i, ink,
                     (i + k) % 2);
    } else if (k < 30) {
      drawPageRect(*doc, p, 4.3 + k % 3, 5.1, 30.7, 20.2, true, ink, 0);
      drawPageRect(*doc, p, 40, 4, 40, 25, k % 2 == 0, {0.9, 0.5, 0.1}, 0.5 + 0.1 * (k - 20));
      const std::vector<Vec2> star = {{20, 32}, {26, 55}, {8, 40}, {32, 40}, {14, 55}};
      drawPagePath(*doc, p, star, 0.4, ink, true, k % 2 == 1);
      const std::vector<Vec2> zig = {{45, 35}, {55, 55}, {65, 35}, {75, 55}, {85, 35}};
      drawPagePath(*doc, p, zig, 0.2 + 0.1 * (k - 20), {0.1, 0.3, 0.8}, k % 3 == 0, k % 4 == 0);
    } else {
      const PageImage& pic = k % 2 ? translucent : opaque;
      drawPageRect(*doc, p, 0, 0, 90, 60, true, {0.2, 0.7, 0.4}, 0);
      const double scale = 0.3 + 0.25 * (k - 30);
      drawPageImage(*doc, p, pic, 3, 3, 32 * scale, 24 * scale);
      drawPageImage(*doc, p, pic, 50, 30, 8, 6);
    }
  }
  return doc;
}

TEST(RasterizePage, MatchesPopplerAndMuPdf) {
  PageDocPtr doc = rasterFixtureDoc();
  test::TempDir dir;
  const std::filesystem::path pdf = dir / "pages.pdf";
  test::writeFile(pdf, pageDocToPdf(*doc));
  test::runOrFail("pdftoppm -r 150 " + test::shellQuote(pdf.string()) + " " +
                  test::shellQuote((dir / "poppler").string()));
  test::runOrFail("mutool draw -q -r 150 -o " + test::shellQuote((dir / "mupdf-%d.ppm").string()) +
                  " " + test::shellQuote(pdf.string()) + " 2>/dev/null");
  for (int k = 0; k < 40; ++k) {
    ImagePtr ours = rasterizePage(*doc, k, 150);
    char name[32];
    std::snprintf(name, sizeof name, "poppler-%02d.ppm", k + 1);
    PpmPicture poppler = readPpmPicture(dir / name);
    std::snprintf(name, sizeof name, "mupdf-%d.ppm", k + 1);
    PpmPicture mupdf = readPpmPicture(dir / name);
    EXPECT_NEAR(poppler.width, ours->width, 1);
    EXPECT_NEAR(mupdf.height, ours->height, 1);
    const int w = int(ours->width), h = int(ours->height);
    const double withPoppler =
        pagePsnr(ours->pixels.data(), w, h, poppler.pixels.data(), poppler.width, poppler.height);
    const double withMupdf =
        pagePsnr(ours->pixels.data(), w, h, mupdf.pixels.data(), mupdf.width, mupdf.height);
    // Poppler hints glyphs and adjusts thin strokes to the pixel grid, so on text it differs
    // from MuPDF about as much as from us: where the two oracles agree less than 30 dB, ours
    // must agree with poppler as well as MuPDF does, within half a decibel.
    const double oracles = pagePsnr(mupdf.pixels.data(), mupdf.width, mupdf.height,
                                    poppler.pixels.data(), poppler.width, poppler.height);
    EXPECT_GE(withMupdf, 30) << "page " << k << " against MuPDF";
    EXPECT_GE(withPoppler, std::min(30.0, oracles - 0.5))
        << "page " << k << " against poppler (poppler against MuPDF: " << oracles << ")";
  }
}

TEST(RasterSteps, ExactCoverageMatchesCairo) {
  // Rectangles at fractional pixels, a polygon, and a square with a hole wound the other way.
  const int w = 64, h = 48;
  PageRaster r = newPageRaster(w, h, 1);
  rasterFillRect(r, 3.3, 2.7, 10.45, 7.15, {0, 0, 0});
  rasterFillRect(r, 20.5, 1.25, 0.3, 30.6, {0.2, 0.4, 0.6});
  const Polyline shapes[] = {{{30.2, 3.1}, {60.7, 10.4}, {41.3, 28.9}},
                             {{5.5, 30.25}, {25.75, 30.25}, {25.75, 46.6}, {5.5, 46.6}},
                             {{10.3, 35.1}, {10.3, 42.2}, {20.9, 42.2}, {20.9, 35.1}}};
  rasterFillPolygons(r, std::span(shapes, 1), {0.8, 0.1, 0.1});
  rasterFillPolygons(r, std::span(shapes + 1, 2), {0, 0, 0});
  const std::string script =
      "import cairo, sys\n"
      "s = cairo.ImageSurface(cairo.FORMAT_RGB24, 64, 48); c = cairo.Context(s)\n"
      "c.set_antialias(cairo.ANTIALIAS_GRAY); c.set_source_rgb(1, 1, 1); c.paint()\n"
      "def poly(pts, col):\n"
      "    c.set_source_rgb(*col); c.move_to(*pts[0])\n"
      "    for p in pts[1:]: c.line_to(*p)\n"
      "    c.close_path()\n"
      "c.set_source_rgb(0, 0, 0); c.rectangle(3.3, 2.7, 10.45, 7.15); c.fill()\n"
      "c.set_source_rgb(0.2, 0.4, 0.6); c.rectangle(20.5, 1.25, 0.3, 30.6); c.fill()\n"
      "poly([(30.2, 3.1), (60.7, 10.4), (41.3, 28.9)], (0.8, 0.1, 0.1)); c.fill()\n"
      "c.set_fill_rule(cairo.FILL_RULE_WINDING)\n"
      "poly([(5.5, 30.25), (25.75, 30.25), (25.75, 46.6), (5.5, 46.6)], (0, 0, 0))\n"
      "poly([(10.3, 35.1), (10.3, 42.2), (20.9, 42.2), (20.9, 35.1)], (0, 0, 0)); c.fill()\n"
      "d = bytes(s.get_data()); out = bytearray()\n"
      "for i in range(0, len(d), 4): out += bytes((d[i + 2], d[i + 1], d[i]))\n"
      "sys.stdout.buffer.write(out.hex().encode())\n";
  const std::string hex =
      test::runOrFail(std::string(test::kSystemPython) + " -c " + test::shellQuote(script));
  ASSERT_EQ(hex.size(), std::size_t(w) * h * 6);
  Bytes cairo(hex.size() / 2);
  for (std::size_t i = 0; i < cairo.size(); ++i)
    cairo[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
  EXPECT_GE(pagePsnr(r.pixels.data(), w, h, cairo.data(), w, h), 45);
  // The hole stays white.
  EXPECT_EQ(r.pixels[(38 * w + 15) * 3], 255);
}

}  // namespace
}  // namespace torlen
