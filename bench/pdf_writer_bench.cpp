// Writing page documents as PDF, against cairo's PDF surface drawing the same items
// (cairo_pdf_surface_create_for_stream, faces through cairo-ft from the same DejaVu files), and
// TrueType subsetting against HarfBuzz (hb_subset_or_fail with glyph ids retained).
//
// Goals: pageDocToPdf at most 1.5 times cairo's time (time_x) and 1.3 times its file size
// (size_x), for a 100-page text document (DejaVu in three faces, 45 lines a page) and for 20
// pages with 20 distinct 800 x 600 pictures with alpha; subsetTrueType of DejaVu Sans for 300
// glyphs at most 2 times HarfBuzz's time.
//
// Same work on both sides: the faces are loaded and the pictures are in each library's own
// image form before timing; a timed run goes from the texts and pictures to the bytes of the
// file (our side builds the page document and writes it, cairo draws onto its surface and
// finishes it). HarfBuzz is told to drop every table our subsets leave out, so both write the
// same tables. Before timing, each benchmark checks once that both PDFs give the same
// pdftotext output and the same pictures with their soft masks (pdfimages), and that both
// subsets hold the same outline for every glyph of the face (FreeType).

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-subset.h>
#include <hb.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/file_io.h"
#include "fonts/ttf/ttf.h"
#include "pages/pagedoc/pagedoc.h"
#include "pages/pdf/pdf.h"
#include "side_by_side.h"

namespace {

using torlen::Bytes;

const std::string kDir = "/usr/share/fonts/truetype/dejavu/";
const char* kFaceFiles[3] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"};
constexpr double kLineSize = 10;

std::string lineText(int page, int line) {
  return "Page " + std::to_string(page) + ", line " + std::to_string(line) +
         ": The quick brown fox jumps over the lazy dog, AVA Wave.";
}

struct Picture {
  int width = 800, height = 600;
  std::vector<std::uint8_t> rgba;
};

Picture makePicture(int seed) {
  Picture p;
  p.rgba.resize(static_cast<std::size_t>(p.width * p.height * 4));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      std::uint8_t* px = &p.rgba[static_cast<std::size_t>((y * p.width + x) * 4)];
      px[0] = static_cast<std::uint8_t>(x + seed * 13);
      px[1] = static_cast<std::uint8_t>(y * 2 + seed);
      px[2] = static_cast<std::uint8_t>((x ^ y) + seed * 7);
      px[3] = static_cast<std::uint8_t>(x < 400 ? 255 : 128 + (y & 63));
    }
  return p;
}

const std::vector<Picture>& pictures() {
  static const std::vector<Picture> all = [] {
    std::vector<Picture> out;
    for (int i = 0; i < 20; ++i) out.push_back(makePicture(i));
    return out;
  }();
  return all;
}

// Our faces, loaded once as cairo's are.
const torlen::FontPtr& ourFace(int i) {
  static const torlen::FontPtr faces[3] = {torlen::loadFontFile(kDir + kFaceFiles[0]),
                                           torlen::loadFontFile(kDir + kFaceFiles[1]),
                                           torlen::loadFontFile(kDir + kFaceFiles[2])};
  return faces[i];
}

// The pictures as page images.
const std::vector<torlen::PageImage>& pageImages() {
  static const std::vector<torlen::PageImage> all = [] {
    std::vector<torlen::PageImage> out;
    for (const Picture& pic : pictures())
      out.push_back(torlen::newPageImage(pic.width, pic.height, pic.rgba));
    return out;
  }();
  return all;
}

std::string pictureCaption(int page) { return "Picture " + std::to_string(page + 1); }

// Our document and cairo's drawing of the same items.
torlen::PageDocPtr textDoc() {
  auto doc = torlen::newPageDoc(ourFace(0), ourFace(1));
  doc->italic = ourFace(2);
  for (int p = 0; p < 100; ++p) {
    torlen::addPage(*doc, 210, 297);
    for (int l = 0; l < 45; ++l)
      torlen::drawPageText(*doc, p, 15, 20 + 6 * l, lineText(p, l), kLineSize, l % 3, {});
  }
  return doc;
}

