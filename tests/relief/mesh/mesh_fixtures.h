#pragma once

// Shared fixtures of the mesh tests: Python oracles run on files in a temporary folder, float
// arrays to and from those files, and admesh's report of a written STL file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "relief/mesh/mesh.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen::test {

// Runs a Python script with the folder as its argument; its standard output.
inline std::string runMeshOracle(const TempDir& dir, const std::string& script) {
  writeFile(dir / "oracle.py", bytesOf(script));
  return runOrFail(std::string(kSystemPython) + " -W ignore " +
                   shellQuote((dir / "oracle.py").string()) + " " +
                   shellQuote(dir.path().string()));
}

template <typename T>
void writeMeshArray(const std::filesystem::path& path, const std::vector<T>& values) {
  Bytes bytes(values.size() * sizeof(T));
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  writeFile(path, bytes);
}

template <typename T>
std::vector<T> readMeshArray(const std::filesystem::path& path) {
  const Bytes bytes = readFile(path);
  std::vector<T> out(bytes.size() / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

// A point with float32 coordinates, so that an STL file holds it exactly.
inline Vec3 meshFloatPoint(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// A component of w x h cells with the given heights and mask (empty: every cell inside).
inline ComponentRef meshTestComponent(std::int64_t w, std::int64_t h, double cell,
                                      std::vector<float> heights,
                                      std::vector<std::uint8_t> mask = {}) {
  ComponentRef c = newComponent();
  c->name = "Part";
  c->field = newHeightGrid(w, h, {0, 0}, cell, 0);
  c->field->data = std::move(heights);
  c->mask = std::move(mask);
  return c;
}

// What admesh 0.98.4 says of a binary STL file after its checks and repairs.
struct AdmeshReport {
  bool binary = false;
  std::int64_t facets = -1;
  std::int64_t disconnected = -1;  // facets with a disconnected edge, before repairs
  std::int64_t parts = -1;
  std::int64_t degenerate = -1;
  std::int64_t edgesFixed = -1;
  std::int64_t backwards = -1;
  std::int64_t reversed = -1;
  double volume = 0;
};

inline AdmeshReport admeshCheck(const std::filesystem::path& stl) {
  const std::string out = runOrFail("timeout 120 admesh " + shellQuote(stl.string()) + " 2>&1");
  // The report is printed twice, after reading and after the repairs; the second one counts.
  const std::string last = out.substr(out.rfind("================= Results"));
  const auto number = [&](const std::string& label) -> std::string {
    const std::size_t at = last.find(label);
    if (at == std::string::npos) return "";
    std::size_t p = last.find(':', at) + 1;
    while (p < last.size() && last[p] == ' ') ++p;
    std::size_t e = p;
    while (e < last.size() && last[e] != ' ' && last[e] != '\n') ++e;
    return last.substr(p, e - p);
  };
  AdmeshReport r;
  r.binary = last.find("File type          : Binary STL file") != std::string::npos;
  r.facets = std::stoll(number("Number of facets"));
  r.disconnected = std::stoll(number("Total disconnected facets"));
  r.parts = std::stoll(number("Number of parts"));
  r.degenerate = std::stoll(number("Degenerate facets"));
  r.edgesFixed = std::stoll(number("Edges fixed"));
  r.backwards = std::stoll(number("Backwards edges"));
  r.reversed = std::stoll(number("Facets reversed"));
  r.volume = std::stod(number("Volume"));
  return r;
}

// A closed solid passes admesh's checks untouched.
inline void expectClosedSolid(const AdmeshReport& r, std::int64_t facets) {
  EXPECT_TRUE(r.binary);
  EXPECT_EQ(r.facets, facets);
  EXPECT_EQ(r.disconnected, 0);
  EXPECT_EQ(r.degenerate, 0);
  EXPECT_EQ(r.edgesFixed, 0);
  EXPECT_EQ(r.backwards, 0);
  EXPECT_EQ(r.reversed, 0);
}

}  // namespace torlen::test
