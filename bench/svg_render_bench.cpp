// Goals:
// - renderSvgImage of a manual-like picture (shapes with strokes and dashes, 20 text lines) and
//   of a dense drawing (20,000 paths) at 2x takes at most 2 times rsvg-convert (Debian
//   librsvg2-bin) writing a PNG of the same size, and grows linearly with the number of shapes.
//   Our arm encodes the PNG too (encodePng, fast setting); rsvg-convert's time includes its
//   process start, which BM_RsvgStart measures on its own.
// - drawProjectPicture at 256 px of a project of 10,000 closed objects of 50 vertices on a
//   relief of 1,000 x 1,000 cells: under 100 ms, at most rsvg-convert's time for the same
//   stock and outlines as SVG at 256 px.
// - readSheetPreviews of a 200 MB project with 10 sheets: under 5 ms, whatever the JSON size.
// Each benchmark checks its output once before it times anything.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/torlenfile.h"
#include "fonts/ttf/ttf.h"
#include "geometry/path/path_build.h"
#include "imaging/png/png.h"
#include "relief/relief.h"
#include "side_by_side.h"
#include "vectorio/pictures/pictures.h"
#include "vectorio/svgrender/svgrender.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

fs::path benchFile(const std::string& name) {
  return fs::temp_directory_path() / ("torlen-svg-render-bench-" + name);
}

const SvgFonts& dejaVu() {
  static const SvgFonts fonts = [] {
    const std::string dir = "/usr/share/fonts/truetype/dejavu/";
    SvgFonts f;
    f.regular = loadFontFile(dir + "DejaVuSans.ttf");
    f.bold = loadFontFile(dir + "DejaVuSans-Bold.ttf");
    f.italic = loadFontFile(dir + "DejaVuSans-Oblique.ttf");
    f.boldItalic = loadFontFile(dir + "DejaVuSans-BoldOblique.ttf");
    return f;
  }();
  return fonts;
}

std::string num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

std::string colour(std::mt19937& rng) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06x", static_cast<unsigned>(rng() & 0xFFFFFF));
  return buffer;
}

// A page of a manual: 800 x 600 px, shapes of every kind with strokes, some dashed, and 20
// lines of text.
std::string manualPicture(int shapes) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(20, 780), y(20, 580), r(4, 40);
  std::ostringstream s;
  s << "<svg xmlns='http://www.w3.org/2000/svg' width='800' height='600' "
       "font-family='DejaVu Sans'>\n<rect width='800' height='600' fill='white'/>\n";
  for (int i = 0; i < shapes; ++i) {
    const std::string paint = "fill='" + colour(rng) + "' stroke='" + colour(rng) +
                              "' stroke-width='" + num(0.5 + r(rng) / 20) + "'" +
                              (i % 5 == 0 ? " stroke-dasharray='6 3'" : "") +
                              (i % 7 == 0 ? " fill-opacity='0.6'" : "");
    switch (i % 5) {
      case 0:
        s << "<rect x='" << num(x(rng)) << "' y='" << num(y(rng)) << "' width='" << num(r(rng))
          << "' height='" << num(r(rng)) << "' rx='3' " << paint << "/>\n";
        break;
      case 1:
        s << "<circle cx='" << num(x(rng)) << "' cy='" << num(y(rng)) << "' r='" << num(r(rng))
          << "' " << paint << "/>\n";
        break;
      case 2:
        s << "<ellipse cx='" << num(x(rng)) << "' cy='" << num(y(rng)) << "' rx='" << num(r(rng))
          << "' ry='" << num(r(rng) / 2) << "' " << paint << "/>\n";
        break;
      case 3:
        s << "<path d='M" << num(x(rng)) << " " << num(y(rng)) << " C" << num(x(rng)) << " "
          << num(y(rng)) << " " << num(x(rng)) << " " << num(y(rng)) << " " << num(x(rng)) << " "
          << num(y(rng)) << " Q" << num(x(rng)) << " " << num(y(rng)) << " " << num(x(rng)) << " "
          << num(y(rng)) << "' fill='none' stroke='" << colour(rng)
          << "' stroke-width='2' stroke-linecap='round'/>\n";
        break;
      default:
        s << "<polyline points='";
        for (int k = 0; k < 6; ++k) s << num(x(rng)) << "," << num(y(rng)) << " ";
        s << "' fill='none' stroke='" << colour(rng) << "' stroke-linejoin='round'/>\n";
        break;
    }
  }
  for (int line = 0; line < 20; ++line) {
    s << "<text x='30' y='" << 40 + 27 * line << "' font-size='" << 12 + line % 4 * 2 << "'"
      << (line % 3 == 1 ? " font-weight='bold'" : "")
      << (line % 5 == 2 ? " font-style='italic'" : "") << ">Step " << line + 1
      << ": set the tool, zero the axes and AVOID a WAVY cut</text>\n";
  }
  s << "</svg>\n";
  return s.str();
}