torlen::PageDocPtr pictureDoc() {
  auto doc = torlen::newPageDoc(ourFace(0));
  for (int p = 0; p < 20; ++p) {
    torlen::addPage(*doc, 210, 297);
    torlen::drawPageText(*doc, p, 20, 15, pictureCaption(p), kLineSize, 0, {});
    torlen::drawPageImage(*doc, p, pageImages()[static_cast<std::size_t>(p)], 20, 20, 160, 120);
  }
  return doc;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<Bytes*>(closure)->insert(static_cast<Bytes*>(closure)->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

struct CairoFaces {
  FT_Library library = nullptr;
  FT_Face ft[3] = {};
  cairo_font_face_t* faces[3] = {};
  CairoFaces() {
    FT_Init_FreeType(&library);
    for (int i = 0; i < 3; ++i) {
      if (FT_New_Face(library, (kDir + kFaceFiles[i]).c_str(), 0, &ft[i]))
        throw std::runtime_error("FreeType cannot open DejaVu");
      faces[i] = cairo_ft_font_face_create_for_ft_face(ft[i], 0);
    }
  }
};
CairoFaces& cairoFaces() {
  static CairoFaces faces;
  return faces;
}

constexpr double kPt = 72.0 / 25.4;

Bytes cairoText() {
  Bytes out;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(appendBytes, &out, 210 * kPt, 297 * kPt);
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_size(cr, kLineSize);
  for (int p = 0; p < 100; ++p) {
    for (int l = 0; l < 45; ++l) {
      cairo_set_font_face(cr, cairoFaces().faces[l % 3]);
      cairo_move_to(cr, 15 * kPt, (20 + 6 * l) * kPt);
      cairo_show_text(cr, lineText(p, l).c_str());
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

// The pictures as cairo image surfaces: premultiplied native-endian ARGB.
const std::vector<cairo_surface_t*>& cairoImages() {
  static const std::vector<cairo_surface_t*> all = [] {
    std::vector<cairo_surface_t*> out;
    for (const Picture& pic : pictures()) {
      cairo_surface_t* image =
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pic.width, pic.height);
      unsigned char* data = cairo_image_surface_get_data(image);
      const int stride = cairo_image_surface_get_stride(image);
      for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
          const std::uint8_t* s = &pic.rgba[static_cast<std::size_t>((y * pic.width + x) * 4)];
          const std::uint32_t a = s[3];
          const std::uint32_t v =
              a << 24 | (s[0] * a / 255) << 16 | (s[1] * a / 255) << 8 | (s[2] * a / 255);
          reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = v;
        }
      cairo_surface_mark_dirty(image);
      out.push_back(image);
    }
    return out;
  }();
  return all;
}

Bytes cairoPictures() {
  Bytes out;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(appendBytes, &out, 210 * kPt, 297 * kPt);
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, cairoFaces().faces[0]);
  cairo_set_font_size(cr, kLineSize);
  for (int p = 0; p < 20; ++p) {
    const Picture& pic = pictures()[static_cast<std::size_t>(p)];
    cairo_move_to(cr, 20 * kPt, 15 * kPt);
    cairo_show_text(cr, pictureCaption(p).c_str());
    cairo_save(cr);
    cairo_translate(cr, 20 * kPt, 20 * kPt);
    cairo_scale(cr, 160 * kPt / pic.width, 120 * kPt / pic.height);
    cairo_set_source_surface(cr, cairoImages()[static_cast<std::size_t>(p)], 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

// The standard output of a poppler tool run on the file: command, the file's path, then tail.
std::string popplerOutput(const std::string& command, const std::string& tail, const Bytes& pdf) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("torlen-bench-pdf-" + std::to_string(getpid()) + ".pdf");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  FILE* pipe = popen((command + " '" + path.string() + "'" + tail).c_str(), "r");
  std::string text;
  for (int c; pipe && (c = std::fgetc(pipe)) != EOF;) text.push_back(static_cast<char>(c));
  if (pipe) pclose(pipe);
  std::filesystem::remove(path);
  return text;
}
std::string pdftotext(const Bytes& pdf) { return popplerOutput("pdftotext -raw", " -", pdf); }

// The pictures of the file, images and soft masks alike, as "page type widthxheight" lines.
std::string pictureList(const Bytes& pdf) {
  std::istringstream listing(popplerOutput("pdfimages -list", "", pdf));
  std::string out, line;
  for (int lineNo = 1; std::getline(listing, line); ++lineNo) {
    char type[16] = {};
    int page = 0, num = 0, width = 0, height = 0;
    // After the two heading lines: page num type width height ...
    if (lineNo > 2 &&
        std::sscanf(line.c_str(), "%d %d %15s %d %d", &page, &num, type, &width, &height) == 5)
      out += std::to_string(page) + " " + type + " " + std::to_string(width) + "x" +
             std::to_string(height) + "\n";
  }
  return out;
}

void reportSizes(benchmark::State& state, const Bytes& ours, const Bytes& peer) {
  state.counters["torlen_kb"] = static_cast<double>(ours.size()) / 1024;
  state.counters["cairo_kb"] = static_cast<double>(peer.size()) / 1024;
  state.counters["size_x"] = static_cast<double>(ours.size()) / static_cast<double>(peer.size());
}

void BM_TextDocument(benchmark::State& state) {
  const Bytes ours = torlen::pageDocToPdf(*textDoc()), peer = cairoText();
  const std::string text = pdftotext(ours);
  if (text != pdftotext(peer) || text.find(lineText(99, 44)) == std::string::npos) {
    state.SkipWithError("the two PDFs give different text");
    return;
  }
  torlen::bench::timeInTurns(
      state, "cairo", [&] { benchmark::DoNotOptimize(torlen::pageDocToPdf(*textDoc())); },
      [&] { benchmark::DoNotOptimize(cairoText()); });
  reportSizes(state, ours, peer);
}
BENCHMARK(BM_TextDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PictureDocument(benchmark::State& state) {
  const Bytes ours = torlen::pageDocToPdf(*pictureDoc()), peer = cairoPictures();
  const std::string text = pdftotext(ours), list = pictureList(ours);
  if (text != pdftotext(peer) || text.find(pictureCaption(19)) == std::string::npos) {
    state.SkipWithError("the two PDFs give different text");
    return;
  }
  if (list != pictureList(peer) || list.find("20 smask 800x600") == std::string::npos) {
    state.SkipWithError("the two PDFs hold different pictures");
    return;
  }
  torlen::bench::timeInTurns(
      state, "cairo", [&] { benchmark::DoNotOptimize(torlen::pageDocToPdf(*pictureDoc())); },
      [&] { benchmark::DoNotOptimize(cairoPictures()); });
  reportSizes(state, ours, peer);
}
BENCHMARK(BM_PictureDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every point of a glyph outline FreeType gives, as text; a glyph past the face's end is empty.
std::string outlineText(FT_Face face, unsigned glyph) {
  if (glyph >= static_cast<unsigned>(face->num_glyphs)) return "";
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE)) return "none";
  std::string out;
  const FT_Outline& o = face->glyph->outline;
  for (int i = 0; i < o.n_points; ++i)
    out += std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y) + " ";
  return out;
}

void BM_Subset(benchmark::State& state) {
  const std::string path = kDir + kFaceFiles[0];
  const torlen::FontPtr font = torlen::loadFontFile(path);
  std::vector<std::int64_t> glyphs;
  for (std::int64_t g = 1; glyphs.size() < 300; g += 7) glyphs.push_back(g);
  const Bytes fileBytes = torlen::readWholeFile(path);
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(fileBytes.data()),
                                   static_cast<unsigned>(fileBytes.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  // Every table of the face but the ones our subsets keep.
  std::vector<hb_tag_t> dropped;
  {
    const std::unordered_set<hb_tag_t> kept = {
        HB_TAG('h', 'e', 'a', 'd'), HB_TAG('h', 'h', 'e', 'a'), HB_TAG('m', 'a', 'x', 'p'),
        HB_TAG('h', 'm', 't', 'x'), HB_TAG('c', 'v', 't', ' '), HB_TAG('f', 'p', 'g', 'm'),
        HB_TAG('p', 'r', 'e', 'p'), HB_TAG('l', 'o', 'c', 'a'), HB_TAG('g', 'l', 'y', 'f')};
    hb_tag_t tags[64];
    unsigned count = 64;
    hb_face_get_table_tags(face, 0, &count, tags);
    for (unsigned i = 0; i < count; ++i)
      if (!kept.contains(tags[i])) dropped.push_back(tags[i]);
  }
  auto harfbuzz = [&] {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    hb_set_t* set = hb_subset_input_glyph_set(input);
    for (std::int64_t g : glyphs) hb_set_add(set, static_cast<hb_codepoint_t>(g));
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t tag : dropped) hb_set_add(drop, tag);
    // Ids kept, and glyph 0 keeps its box as ours does.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_face_t* result = hb_subset_or_fail(face, input);
    hb_blob_t* out = hb_face_reference_blob(result);
    unsigned length = 0;
    const char* data = hb_blob_get_data(out, &length);
    Bytes bytes(data, data + length);
    hb_blob_destroy(out);
    hb_face_destroy(result);
    hb_subset_input_destroy(input);
    return bytes;
  };
  const Bytes ours = torlen::subsetTrueType(*font, glyphs), peer = harfbuzz();
  FT_Face a = nullptr, b = nullptr;
  FT_New_Memory_Face(cairoFaces().library, ours.data(), static_cast<FT_Long>(ours.size()), 0, &a);
  FT_New_Memory_Face(cairoFaces().library, peer.data(), static_cast<FT_Long>(peer.size()), 0, &b);
  // Every glyph: the kept ones drawn alike, the dropped ones empty in both (HarfBuzz ends its
  // subset at the last kept glyph, ours keeps the face's count).
  bool same = a && b && a->num_glyphs == static_cast<FT_Long>(torlen::glyphCount(*font)) &&
              b->num_glyphs <= a->num_glyphs,
       drawn = false;
  for (unsigned g = 0; same && g < static_cast<unsigned>(a->num_glyphs); ++g) {
    const std::string outline = outlineText(a, g);
    same = outline == outlineText(b, g);
    drawn = drawn || (outline != "" && outline != "none");
  }
  same = same && drawn;
  if (a) FT_Done_Face(a);
  if (b) FT_Done_Face(b);
  if (!same) {
    state.SkipWithError("the two subsets hold different outlines");
    return;
  }
  torlen::bench::timeInTurns(
      state, "harfbuzz", [&] { benchmark::DoNotOptimize(torlen::subsetTrueType(*font, glyphs)); },
      [&] { benchmark::DoNotOptimize(harfbuzz()); });
  state.counters["torlen_kb"] = static_cast<double>(ours.size()) / 1024;
  state.counters["harfbuzz_kb"] = static_cast<double>(peer.size()) / 1024;
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}
BENCHMARK(BM_Subset)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
