// DXF and LightBurn import timed against their peers in the same run.
// - DXF: ezdxf-written R2018 drawings of 2 MB and 20 MB (lines, arcs, bulged LWPOLYLINEs,
//   ellipses, plain and rational splines); importDxf against ezdxf's readfile plus
//   make_path(e).flattening(0.01) of the same entities, timed inside Python. Goal: at least 20
//   times faster, and the 20 MB drawing within 11 times the 2 MB one (torlen_ms_per_mb).
//   Before anything is timed, ezdxf must find as many shapes as the import.
// - NURBS: evalNurbs on 10^6 parameters against scipy's BSpline called once on the same
//   parameters (homogeneous coordinates for rational curves), degree 3 and 5. Goal: at most 2
//   times scipy's time per point. The sums of the points must agree first.
// - LightBurn: importLbrn2 of generated projects of 2 MB and 20 MB (Path shapes, groups, shared
//   lists) against pugixml parsing the same text. Goal: at most 3 times pugixml, and linear
//   growth (torlen_ms_per_mb). Both must find the same Path shapes first. What bounds it: the
//   import parses the text with pugixml itself, and then the vertex lists, which are most of
//   the text, are some 140,000 decimal numbers per 2 MB, each read correctly rounded; reading
//   the numbers alone takes about twice pugixml's whole parse.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/file_io.h"
#include "side_by_side.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/dxf/dxf_steps.h"
#include "vectorio/lightburn/lightburn.h"

namespace {

namespace fs = std::filesystem;

const char* kPeerScript = R"(import math, random, sys, time
import numpy as np

def generate(path, megabytes, seed):
    import ezdxf
    rng = random.Random(seed)
    doc = ezdxf.new("R2018")
    doc.header["$INSUNITS"] = 4  # millimetres (ezdxf's default is metres)
    msp = doc.modelspace()
    def pt():
        return (rng.uniform(0, 300), rng.uniform(0, 300))
    # About 330 bytes per entity on average.
    for i in range(int(megabytes * 1048576 / 330)):
        k = i % 6
        if k == 0:
            msp.add_line(pt(), pt())
        elif k == 1:
            msp.add_arc(pt(), rng.uniform(1, 30), rng.uniform(0, 360), rng.uniform(0, 360))
        elif k == 2:
            msp.add_lwpolyline([pt() + (rng.choice([0, 0.4, -1]),) for _ in range(6)],
                               format="xyb", close=rng.random() < 0.5)
        elif k == 3:
            msp.add_ellipse(pt(), (rng.uniform(2, 20), rng.uniform(-5, 5)), rng.uniform(0.2, 1),
                            0, rng.uniform(1, 6.28))
        elif k == 4:
            msp.add_open_spline([pt() for _ in range(8)], degree=3)
        else:
            msp.add_rational_spline([pt() for _ in range(6)],
                                    [rng.uniform(0.5, 2) for _ in range(6)], degree=3)
    doc.saveas(path)

def dxf(path):
    import ezdxf
    from ezdxf import path as ezpath
    start = time.perf_counter()
    doc = ezdxf.readfile(path)
    shapes = 0
    for e in doc.modelspace():
        p = ezpath.make_path(e)
        shapes += sum(1 for _ in p.flattening(0.01)) > 1
    print((time.perf_counter() - start) * 1000, shapes)

def nurbs(path):
    from scipy.interpolate import BSpline
    rows = open(path).read().split("\n")
    p, n = (int(v) for v in rows[0].split())
    knots = np.array([float(v) for v in rows[1].split()])
    cw = np.array([[float(v) for v in rows[2 + i].split()] for i in range(n)])
    hom = np.column_stack([cw[:, 0] * cw[:, 2], cw[:, 1] * cw[:, 2], cw[:, 2]])
    t = np.linspace(knots[p], np.nextafter(knots[n], -math.inf), 1000000)
    curve = BSpline(knots, hom, p)
    best = 1e30
    for _ in range(3):
        start = time.perf_counter()
        h = curve(t)
        xy = h[:, :2] / h[:, 2:3]
        best = min(best, (time.perf_counter() - start) * 1000)
    print(best, float(np.sum(xy)))

{"generate": lambda: generate(sys.argv[2], float(sys.argv[3]), int(sys.argv[4])),
 "dxf": lambda: dxf(sys.argv[2]), "nurbs": lambda: nurbs(sys.argv[2])}[sys.argv[1]]()
)";

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

