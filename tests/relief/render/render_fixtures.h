#pragma once

// Shared fixtures of the render tests: the field origin check and a numpy/scipy oracle.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "relief/render/render.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen::test {

// Every operation keeps a field's origin at the relief origin plus (cellX, cellY) cells.
inline void expectFieldOnLattice(const Component& c, Vec2 reliefOrigin, double cell) {
  ASSERT_TRUE(c.field);
  EXPECT_NEAR(c.field->ox, reliefOrigin.x + static_cast<double>(c.cellX) * cell, 1e-9);
  EXPECT_NEAR(c.field->oy, reliefOrigin.y + static_cast<double>(c.cellY) * cell, 1e-9);
  EXPECT_DOUBLE_EQ(c.field->cell, cell);
}

template <typename T>
std::string hexOf(const std::vector<T>& values) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(values.data());
  for (std::size_t i = 0; i < values.size() * sizeof(T); ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

template <typename T>
std::vector<T> fromHex(const std::string& hex) {
  std::vector<T> out(hex.size() / 2 / sizeof(T));
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  for (std::size_t i = 0; i + 1 < hex.size() && i / 2 < out.size() * sizeof(T); i += 2) {
    p[i / 2] = static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

// Each case: {"op", "a" (hex float32 or, with "u8", bytes), "w", "h", ...}; answers are hex.
//   rot90 (k), flip (axis), blockmean, map (xs, ys hex float64; mode; order 1).
inline constexpr const char* kRenderOracle = R"(
import sys, json, numpy as np
from scipy import ndimage
cases = json.load(open(sys.argv[1]))
out = []
for c in cases:
    dt = np.uint8 if c.get('u8') else np.float32
    a = np.frombuffer(bytes.fromhex(c['a']), dt).reshape(c['h'], c['w'])
    op = c['op']
    if op == 'rot90': r = np.rot90(a, c['k'])
    elif op == 'flip': r = np.flip(a, c['axis'])
    elif op == 'blockmean':
        r = a.astype(np.float64).reshape(c['h'] // 2, 2, c['w'] // 2, 2).mean(axis=(1, 3)).astype(np.float32)
    elif op == 'map':
        xs = np.frombuffer(bytes.fromhex(c['xs']), np.float64)
        ys = np.frombuffer(bytes.fromhex(c['ys']), np.float64)
        r = ndimage.map_coordinates(a.astype(np.float64), [ys, xs], order=1, mode=c['mode'], cval=0.0)
    out.append(np.ascontiguousarray(r).tobytes().hex())
print(json.dumps(out))
)";

inline std::vector<std::string> runRenderOracle(const nlohmann::json& cases) {
  TempDir dir;
  writeFile(dir / "oracle.py", bytesOf(kRenderOracle));
  const std::string input = cases.dump();
  writeFile(dir / "cases.json", Bytes(input.begin(), input.end()));
  const std::string out =
      runOrFail(std::string(kSystemPython) + " " + shellQuote((dir / "oracle.py").string()) + " " +
                shellQuote((dir / "cases.json").string()));
  return nlohmann::json::parse(out).get<std::vector<std::string>>();
}

// A ReliefSource of w x h cells (cell 1) with the centre in the middle.
inline ReliefSourceRef makeSource(std::int64_t w, std::int64_t h, std::vector<float> data,
                                  std::vector<std::uint8_t> mask = {}) {
  auto s = std::make_shared<ReliefSource>();
  s->grid.w = w;
  s->grid.h = h;
  s->grid.cell = 1;
  s->grid.data = std::move(data);
  s->mask = mask.empty() ? std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), 255)
                         : std::move(mask);
  s->cx = static_cast<double>(w) / 2;
  s->cy = static_cast<double>(h) / 2;
  return s;
}

}  // namespace torlen::test
