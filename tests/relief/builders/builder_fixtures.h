#pragma once

// Shared fixtures of the builder and grid-operation tests: a Python oracle run on a JSON input,
// the paths the builders take, and a relief of a given cell.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "relief/render/render_fixtures.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen::test {

// Runs the script with the input as a JSON file named by sys.argv[1]; the script prints one JSON
// value, which is returned.
inline nlohmann::json runBuilderOracle(const char* script, const nlohmann::json& input) {
  TempDir dir;
  writeFile(dir / "oracle.py", bytesOf(script));
  const std::string text = input.dump();
  writeFile(dir / "input.json", Bytes(text.begin(), text.end()));
  const std::string out =
      runOrFail(std::string(kSystemPython) + " " + shellQuote((dir / "oracle.py").string()) + " " +
                shellQuote((dir / "input.json").string()));
  return nlohmann::json::parse(out);
}

// A relief of 100 x 100 cells of the given size at the origin.
inline ReliefRef builderRelief(double cell, Vec2 origin = {0, 0}) {
  auto r = std::make_shared<Relief>();
  r->width = 100;
  r->height = 100;
  r->cell = cell;
  r->ox = origin.x;
  r->oy = origin.y;
  return r;
}

inline Path builderPolyline(const std::vector<Vec2>& points, bool closed) {
  return pathFromPoints(points, closed);
}

// A circle as four bulge arcs, anticlockwise from its rightmost point.
inline Path builderCircle(Vec2 centre, double r) {
  Path p = newPath(true);
  const double bulge = std::tan(3.141592653589793 / 8);
  addVertex(p, {centre.x + r, centre.y});
  arcTo(p, {centre.x, centre.y + r}, bulge);
  arcTo(p, {centre.x - r, centre.y}, bulge);
  arcTo(p, {centre.x, centre.y - r}, bulge);
  arcTo(p, {centre.x + r, centre.y}, bulge);
  closePath(p);
  return p;
}

inline nlohmann::json pointsJson(const std::vector<Vec2>& points) {
  nlohmann::json list = nlohmann::json::array();
  for (const Vec2& p : points) list.push_back({p.x, p.y});
  return list;
}

// The world centre of cell (i, j) of a component's field.
inline Vec2 fieldCellCentre(const Component& c, std::int64_t i, std::int64_t j) {
  return {c.field->ox + (static_cast<double>(i) + 0.5) * c.field->cell,
          c.field->oy + (static_cast<double>(j) + 0.5) * c.field->cell};
}

inline std::uint8_t fieldMaskAt(const Component& c, std::int64_t i, std::int64_t j) {
  return c.mask[static_cast<std::size_t>(i + j * c.field->w)];
}

inline float fieldHeightAt(const Component& c, std::int64_t i, std::int64_t j) {
  return c.field->data[static_cast<std::size_t>(i + j * c.field->w)];
}

}  // namespace torlen::test
