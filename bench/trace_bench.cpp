// Trace Image: traceBitmap from RGBA pixels to closed paths against
// libpotrace's potrace_trace on the same thresholded bitmap (file I/O left
// out), on a logo-like image of text and shapes and a noisy one (a blurred
// random field), at 1000, 4000 and 8000 pixels square.
// Goal: at most 2x potrace's time at every size, the ratio not growing with
// the size. Reported too: each one's peak memory beyond its input.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <malloc.h>
#include <potracelib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/path/flatten.h"
#include "geometry/polygon/polyline.h"
#include "imaging/trace/trace.h"
#include "side_by_side.h"

namespace {

using namespace torlen;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Rgba {
  std::int64_t n = 0;
  std::vector<std::uint8_t> px;  // n x n, rows from the top
  void darken(std::int64_t x, std::int64_t y, std::uint8_t v) {
    if (x < 0 || y < 0 || x >= n || y >= n) return;
    std::uint8_t* p = &px[static_cast<std::size_t>((y * n + x) * 4)];
    if (v < p[0]) p[0] = p[1] = p[2] = v;
  }
};

Rgba whiteImage(std::int64_t n) {
  return {n, std::vector<std::uint8_t>(static_cast<std::size_t>(n * n * 4), 255)};
}

// Lines of bold text, discs, rings and turned polygons.
Rgba logoImage(std::int64_t n) {
  Rgba img = whiteImage(n);
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, kFont, 0, &face))
    throw std::runtime_error("cannot load the font");
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(n / 14));
  const char* lines[] = {"Torlen CNC", "Routers & Lasers", "V-Carve 3D", "Pocket, Profile"};
  std::int64_t baseline = n / 10;
  for (const char* line : lines) {
    std::int64_t pen = n / 20;
    for (const char* c = line; *c; ++c) {
      if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER)) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned col = 0; col < bm.width; ++col)
          img.darken(pen + face->glyph->bitmap_left + col, baseline - face->glyph->bitmap_top + r,
                     static_cast<std::uint8_t>(255 - bm.buffer[r * bm.pitch + col]));
      pen += face->glyph->advance.x >> 6;
    }
    baseline += n / 10;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int k = 0; k < 40; ++k) {
    double cx = n * unit(rng), cy = n * (0.45 + 0.55 * unit(rng)),
           r = n * (0.02 + 0.05 * unit(rng));
    int kind = k % 3, sides = 3 + k % 5;
    double turn = unit(rng) * 6.28;
    auto x0 = static_cast<std::int64_t>(cx - r - 1), x1 = static_cast<std::int64_t>(cx + r + 1);
    auto y0 = static_cast<std::int64_t>(cy - r - 1), y1 = static_cast<std::int64_t>(cy + r + 1);
    for (std::int64_t y = std::max<std::int64_t>(0, y0); y <= std::min(n - 1, y1); ++y)
      for (std::int64_t x = std::max<std::int64_t>(0, x0); x <= std::min(n - 1, x1); ++x) {
        double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::hypot(dx, dy);
        bool in = false;
        if (kind == 0) in = d < r;
        if (kind == 1) in = d < r && d > 0.6 * r;
        if (kind == 2) {
          // A regular polygon: inside every side's half plane.
          double a = std::atan2(dy, dx) - turn, step = 2 * std::numbers::pi / sides;
          double sector = a - step * std::floor(a / step) - step / 2;
          in = d * std::cos(sector) < r * std::cos(step / 2);
        }
        if (in) img.darken(x, y, 0);
      }
  }
  return img;
}

