// Rasterising glyph outlines into coverage bytes, against FreeType's smooth rasteriser
// (FT_Outline_Render with FT_RASTER_FLAG_AA into a bitmap of the same size, the outline
// already loaded and scaled). Goal: at most 1.5 times FreeType's time at every size:
// every glyph of DejaVu Sans and of face 0 of Noto Sans CJK at 12, 24, 64 and 256 px
// (outline to bytes, no packing), and one A4 page at 300 dpi holding a few thousand
// glyphs.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "fonts/atlas/atlas.h"
#include "fonts/atlas/atlas_steps.h"
#include "freetype_peer.h"
#include "side_by_side.h"

namespace {

using torlen::Bytes;

FT_Library library() { return torlen::bench::freeTypeLibrary(); }

// One glyph ready for both: our outline with its bitmap box, and FreeType's scaled
// outline moved into the same box (26.6 units, y up from the bitmap's bottom).
struct Job {
  torlen::GlyphOutline outline;
  double m = 0, left = 0, top = 0;
  int w = 0, h = 0;
  FT_Outline ft{};
};

struct GlyphSet {
  std::vector<Job> jobs;
  std::size_t pixels = 0;
};

const char* kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
const int kSizes[] = {12, 24, 64, 256};

FT_Face ftFace(int font) {
  static std::map<int, FT_Face> faces;
  FT_Face& face = faces[font];
  if (!face) FT_New_Face(library(), kFonts[font], 0, &face);
  return face;
}

bool boxOf(const torlen::GlyphOutline& o, double unitsPerEm, int px, Job& job) {
  if (o.contours.empty()) return false;
  job.m = px / unitsPerEm;
  const torlen::GlyphBitmapBox box = torlen::glyphBitmapBox(o, job.m);
  if (!(box.width >= 1 && box.height >= 1 && box.width <= 4096 && box.height <= 4096)) return false;
  job.left = box.left;
  job.top = box.top;
  job.w = static_cast<int>(box.width);
  job.h = static_cast<int>(box.height);
  return true;
}

// FreeType's own outline of the glyph at px, unhinted, moved into our box.
bool loadFreeType(FT_Face face, std::int64_t glyph, int px, const torlen::GlyphOutline& ours,
                  Job& job) {
  FT_Set_Pixel_Sizes(face, 0, px);
  if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
    return false;
  FT_Outline& src = face->glyph->outline;
  if (FT_Outline_New(library(), src.n_points, src.n_contours, &job.ft)) return false;
  FT_Outline_Copy(&src, &job.ft);
  // FreeType's x origin follows the side bearing; match the left edges of the boxes.
  FT_BBox box;
  FT_Outline_Get_CBox(&job.ft, &box);
  const double ourLeft = ours.xMin * job.m;
  const FT_Pos dx = std::lround((ourLeft - job.left) * 64) - box.xMin;
  const FT_Pos dy = std::lround((job.h + job.top) * 64);
  FT_Outline_Translate(&job.ft, dx, dy);
  return true;
}

const GlyphSet& glyphSet(int font, int px) {
  static std::map<std::pair<int, int>, GlyphSet> sets;
  GlyphSet& set = sets[{font, px}];
  if (!set.jobs.empty()) return set;
  torlen::FontPtr f = torlen::loadFontFile(kFonts[font]);
  FT_Face face = ftFace(font);
  for (std::int64_t g = 0; g < torlen::glyphCount(*f); ++g) {
    Job job;
    job.outline = torlen::outlineGlyph(*f, g);
    if (!boxOf(job.outline, f->unitsPerEm, px, job)) continue;
    if (!loadFreeType(face, g, px, job.outline, job)) continue;
    set.pixels += static_cast<std::size_t>(job.w) * job.h;
    set.jobs.push_back(std::move(job));
  }
  return set;
}

// Ours into the caller's buffer, reusing one raster as FreeType's arm reuses one bitmap.
void ours(const Job& job, torlen::CoverageRaster& raster, std::uint8_t* buffer) {
  torlen::resetCoverageRaster(raster, job.w, job.h);
  torlen::rasterGlyphOutline(raster, job.outline, job.m, job.left, job.top);
  torlen::coverageBytesInto(raster, 1, buffer);
}

void freeType(FT_Outline& outline, std::uint8_t* buffer, int w, int h) {
  std::memset(buffer, 0, static_cast<std::size_t>(w) * h);
  FT_Bitmap bitmap{};
  bitmap.rows = h;
  bitmap.width = w;
  bitmap.pitch = w;
  bitmap.buffer = buffer;
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Raster_Params params{};
  params.target = &bitmap;
  params.source = &outline;
  params.flags = FT_RASTER_FLAG_AA;
  FT_Outline_Render(library(), &outline, &params);
}

// Both arms' bytes must agree before anything is timed: the mean difference over every
// pixel is bounded, as is each glyph's largest (below).
void checkAgreement(const char* what, double sum, std::size_t pixels) {
  const double mean = pixels ? sum / pixels : 0;
  if (mean > 3) {
    std::fprintf(stderr, "%s: mean difference %.3f against FreeType\n", what, mean);
    std::exit(1);
  }
}

// The largest difference of one pixel between the arms in any glyph: FreeType flattens the
// curves its own way, which moves the edge of a thin stroke by a fraction of a pixel, while a
// glyph misplaced or filled by the wrong rule differs by far more.
constexpr int kGlyphMaxDifference = 128;

void BM_Glyphs(benchmark::State& state) {
  const int font = static_cast<int>(state.range(0)), px = kSizes[state.range(1)];
  GlyphSet& set = const_cast<GlyphSet&>(glyphSet(font, px));
  std::vector<std::uint8_t> buffer(4096 * 4096), ourBuffer(4096 * 4096);
  torlen::CoverageRaster raster;
  double sum = 0;
  int worst = 0;
  std::size_t beyond = 0;
  for (Job& job : set.jobs) {
    ours(job, raster, ourBuffer.data());
    freeType(job.ft, buffer.data(), job.w, job.h);
    int glyphMax = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(job.w) * job.h; ++i) {
      const int d = std::abs(ourBuffer[i] - buffer[i]);
      sum += d;
      glyphMax = std::max(glyphMax, d);
    }
    worst = std::max(worst, glyphMax);
    beyond += glyphMax > kGlyphMaxDifference;
  }
  checkAgreement(kFonts[font], sum, set.pixels);
  if (beyond > 0) {
    std::fprintf(stderr, "%s at %d px: %zu glyphs differ from FreeType by more than %d\n",
                 kFonts[font], px, beyond, kGlyphMaxDifference);
    std::exit(1);
  }
  std::size_t sink = 0;
  torlen::bench::timeInTurns(
      state, "freetype",
      [&] {
        for (const Job& job : set.jobs) {
          ours(job, raster, ourBuffer.data());
          sink += ourBuffer[0];
        }
      },
      [&] {
        for (Job& job : set.jobs) {
          freeType(job.ft, buffer.data(), job.w, job.h);
          sink += buffer[0];
        }
      });
  benchmark::DoNotOptimize(sink);
  state.counters["glyphs"] = static_cast<double>(set.jobs.size());
  state.counters["max_diff"] = worst;
  state.counters["glyphs_beyond"] = static_cast<double>(beyond);
  state.SetLabel(std::string(font == 0 ? "DejaVu Sans " : "Noto Sans CJK ") + std::to_string(px) +
                 " px");
}
BENCHMARK(BM_Glyphs)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// An A4 page at 300 dpi of DejaVu Sans text at 40 px: 60 lines of 70 characters. FreeType
// takes the page line by line (an outline counts its points in 16 bits); the lines do not
// overlap, so their renderings into one bitmap make the page.
struct OutlineStore {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  FT_Outline outline() {
    FT_Outline o{};
    o.points = points.data();
    o.tags = tags.data();
    o.contours = contours.data();
    o.n_points = static_cast<short>(points.size());
    o.n_contours = static_cast<short>(contours.size());
    return o;
  }
};

