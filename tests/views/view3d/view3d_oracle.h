#pragma once

// Runs view3d_oracle.py (numpy, scipy and shapely models of the 3D view's camera and cube) on a
// JSON input, and the shared set-up of the 3D view's tests.

#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "document/document.h"
#include "document/sheets.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "support/test_support.h"

namespace torlen::test {

inline nlohmann::json runView3dOracle(const std::string& mode, const nlohmann::json& input) {
  TempDir dir;
  const std::string in = (dir / "in.json").string(), out = (dir / "out.json").string();
  const std::string text = input.dump();
  writeFile(in, Bytes(text.begin(), text.end()));
  const std::string script =
      std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/views/view3d/view3d_oracle.py";
  runOrFail(std::string(kSystemPython) + " " + shellQuote(script) + " " + mode + " " +
            shellQuote(in) + " " + shellQuote(out));
  const Bytes result = readFile(out);
  return nlohmann::json::parse(result.begin(), result.end());
}

// A state with a 300 x 200 x 18 mm job, a camera of its own at w x h (no GPU objects) and the
// shell's view area of the same size.
inline AppStateRef cameraApp(double w, double h) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  JobSetup job = app->doc->job;
  job.width = 300;
  job.height = 200;
  job.thickness = 18;
  setJobSetup(*app->doc, job);
  app->renderer3d = std::make_shared<Renderer3DObject>();
  setViewSize(*app->renderer3d, w, h);
  app->mainWindow.viewRect = {0, 0, w, h};
  return app;
}

}  // namespace torlen::test