// Random values on a grid of 12-pixel cells, interpolated bilinearly.
Rgba noisyImage(std::int64_t n) {
  Rgba img = whiteImage(n);
  const std::int64_t cell = 12, g = n / cell + 2;
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> grid(static_cast<std::size_t>(g * g));
  for (double& v : grid) v = unit(rng);
  for (std::int64_t y = 0; y < n; ++y) {
    double fy = static_cast<double>(y) / cell;
    auto iy = static_cast<std::int64_t>(fy);
    double ty = fy - iy;
    for (std::int64_t x = 0; x < n; ++x) {
      double fx = static_cast<double>(x) / cell;
      auto ix = static_cast<std::int64_t>(fx);
      double tx = fx - ix;
      auto at = [&](std::int64_t i, std::int64_t j) {
        return grid[static_cast<std::size_t>(j * g + i)];
      };
      double v = (at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty) +
                 (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty;
      img.darken(x, y, static_cast<std::uint8_t>(v * 255));
    }
  }
  return img;
}

TraceOptions benchOptions() {
  TraceOptions o = defaultTraceOptions();
  o.smoothEdges = false;  // potrace gets the same bitmap, unsmoothed
  o.minSpeckArea = 0;     // as potrace's turdsize 0
  return o;
}

// potrace's bitmap of the pixels our field puts at or above the threshold;
// its row y is our field row y (bottom up).
struct PotraceBitmap {
  std::vector<potrace_word> words;
  potrace_bitmap_t bm{};
};

PotraceBitmap potraceBitmapOf(const Rgba& img) {
  std::vector<float> field = darknessField(img.n, img.n, img.px, benchOptions());
  constexpr int kBits = 8 * sizeof(potrace_word);
  PotraceBitmap out;
  const int n = static_cast<int>(img.n);
  out.bm.w = out.bm.h = n;
  out.bm.dy = (n + kBits - 1) / kBits;
  out.words.assign(static_cast<std::size_t>(out.bm.dy) * n, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (field[static_cast<std::size_t>(y) * n + x] >= 0.5f)
        out.words[static_cast<std::size_t>(y) * out.bm.dy + x / kBits] |=
            potrace_word{1} << (kBits - 1 - x % kBits);
  out.bm.map = out.words.data();
  return out;
}

struct Counts {
  int outer = 0, holes = 0;
};

Counts potraceRun(const PotraceBitmap& b) {
  potrace_param_t* param = potrace_param_default();
  param->turdsize = 0;
  param->turnpolicy = POTRACE_TURNPOLICY_BLACK;
  potrace_state_t* state = potrace_trace(param, &b.bm);
  Counts c;
  if (!state || state->status != POTRACE_STATUS_OK) throw std::runtime_error("potrace failed");
  for (potrace_path_t* p = state->plist; p; p = p->next) (p->sign == '+' ? c.outer : c.holes)++;
  potrace_state_free(state);
  potrace_param_free(param);
  return c;
}

Counts torlenRun(const Rgba& img) {
  std::vector<Path> paths =
      traceBitmap(img.n, img.n, img.px, benchOptions(), {0, 0}, {double(img.n), double(img.n)});
  Counts c;
  for (const Path& p : paths) (polygonArea(flattenPath(p, 0.1)) > 0 ? c.outer : c.holes)++;
  return c;
}

long statusKb(const char* name) {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name)));
  return -1;
}

// The peak resident memory that one run adds, in MB, measured in a child
// process with freed heap memory handed back first.
double peakMegabytes(const std::function<void()>& run) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    long before = statusKb("VmRSS:");
    run();
    double mb = static_cast<double>(statusKb("VmHWM:") - before) / 1024;
    (void)!write(fds[1], &mb, sizeof mb);
    _exit(0);
  }
  close(fds[1]);
  double mb = -1;
  (void)!read(fds[0], &mb, sizeof mb);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return mb;
}

// The image thresholded to black and white, the bitmap both sides trace.
const Rgba& image(bool noisy, std::int64_t n) {
  static std::map<std::pair<bool, std::int64_t>, Rgba> cache;
  auto it = cache.find({noisy, n});
  if (it == cache.end()) {
    Rgba img = noisy ? noisyImage(n) : logoImage(n);
    for (std::uint8_t& v : img.px) v = v < 128 ? 0 : 255;
    it = cache.emplace(std::pair{noisy, n}, std::move(img)).first;
  }
  return it->second;
}

void BM_TraceBitmap(benchmark::State& state) {
  const bool noisy = state.range(0) != 0;
  const std::int64_t n = state.range(1);
  const Rgba& img = image(noisy, n);
  const PotraceBitmap bitmap = potraceBitmapOf(img);
  // The same rings, outer and holes, as potrace's paths.
  Counts ours = torlenRun(img), theirs = potraceRun(bitmap);
  if (ours.outer != theirs.outer || ours.holes != theirs.holes) {
    state.SkipWithError("paths differ from potrace's");
    return;
  }
  state.counters["paths"] = ours.outer + ours.holes;
  torlen::bench::timeInTurns(
      state, "potrace", [&] { benchmark::DoNotOptimize(torlenRun(img)); },
      [&] { benchmark::DoNotOptimize(potraceRun(bitmap)); });
  state.counters["torlen_peak_MB"] = peakMegabytes([&] { torlenRun(img); });
  state.counters["potrace_peak_MB"] = peakMegabytes([&] { potraceRun(bitmap); });
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int noisy : {0, 1})
    for (int side : {1000, 4000, 8000}) b->Args({noisy, side});
  b->ArgNames({"noisy", "side"})->Iterations(3)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TraceBitmap)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