const fs::path& peerScript() {
  static const fs::path script = [] {
    fs::path p = fs::temp_directory_path() / "torlen-dxf-bench.py";
    std::ofstream(p) << kPeerScript;
    return p;
  }();
  return script;
}

// Runs the peer script (Debian's python3-ezdxf and python3-scipy belong to the system
// interpreter) and reads the two numbers it prints.
bool peer(const std::string& args, double& a, double& b) {
  FILE* pipe =
      ::popen(("/usr/bin/python3 " + quoted(peerScript().string()) + " " + args).c_str(), "r");
  if (!pipe) return false;
  bool ok = std::fscanf(pipe, "%lf %lf", &a, &b) == 2;
  return ::pclose(pipe) == 0 && ok;
}

// The ezdxf-written drawing of about that size, made once.
const std::string& drawingOf(int megabytes, fs::path& file) {
  static std::string texts[2];
  std::string& text = texts[megabytes == 2 ? 0 : 1];
  file = fs::temp_directory_path() / ("torlen-dxf-bench-" + std::to_string(megabytes) + ".dxf");
  if (text.empty()) {
    const std::string command = "/usr/bin/python3 " + quoted(peerScript().string()) + " generate " +
                                quoted(file.string()) + " " + std::to_string(megabytes) + " " +
                                std::to_string(megabytes);
    if (std::system(command.c_str()) == 0) text = torlen::readWholeTextFile(file);
  }
  return text;
}

void BM_DxfImport(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  fs::path file;
  const std::string& text = drawingOf(megabytes, file);
  if (text.empty()) {
    state.SkipWithError("ezdxf could not write the drawing");
    return;
  }
  std::size_t shapes = torlen::importDxf(text).shapes.size();
  double peerMs = 0, peerShapes = 0;
  if (!peer("dxf " + quoted(file.string()), peerMs, peerShapes) ||
      peerShapes != static_cast<double>(shapes)) {
    state.SkipWithError(("ezdxf found " + std::to_string(peerShapes) + " shapes, the import " +
                         std::to_string(shapes))
                            .c_str());
    return;
  }
  double best = 1e30, bestPeer = peerMs;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::vector<torlen::ImportedShape> result = torlen::importDxf(text).shapes;
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    benchmark::DoNotOptimize(result.data());
    if (peer("dxf " + quoted(file.string()), peerMs, peerShapes)) {
      bestPeer = std::min(bestPeer, peerMs);
    }
  }
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["megabytes"] = static_cast<double>(text.size()) / 1048576.0;
  state.counters["torlen_ms"] = best;
  state.counters["torlen_ms_per_mb"] = best / (static_cast<double>(text.size()) / 1048576.0);
  state.counters["ezdxf_ms"] = bestPeer;
  state.counters["faster_x"] = bestPeer / best;
}

torlen::NurbsCurve benchCurve(int degree, bool rational) {
  std::mt19937 rng(static_cast<unsigned>(degree * 2 + rational));
  std::uniform_real_distribution<double> u(-100, 100), w(0.5, 2);
  torlen::NurbsCurve c;
  c.degree = degree;
  const int n = 40;
  for (int i = 0; i < n; ++i) c.controls.push_back({u(rng), u(rng)});
  if (rational) {
    for (int i = 0; i < n; ++i) c.weights.push_back(w(rng));
  }
  c.knots.assign(static_cast<std::size_t>(degree) + 1, 0.0);
  for (int j = 1; j < n - degree; ++j) c.knots.push_back(double(j) / (n - degree));
  c.knots.insert(c.knots.end(), static_cast<std::size_t>(degree) + 1, 1.0);
  return c;
}

