#pragma once

// The application state of a job without a window, and the Python oracles' runner, for the
// command tests.

#include <nlohmann/json.hpp>
#include <string>

#include "base/bytes.h"
#include "document/document.h"
#include "document/sheets.h"
#include "geometry/path/path.h"
#include "geometry/path/path_build.h"
#include "relief/new_component.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "support/test_support.h"

namespace torlen::test {

// A state with a new document whose job is width x height x thickness mm at the resolution;
// no live relief yet.
inline AppStateRef commandApp(double width, double height, Resolution resolution = rsStandard,
                              double thickness = 18) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  JobSetup job = app->doc->job;
  job.width = width;
  job.height = height;
  job.thickness = thickness;
  job.resolution = resolution;
  setJobSetup(*app->doc, job);
  return app;
}

inline void setCommandJob(AppState& app, const JobSetup& job) { setJobSetup(*app.doc, job); }

// Runs the script with the input as a JSON file and gives its printed JSON.
inline nlohmann::json runCommandOracle(const char* script, const nlohmann::json& input) {
  TempDir dir;
  const std::string code = script;
  writeFile(dir / "oracle.py", Bytes(code.begin(), code.end()));
  const std::string text = input.dump();
  writeFile(dir / "input.json", Bytes(text.begin(), text.end()));
  const std::string out =
      runOrFail(std::string(kSystemPython) + " " + shellQuote((dir / "oracle.py").string()) + " " +
                shellQuote((dir / "input.json").string()));
  return nlohmann::json::parse(out);
}

inline Path commandPolygon(const std::vector<Vec2>& points, bool closed = true) {
  return pathFromPoints(points, closed);
}

// A leaf of w x h cells at cell (cx, cy) of the relief, its heights rising cell by cell from
// base, added to the relief's top level.
inline ComponentRef commandLeaf(Relief& relief, std::int64_t cx, std::int64_t cy, std::int64_t w,
                                std::int64_t h, float base = 1) {
  ComponentRef c = newComponent(relief, "Leaf", "shape");
  c->field = newHeightGrid(w, h,
                           {relief.ox + static_cast<double>(cx) * relief.cell,
                            relief.oy + static_cast<double>(cy) * relief.cell},
                           relief.cell, 0);
  for (std::size_t i = 0; i < c->field->data.size(); ++i) {
    c->field->data[i] = base + 0.25f * static_cast<float>(i % 7);
  }
  c->cellX = cx;
  c->cellY = cy;
  addComponent(relief, c, true);
  return c;
}

}  // namespace torlen::test
