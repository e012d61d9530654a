// Rasterising a page for the printer, against cairo's image surface drawing the same items
// (cairo_image_surface_create, faces through cairo-ft from the same DejaVu files, gray
// anti-aliasing, no hinting).
//
// Goals: rasterizePage at 300 dpi at most 2 times cairo's time (time_x) and at most 250 ms a
// page (torlen_ms), since a page is rasterised inside one frame, for a text-heavy A4 sheet page
// (about 2,000 glyphs in a table with its rules) and for a manual page with two pictures.
//
// Same work on both sides, except that cairo is handed its glyphs already placed (our side lays
// the text out from the page's UTF-8 items inside the timing) and its pictures already in its
// premultiplied form. Before timing, each benchmark checks once that both pictures agree (PSNR
// at least 30 dB), with cairo's text drawn as glyph outlines: its glyph cache, which the timing
// uses, puts glyphs at whole pixels, half a pixel from where the page places them.

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>
#include <vector>

#include "fonts/ttf/ttf.h"
#include "pages/pagedoc/pagedoc.h"
#include "pages/raster/raster.h"
#include "side_by_side.h"

namespace {

using namespace torlen;

const std::string kDir = "/usr/share/fonts/truetype/dejavu/";
const char* kFaceFiles[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
constexpr double kDpi = 300, kScale = kDpi / 25.4;

PageDocPtr newDoc() {
  return newPageDoc(loadFontFile(kDir + kFaceFiles[0]), loadFontFile(kDir + kFaceFiles[1]));
}

// 60 rows of 4 cells, about 2,000 glyphs, with a rule under each row and between the columns.
PageDocPtr sheetPage() {
  PageDocPtr doc = newDoc();
  addPage(*doc, 210, 297);
  drawPageText(*doc, 0, 14, 20, "Tool sheet: Bracket", 16, 1, {0.1, 0.2, 0.4});
  const double columns[5] = {14, 30, 100, 150, 196};
  for (int r = 0; r < 60; ++r) {
    const double y = 30 + r * 4.2;
    drawPageText(*doc, 0, 15, y + 3, std::to_string(r + 1), 7, r == 0, {0, 0, 0});
    drawPageText(*doc, 0, 31, y + 3, "End mill 6 mm, 2 flute, carbide", 7, 0, {0, 0, 0});
    drawPageText(*doc, 0, 101, y + 3, "Pocket inside", 7, 0, {0, 0, 0});
    drawPageText(*doc, 0, 151, y + 3, "18000 rpm 1200", 7, 0, {0, 0, 0});
    drawPageLine(*doc, 0, 14, y + 4.2, 196, y + 4.2, 0.2, {0.6, 0.6, 0.6}, 0);
  }
  for (double x : columns) drawPageLine(*doc, 0, x, 30, x, 30 + 60 * 4.2, 0.2, {0.6, 0.6, 0.6}, 0);
  return doc;
}

PageImage picture(int w, int h) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rgba.insert(rgba.end(), {std::uint8_t(x), std::uint8_t(y * 2), std::uint8_t(x ^ y),
                               std::uint8_t(x < w / 2 ? 255 : 160)});
  return newPageImage(w, h, rgba);
}

PageDocPtr manualPage() {
  PageDocPtr doc = newDoc();
  addPage(*doc, 210, 297);
  drawPageText(*doc, 0, 20, 25, "Setting the origin", 18, 1, {0.1, 0.2, 0.4});
  for (int i = 0; i < 24; ++i)
    drawPageText(*doc, 0, 20, 36 + i * 5.2 + (i >= 8 ? 70 : 0),
                 "The machine moves to the origin you set, then the job starts from there.", 10, 0,
                 {0, 0, 0});
  drawPageImage(*doc, 0, picture(640, 400), 20, 80, 110, 68);
  drawPageImage(*doc, 0, picture(300, 300), 140, 80, 50, 50);
  return doc;
}

struct CairoFaces {
  FT_Library library = nullptr;
  FT_Face faces[2] = {};
  cairo_font_face_t* cairo[2] = {};
  CairoFaces() {
    FT_Init_FreeType(&library);
    for (int i = 0; i < 2; ++i) {
      FT_New_Face(library, (kDir + kFaceFiles[i]).c_str(), 0, &faces[i]);
      cairo[i] = cairo_ft_font_face_create_for_ft_face(faces[i], FT_LOAD_NO_HINTING);
    }
  }
};
CairoFaces& cairoFaces() {
  static CairoFaces faces;
  return faces;
}

// The page's items for cairo: glyphs placed (as our layout places them), lines, pictures.
struct CairoText {
  int face;
  double sizePx;
  PageColor color;
  std::vector<cairo_glyph_t> glyphs;
};
struct CairoPage {
  std::vector<CairoText> texts;
  std::vector<const PageItem*> lines, images;
  std::vector<cairo_surface_t*> pictures;
};

CairoPage cairoPage(const PageDoc& doc) {
  CairoPage page;
  for (const PageItem& item : doc.pages[0].items) {
    if (item.kind == pikText) {
      Font& font = *pageFont(doc, item.font);
      CairoText text{item.font == 1 ? 1 : 0, ptToMm(item.size) * kScale, item.color, {}};
      const double l = text.sizePx / font.unitsPerEm;
      double x = item.x * kScale;
      std::int64_t previous = -1;
      for (std::size_t pos = 0; pos < item.text.size();) {
        const std::int64_t glyph = glyphIndex(font, nextPageCodePoint(item.text, pos));
        if (previous > 0) x += lookupKerning(font, previous, glyph) * l;
        text.glyphs.push_back({static_cast<unsigned long>(glyph), x, item.y * kScale});
        x += glyphAdvance(font, glyph) * l;
        previous = glyph;
      }
      page.texts.push_back(std::move(text));
    } else if (item.kind == pikLine) {
      page.lines.push_back(&item);
    } else if (item.kind == pikImage) {
      page.images.push_back(&item);
      const PageImageObject& im = *item.image;
      cairo_surface_t* s =
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(im.width), int(im.height));
      unsigned char* data = cairo_image_surface_get_data(s);
      const int stride = cairo_image_surface_get_stride(s);
      for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
          const std::size_t i = std::size_t(y) * im.width + x;
          const unsigned a = im.alpha.empty() ? 255 : im.alpha[i];
          auto* px = reinterpret_cast<std::uint32_t*>(data + y * stride) + x;
          *px = a << 24 | (im.rgb[i * 3] * a / 255) << 16 | (im.rgb[i * 3 + 1] * a / 255) << 8 |
                (im.rgb[i * 3 + 2] * a / 255);
        }
      cairo_surface_mark_dirty(s);
      page.pictures.push_back(s);
    }
  }
  return page;
}