void BM_EvalNurbs(benchmark::State& state) {
  const int degree = static_cast<int>(state.range(0));
  const bool rational = state.range(1) != 0;
  const torlen::NurbsCurve c = benchCurve(degree, rational);
  const fs::path file = fs::temp_directory_path() / "torlen-nurbs-bench.txt";
  {
    std::ofstream out(file);
    char text[96];
    out << degree << ' ' << c.controls.size() << '\n';
    for (double k : c.knots) {
      std::snprintf(text, sizeof text, "%.17g ", k);
      out << text;
    }
    out << '\n';
    for (std::size_t i = 0; i < c.controls.size(); ++i) {
      std::snprintf(text, sizeof text, "%.17g %.17g %.17g", c.controls[i].x, c.controls[i].y,
                    rational ? c.weights[i] : 1.0);
      out << text << '\n';
    }
  }
  constexpr int kPoints = 1'000'000;
  const double t0 = c.knots[static_cast<std::size_t>(degree)];
  const double t1 = std::nextafter(c.knots[c.controls.size()], -1.0);
  std::vector<double> params(kPoints);
  for (int i = 0; i < kPoints; ++i) params[i] = t0 + (t1 - t0) * i / (kPoints - 1);
  auto run = [&] {
    double sum = 0;
    for (double t : params) {
      torlen::Vec2 p = torlen::evalNurbs(c, t);
      sum += p.x + p.y;
    }
    return sum;
  };
  double peerMs = 0, peerSum = 0;
  const double ours = run();
  if (!peer("nurbs " + quoted(file.string()), peerMs, peerSum) ||
      std::abs(ours - peerSum) > 1e-9 * std::abs(peerSum) + 1e-6) {
    state.SkipWithError("scipy's points differ from ours");
    return;
  }
  double best = 1e30, bestPeer = peerMs;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(run());
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (peer("nurbs " + quoted(file.string()), peerMs, peerSum))
      bestPeer = std::min(bestPeer, peerMs);
  }
  state.counters["torlen_ns_per_point"] = best * 1e6 / kPoints;
  state.counters["scipy_ns_per_point"] = bestPeer * 1e6 / kPoints;
  state.counters["time_x"] = best / bestPeer;
}

// A project of about the given size: layers, groups of Path shapes with their own lists, and
// shapes that name lists stored before them.
std::string projectOf(int megabytes) {
  std::mt19937 rng(static_cast<unsigned>(megabytes));
  std::uniform_real_distribution<double> u(-100, 100);
  std::string text = "<?xml version=\"1.0\"?>\n<LightBurnProject AppVersion=\"1\">\n";
  for (int i = 0; i < 4; ++i) {
    text += "<CutSetting type=\"Cut\"><index Value=\"" + std::to_string(i) + "\"/><name Value=\"L" +
            std::to_string(i) + "\"/><speed Value=\"20\"/></CutSetting>\n";
  }
  char number[32];
  auto num = [&] {
    std::snprintf(number, sizeof number, "%.3f", u(rng));
    return std::string(number);
  };
  int id = 0;
  const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
  while (text.size() < target) {
    text += "<Shape Type=\"Group\" XForm=\"1 0 0 1 " + num() + " " + num() + "\"><Children>\n";
    for (int s = 0; s < 10; ++s) {
      const bool shared = id > 0 && s % 3 == 2;
      const int list = shared ? id - 1 : ++id;
      text += "<Shape Type=\"Path\" CutIndex=\"" + std::to_string(s % 4) + "\" VertID=\"" +
              std::to_string(list) + "\" PrimID=\"" + std::to_string(list) + "\" XForm=\"1 0 0 1 " +
              num() + " " + num() + "\">";
      if (!shared) {
        text += "<VertList>";
        for (int v = 0; v < 12; ++v) {
          for (const char* part : {"V", " "}) text.append(part).append(num());
          if (v % 3 == 1) {
            for (const char* key : {"c0x", "c0y", "c1x", "c1y"}) text.append(key).append(num());
          }
        }
        text += "</VertList><PrimList>";
        for (int v = 0; v < 12; ++v) {
          text.append(v % 3 == 1 ? "B" : "L").append(std::to_string(v)).append(" ");
          text.append(std::to_string((v + 1) % 12));
        }
        text += "</PrimList>";
      }
      text += "</Shape>\n";
    }
    text += "</Children></Shape>\n";
  }
  return text + "</LightBurnProject>\n";
}

void BM_Lbrn2Import(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  const std::string text = projectOf(megabytes);
  std::size_t shapes = 0;
  for (const torlen::LbrnShape& group : torlen::importLbrn2(text).shapes) {
    shapes += group.children.size();
  }
  {
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size());
    if (doc.select_nodes("//Shape[@Type='Path']").size() != shapes) {
      state.SkipWithError("the import and pugixml found different Path shapes");
      return;
    }
  }
  torlen::bench::timeInTurns(
      state, "pugixml", [&] { benchmark::DoNotOptimize(torlen::importLbrn2(text).shapes.data()); },
      [&] {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()).status);
      });
  state.counters["path_shapes"] = static_cast<double>(shapes);
  state.counters["torlen_ms_per_mb"] = state.counters["torlen_ms"] / megabytes;
}

BENCHMARK(BM_DxfImport)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DxfImport)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvalNurbs)
    ->Args({3, 0})
    ->Args({3, 1})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lbrn2Import)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
