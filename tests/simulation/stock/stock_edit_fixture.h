#pragma once

// What the readback, turning-over and checkpoint cases share: the oracle script's runner and
// small stocks to edit.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "simulation/simulation_gl_test.h"
#include "simulation/stock/stock.h"
#include "support/test_support.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen::test {

// Runs stock_edit_oracle.py with the mode, the words and the input bytes; returns its output.
inline Bytes runStockEditOracle(const std::string& mode, const std::vector<std::string>& words,
                                const Bytes& input) {
  TempDir dir;
  writeFile(dir / "in.bin", input);
  std::string command = std::string(kSystemPython) + " " +
                        shellQuote(std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                                   "/tests/simulation/stock/stock_edit_oracle.py") +
                        " " + mode;
  for (const std::string& w : words) command += " " + shellQuote(w);
  command +=
      " " + shellQuote((dir / "in.bin").string()) + " " + shellQuote((dir / "out.bin").string());
  runOrFail(command);
  return readFile(dir / "out.bin");
}

template <typename T>
void appendRawValues(Bytes& out, const std::vector<T>& values) {
  std::size_t at = out.size();
  out.resize(at + values.size() * sizeof(T));
  std::memcpy(out.data() + at, values.data(), values.size() * sizeof(T));
}

template <typename T>
std::vector<T> rawValuesAt(const Bytes& in, std::size_t offset, std::size_t count) {
  std::vector<T> v(count);
  if (offset + count * sizeof(T) <= in.size())
    std::memcpy(v.data(), in.data() + offset, count * sizeof(T));
  return v;
}

// A flat end mill of the diameter.
inline std::shared_ptr<Tool> editTestEndMill(double diameter) {
  auto tool = std::make_shared<Tool>();
  tool->kind = tkEndMill;
  tool->diameter = diameter;
  tool->feedRate = 1200;
  tool->plungeRate = 300;
  return tool;
}

// A sim of exactly cols x rows cells of 1 mm from (0, 0), restarted (cols, rows >= 64 keeps the
// cell at 1 mm for the longer side).
inline StockSim editTestStock(std::int64_t cols, std::int64_t rows, double zBottom, double zTop) {
  StockSim sim = newStockSim({0, 0}, static_cast<double>(cols), static_cast<double>(rows), zBottom,
                             zTop, std::max(cols, rows));
  restartStockSim(*sim);
  return sim;
}

class StockEditTest : public SimulationGlTest {};

}  // namespace torlen::test