// A dense drawing: 1000 x 1000 px of paths of lines and curves, a third of them filled.
std::string denseDrawing(int paths) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(0, 1000), d(-15, 15);
  std::ostringstream s;
  s << "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'>\n";
  for (int i = 0; i < paths; ++i) {
    double px = x(rng), py = x(rng);
    s << "<path d='M" << num(px) << " " << num(py);
    for (int k = 0; k < 4; ++k) {
      px += d(rng);
      py += d(rng);
      if (k % 2 == 0) {
        s << " L" << num(px) << " " << num(py);
      } else {
        s << " Q" << num(px + d(rng)) << " " << num(py + d(rng)) << " " << num(px) << " "
          << num(py);
      }
    }
    if (i % 3 == 0) {
      s << " Z' fill='" << colour(rng) << "' stroke='none'/>\n";
    } else {
      s << "' fill='none' stroke='" << colour(rng) << "' stroke-width='0.8'/>\n";
    }
  }
  s << "</svg>\n";
  return s.str();
}

// rsvg-convert writing a PNG of width x height px, in milliseconds; -1 when it fails.
double rsvgRun(const fs::path& file, int width, int height) {
  static const fs::path png = benchFile("rsvg.png");
  const auto start = Clock::now();
  const int status =
      std::system(("rsvg-convert -w " + std::to_string(width) + " -h " + std::to_string(height) +
                   " -o " + quoted(png.string()) + " " + quoted(file.string()))
                      .c_str());
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return status == 0 ? ms : -1;
}