struct Page {
  int w = 2480, h = 3508;
  std::vector<Job> glyphs;  // left and top place each glyph's pen on the page
  std::vector<OutlineStore> lines;
};

Page& page() {
  static Page p = [] {
    Page page;
    torlen::FontPtr f = torlen::loadFontFile(kFonts[0]);
    FT_Face face = ftFace(0);
    const std::string text =
        "Sphinx of black quartz, judge my vow! 0123456789 The quick fox (jumps).";
    const int px = 40;
    FT_Set_Pixel_Sizes(face, 0, px);
    for (int line = 0; line < 60; ++line) {
      OutlineStore& store = page.lines.emplace_back();
      double x = 60;
      const double baseline = 100 + line * 56;
      for (char c : text) {
        const std::int64_t g = torlen::glyphIndex(*f, static_cast<unsigned char>(c));
        Job job;
        job.outline = torlen::outlineGlyph(*f, g);
        job.m = px / f->unitsPerEm;
        const double advance = job.outline.advance * job.m;
        if (!job.outline.contours.empty() && x + advance < page.w &&
            !FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
          // Raster point = font point x m - left, -y m - top: the pen sits at (x, baseline).
          job.left = -x;
          job.top = -baseline;
          const FT_Outline& o = face->glyph->outline;
          FT_BBox box;
          FT_Outline_Get_CBox(const_cast<FT_Outline*>(&o), &box);
          const FT_Pos dx = std::lround((job.outline.xMin * job.m + x) * 64) - box.xMin;
          const FT_Pos dy = std::lround((page.h - baseline) * 64);
          const auto first = static_cast<short>(store.points.size());
          for (int i = 0; i < o.n_points; ++i) {
            store.points.push_back({o.points[i].x + dx, o.points[i].y + dy});
            store.tags.push_back(o.tags[i]);
          }
          for (int i = 0; i < o.n_contours; ++i)
            store.contours.push_back(static_cast<short>(first + o.contours[i]));
          page.glyphs.push_back(std::move(job));
        }
        x += advance;
      }
    }
    return page;
  }();
  return p;
}

