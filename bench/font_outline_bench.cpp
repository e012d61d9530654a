// Loading a font and outlining every glyph, against FreeType doing the same
// (FT_New_Memory_Face, then FT_Load_Glyph with FT_LOAD_NO_SCALE and
// FT_Outline_Decompose for every glyph). Goal: at most 1.5 times FreeType's
// time on each font: DejaVu Sans (glyf), Nimbus Sans (CFF), face 0 of Noto
// Sans CJK (CID-keyed CFF, 65,535 glyphs) and a CFF2 font that fontTools
// builds. Loading alone is measured too: our character map is built at load,
// FreeType's is read lazily. The two are timed in turns within each iteration,
// and do the same work: ours keeps every outline in the font's cache, so
// FreeType's arm keeps a copy of every glyph too (FT_Get_Glyph), freed with
// the face.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_GLYPH_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "fonts/ttf/ttf.h"
#include "freetype_peer.h"
#include "side_by_side.h"

namespace {

using torlen::Bytes;

// The CFF2 font of the font tests, built by their fontTools script.
std::string cff2Font() {
  static const std::string path = [] {
    const std::string out =
        (std::filesystem::temp_directory_path() / "torlen-bench-cff2.otf").string();
    const std::string command = std::string("/usr/bin/python3 ") + TORLEN_SOURCE_DIR +
                                "/tests/fonts/font_oracle.py cff2 '" + out + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot build the CFF2 font");
    return out;
  }();
  return path;
}

struct BenchFont {
  const char* name;
  std::string path;
};

std::shared_ptr<const Bytes> fontBytes(const std::string& path) {
  static std::map<std::string, std::shared_ptr<const Bytes>> loaded;
  auto& bytes = loaded[path];
  if (!bytes) bytes = std::make_shared<const Bytes>(torlen::readWholeFile(path));
  return bytes;
}

FT_Library library() { return torlen::bench::freeTypeLibrary(); }

// Every point FreeType hands out, summed so that nothing is optimised away.
struct Sink {
  long sum = 0;
  long contours = 0;
};
const FT_Outline_Funcs kSinkFuncs = {
    [](const FT_Vector* to, void* user) {
      static_cast<Sink*>(user)->sum += to->x + to->y;
      ++static_cast<Sink*>(user)->contours;
      return 0;
    },
    [](const FT_Vector* to, void* user) {
      static_cast<Sink*>(user)->sum += to->x + to->y;
      return 0;
    },
    [](const FT_Vector* c, const FT_Vector* to, void* user) {
      static_cast<Sink*>(user)->sum += c->x + to->y;
      return 0;
    },
    [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
      static_cast<Sink*>(user)->sum += c1->x + c2->y + to->x;
      return 0;
    },
    0,
    0};

FT_Face freeTypeFace(const Bytes& bytes) {
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library(), bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face)) {
    throw std::runtime_error("FreeType cannot load the font");
  }
  return face;
}

// Contours of every glyph, FreeType's count of each.
std::vector<long> freeTypeContours(const Bytes& bytes) {
  FT_Face face = freeTypeFace(bytes);
  std::vector<long> counts;
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    Sink sink;
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE) == 0) {
      FT_Outline_Decompose(&face->glyph->outline, &kSinkFuncs, &sink);
    }
    counts.push_back(sink.contours);
  }
  FT_Done_Face(face);
  return counts;
}

// Before timing: every glyph of ours has as many contours as FreeType's.
void checkAgainstFreeType(const std::string& path) {
  static std::map<std::string, bool> checked;
  if (checked[path]) return;
  checked[path] = true;
  const auto bytes = fontBytes(path);
  const std::vector<long> theirs = freeTypeContours(*bytes);
  torlen::FontPtr font = torlen::parseTrueType(bytes, 0);
  if (static_cast<std::int64_t>(theirs.size()) != torlen::glyphCount(*font)) {
    throw std::runtime_error(path + ": glyph counts differ");
  }
  int differ = 0;
  for (std::int64_t g = 0; g < torlen::glyphCount(*font); ++g) {
    differ += static_cast<long>(torlen::outlineGlyph(*font, g).contours.size()) != theirs[g];
  }
  // A one-point contour is dropped by our CFF reading and kept by FreeType.
  if (differ > torlen::glyphCount(*font) / 1000) {
    throw std::runtime_error(path + ": " + std::to_string(differ) + " glyphs differ from FreeType");
  }
}

std::string fontPath(int index) {
  switch (index) {
    case 0:
      return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    case 1:
      return "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    case 2:
      return "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    default:
      return cff2Font();
  }
}
const char* kFontNames[] = {"DejaVuSans", "NimbusSans", "NotoSansCJK", "Cff2"};

// Loads the font and outlines every glyph, keeping each outline.
double oursOutlineAll(const std::shared_ptr<const Bytes>& bytes) {
  torlen::FontPtr font = torlen::parseTrueType(bytes, 0);
  double sum = 0;
  for (std::int64_t g = 0; g < torlen::glyphCount(*font); ++g) {
    const torlen::GlyphOutline outline = torlen::outlineGlyph(*font, g);
    sum += outline.xMax;
  }
  return sum;
}

// The same with FreeType: every glyph loaded, decomposed and a copy kept.
long freeTypeOutlineAll(const Bytes& bytes, std::vector<FT_Glyph>& kept) {
  FT_Face face = freeTypeFace(bytes);
  Sink sink;
  kept.clear();
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE) == 0) {
      FT_Outline_Decompose(&face->glyph->outline, &kSinkFuncs, &sink);
      FT_Glyph copy = nullptr;
      if (FT_Get_Glyph(face->glyph, &copy) == 0) kept.push_back(copy);
    }
  }
  for (FT_Glyph glyph : kept) FT_Done_Glyph(glyph);
  FT_Done_Face(face);
  return sink.sum;
}

void BM_OutlineAll(benchmark::State& state) {
  const std::string path = fontPath(static_cast<int>(state.range(0)));
  checkAgainstFreeType(path);
  const auto bytes = fontBytes(path);
  std::vector<FT_Glyph> kept;
  double sum = 0;
  long theirSum = 0;
  torlen::bench::timeInTurns(
      state, "freetype", [&] { sum += oursOutlineAll(bytes); },
      [&] { theirSum += freeTypeOutlineAll(*bytes, kept); });
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(theirSum);
  state.SetLabel(kFontNames[state.range(0)]);
}

void BM_Load(benchmark::State& state) {
  const auto bytes = fontBytes(fontPath(static_cast<int>(state.range(0))));
  torlen::bench::timeInTurns(
      state, "freetype", [&] { benchmark::DoNotOptimize(torlen::parseTrueType(bytes, 0)); },
      [&] { FT_Done_Face(freeTypeFace(*bytes)); });
  state.SetLabel(kFontNames[state.range(0)]);
}

BENCHMARK(BM_OutlineAll)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Load)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