double sinceMs(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Ours (render and PNG) against rsvg-convert, in turns; our render alone reported too.
void timeAgainstRsvg(benchmark::State& state, const std::string& text, const fs::path& file,
                     double scale, int width, int height) {
  {
    const ImagePtr check = renderSvgImage(text, dejaVu(), scale);
    if (check->width != width || check->height != height || rsvgRun(file, width, height) < 0) {
      state.SkipWithError("picture size differs or rsvg-convert failed");
      return;
    }
  }
  double renderBest = 1e30;
  torlen::bench::timeInTurns(
      state, "rsvg",
      [&] {
        const auto start = Clock::now();
        const ImagePtr image = renderSvgImage(text, dejaVu(), scale);
        renderBest = std::min(renderBest, sinceMs(start));
        benchmark::DoNotOptimize(encodePng(*image, true));
      },
      [&] { benchmark::DoNotOptimize(rsvgRun(file, width, height)); });
  state.counters["render_only_ms"] = renderBest;
}

void BM_SvgManualPicture(benchmark::State& state) {
  const int shapes = static_cast<int>(state.range(0));
  const std::string text = manualPicture(shapes);
  const fs::path file = benchFile("manual-" + std::to_string(shapes) + ".svg");
  std::ofstream(file) << text;
  state.counters["shapes"] = shapes;
  timeAgainstRsvg(state, text, file, 2, 1600, 1200);
}

void BM_SvgDenseDrawing(benchmark::State& state) {
  const int paths = static_cast<int>(state.range(0));
  const std::string text = denseDrawing(paths);
  const fs::path file = benchFile("dense-" + std::to_string(paths) + ".svg");
  std::ofstream(file) << text;
  state.counters["paths"] = paths;
  timeAgainstRsvg(state, text, file, 2, 2000, 2000);
}

// rsvg-convert of a 1 x 1 picture: its process start and library loading.
void BM_RsvgStart(benchmark::State& state) {
  const fs::path file = benchFile("empty.svg");
  std::ofstream(file) << "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>";
  double best = 1e30;
  for (auto _ : state) best = std::min(best, rsvgRun(file, 1, 1));
  state.counters["rsvg_ms"] = best;
}

// A 600 x 400 mm project with 10,000 closed objects of 50 vertices on three layers and a relief
// of 1,000 x 1,000 cells, already composed.
struct ProjectScene {
  DocumentPtr doc;
  ReliefRef relief;
  std::string svg;  // the stock and the outlines as SVG, 256 x 256 px
};

const ProjectScene& projectScene() {
  static const ProjectScene scene = [] {
    ProjectScene p;
    p.doc = newDocument();
    p.doc->job.width = 600;
    p.doc->job.height = 400;
    addLayer(*p.doc, "Layer 2");
    addLayer(*p.doc, "Layer 3");
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> cx(10, 590), cy(10, 390), rad(1, 8), wobble(0.6, 1);
    std::ostringstream svg;
    // The picture's mapping (margin 7.68 px) as a viewBox; SVG's y runs down, so y becomes
    // 400 - y, and the lines are 1.28 px wide.
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='256' height='256' "
           "viewBox='-19.15 -119.15 638.3 638.3'>\n<rect x='0' y='0' width='600' height='400' "
           "fill='#cc9966' stroke='#70543a' stroke-width='1'/>\n";
    for (int i = 0; i < 10'000; ++i) {
      const double x = cx(rng), y = cy(rng), r = rad(rng);
      std::vector<Vec2> points;
      svg << "<polygon fill='none' stroke='#" << (i % 3 == 0 ? "ff0000" : "2040a0")
          << "' stroke-width='3.19' points='";
      for (int k = 0; k < 50; ++k) {
        const double a = 2 * 3.141592653589793 * k / 50, w = r * wobble(rng);
        points.push_back({x + w * std::cos(a), y + w * std::sin(a)});
        svg << num(points.back().x) << "," << num(400 - points.back().y) << " ";
      }
      svg << "'/>\n";
      auto object = std::make_shared<DocObject>();
      object->id = newObjectId(*p.doc);
      object->kind = okPath;
      object->layer = p.doc->layers[static_cast<std::size_t>(i % 3)]->id;
      object->path = pathFromPoints(points, true);
      p.doc->objects.push_back(object);
    }
    svg << "</svg>\n";
    p.svg = svg.str();
    p.relief = std::make_shared<Relief>();
    p.relief->components.push_back(newComponent());
    p.relief->composed = newHeightGrid(1000, 1000, {0, -100}, 0.6);
    for (std::int64_t j = 0; j < 1000; ++j) {
      for (std::int64_t i = 0; i < 1000; ++i) {
        p.relief->composed->data[static_cast<std::size_t>(j * 1000 + i)] = static_cast<float>(
            3 * std::sin(0.02 * static_cast<double>(i)) * std::cos(0.017 * static_cast<double>(j)));
      }
    }
    p.relief->dirty = false;
    return p;
  }();
  return scene;
}

void BM_ProjectPicture(benchmark::State& state) {
  const ProjectScene& scene = projectScene();
  const fs::path file = benchFile("project.svg");
  std::ofstream(file) << scene.svg;
  const Rgb wood{0.8f, 0.6f, 0.4f};
  {
    const ImagePtr check =
        drawProjectPicture(*scene.doc, scene.relief.get(), wood, 256, false, 0, 0);
    if (check->width != 256 || rsvgRun(file, 256, 256) < 0) {
      state.SkipWithError("no picture or rsvg-convert failed");
      return;
    }
  }
  double drawBest = 1e30;
  torlen::bench::timeInTurns(
      state, "rsvg",
      [&] {
        const auto start = Clock::now();
        const ImagePtr image =
            drawProjectPicture(*scene.doc, scene.relief.get(), wood, 256, false, 0, 0);
        drawBest = std::min(drawBest, sinceMs(start));
        benchmark::DoNotOptimize(imageToPng(image));
      },
      [&] { benchmark::DoNotOptimize(rsvgRun(file, 256, 256)); });
  state.counters["draw_only_ms"] = drawBest;
  state.counters["objects"] = static_cast<double>(scene.doc->objects.size());
}

// A project file with a JSON part of that many MB (random bytes: the previews never read it)
// and 10 sheets with pictures and names; the first sheet's picture is the header thumbnail,
// SHEETS holds the others.
fs::path projectFile(std::int64_t megabytes) {
  static std::map<std::int64_t, fs::path> made;
  if (auto it = made.find(megabytes); it != made.end()) return it->second;
  std::vector<Bytes> sheets;
  std::vector<Bytes> names;
  const ProjectScene& scene = projectScene();
  for (int i = 0; i < 10; ++i) {
    sheets.push_back(imageToPng(drawObjectsPicture(
        std::span(scene.doc->objects).subspan(static_cast<std::size_t>(i) * 100, 100), 256)));
    const std::string name = "Sheet " + std::to_string(i + 1);
    names.emplace_back(name.begin(), name.end());
  }
  const std::int64_t jsonLength = megabytes << 20;
  const fs::path path = benchFile(std::to_string(megabytes) + "mb.torlen");
  std::ofstream out(path, std::ios::binary);
  out << "TORLEN1 project " << sheets[0].size() << " " << jsonLength << "\n";
  out.write(reinterpret_cast<const char*>(sheets[0].data()),
            static_cast<std::streamsize>(sheets[0].size()));
  std::vector<char> block(1 << 20);
  std::mt19937 rng(3);
  for (char& c : block) c = static_cast<char>(rng());
  for (std::int64_t i = 0; i < megabytes; ++i) out.write(block.data(), std::ssize(block));
  for (const Bytes& section : {torlenSection("SHEETS", std::span(sheets).subspan(1), 63),
                               torlenSection("NAMES", names, 64)}) {
    out.write(reinterpret_cast<const char*>(section.data()),
              static_cast<std::streamsize>(section.size()));
  }
  out.close();
  made[megabytes] = path;
  return path;
}

void BM_ReadSheetPreviews(benchmark::State& state) {
  const fs::path path = projectFile(state.range(0));
  const std::vector<SheetPreview> check = readSheetPreviews(path);
  if (check.size() != 10 || check[9].name != "Sheet 10" || !isPng(check[9].png)) {
    state.SkipWithError("the sheet pictures did not read back");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(readSheetPreviews(path));
    best = std::min(best, sinceMs(start));
  }
  state.counters["best_ms"] = best;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
}

BENCHMARK(BM_RsvgStart)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgManualPicture)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgDenseDrawing)
    ->Arg(5'000)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectPicture)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSheetPreviews)->Arg(2)->Arg(200)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