// Text through cairo's glyph cache (its own way of drawing text), or, with textAsPaths, as filled
// glyph outlines at their exact positions: the glyph cache places glyphs at whole pixels.
cairo_surface_t* drawCairo(const PageDoc& doc, const CairoPage& page, bool textAsPaths = false) {
  const int w = int(std::lround(doc.pages[0].width / 25.4 * kDpi));
  const int h = int(std::lround(doc.pages[0].height / 25.4 * kDpi));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  for (const CairoText& text : page.texts) {
    cairo_set_font_face(cr, cairoFaces().cairo[text.face]);
    cairo_set_font_size(cr, text.sizePx);
    cairo_set_source_rgb(cr, text.color.r, text.color.g, text.color.b);
    if (textAsPaths) {
      cairo_glyph_path(cr, text.glyphs.data(), int(text.glyphs.size()));
      cairo_fill(cr);
    } else {
      cairo_show_glyphs(cr, text.glyphs.data(), int(text.glyphs.size()));
    }
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (const PageItem* line : page.lines) {
    cairo_set_source_rgb(cr, line->color.r, line->color.g, line->color.b);
    cairo_set_line_width(cr, std::max(1.0, line->lineWidth * kScale));
    cairo_move_to(cr, line->x * kScale, line->y * kScale);
    cairo_line_to(cr, (line->x + line->w) * kScale, (line->y + line->h) * kScale);
    cairo_stroke(cr);
  }
  for (std::size_t i = 0; i < page.images.size(); ++i) {
    const PageItem& item = *page.images[i];
    cairo_save(cr);
    cairo_translate(cr, item.x * kScale, item.y * kScale);
    cairo_scale(cr, item.w * kScale / double(item.image->width),
                item.h * kScale / double(item.image->height));
    cairo_set_source_surface(cr, page.pictures[i], 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, double(item.image->width), double(item.image->height));
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

double psnr(const Image& ours, cairo_surface_t* peer) {
  const unsigned char* data = cairo_image_surface_get_data(peer);
  const int stride = cairo_image_surface_get_stride(peer);
  double sum = 0;
  for (int y = 0; y < ours.height; ++y)
    for (int x = 0; x < ours.width; ++x) {
      const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
      const std::uint8_t* o = &ours.pixels[(std::size_t(y) * ours.width + x) * 3];
      const int c[3] = {int(px >> 16 & 255), int(px >> 8 & 255), int(px & 255)};
      for (int k = 0; k < 3; ++k) sum += double(o[k] - c[k]) * (o[k] - c[k]);
    }
  const double mse = sum / (double(ours.width) * ours.height * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255 / mse);
}

void comparePage(benchmark::State& state, const PageDocPtr& doc) {
  const CairoPage page = cairoPage(*doc);
  cairo_surface_t* peer = drawCairo(*doc, page, true);
  const double agreement = psnr(*rasterizePage(*doc, 0, kDpi), peer);
  cairo_surface_destroy(peer);
  if (agreement < 30) {
    state.SkipWithError(("the pictures differ: PSNR " + std::to_string(agreement)).c_str());
    return;
  }
  state.counters["psnr_db"] = agreement;
  torlen::bench::timeInTurns(
      state, "cairo", [&] { benchmark::DoNotOptimize(rasterizePage(*doc, 0, kDpi)); },
      [&] { cairo_surface_destroy(drawCairo(*doc, page)); });
  for (cairo_surface_t* s : page.pictures) cairo_surface_destroy(s);
}

void BM_SheetPage(benchmark::State& state) { comparePage(state, sheetPage()); }
BENCHMARK(BM_SheetPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ManualPage(benchmark::State& state) { comparePage(state, manualPage()); }
BENCHMARK(BM_ManualPage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