Bytes oursPage(const Page& p) {
  torlen::CoverageRaster raster = torlen::newCoverageRaster(p.w, p.h);
  for (const Job& g : p.glyphs) torlen::rasterGlyphOutline(raster, g.outline, g.m, g.left, g.top);
  return torlen::coverageBytes(raster, 1);
}

void freeTypePage(Page& p, std::uint8_t* buffer) {
  std::memset(buffer, 0, static_cast<std::size_t>(p.w) * p.h);
  FT_Bitmap bitmap{};
  bitmap.rows = p.h;
  bitmap.width = p.w;
  bitmap.pitch = p.w;
  bitmap.buffer = buffer;
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  for (OutlineStore& line : p.lines) {
    FT_Outline outline = line.outline();
    FT_Raster_Params params{};
    params.target = &bitmap;
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA;
    FT_Outline_Render(library(), &outline, &params);
  }
}

void BM_Page(benchmark::State& state) {
  Page& p = page();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(p.w) * p.h);
  const Bytes a = oursPage(p);
  freeTypePage(p, buffer.data());
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - buffer[i]);
  checkAgreement("page", sum, a.size());
  std::size_t sink = 0;
  torlen::bench::timeInTurns(
      state, "freetype", [&] { sink += oursPage(p)[0]; },
      [&] {
        freeTypePage(p, buffer.data());
        sink += buffer[0];
      });
  benchmark::DoNotOptimize(sink);
  state.counters["glyphs"] = static_cast<double>(p.glyphs.size());
  state.counters["mean_diff"] = sum / a.size();
}
BENCHMARK(BM_Page)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
