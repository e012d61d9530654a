#pragma once

// Runs the view's Python models: view2d_oracle.py (float64 models of the step rule, the fit and
// the grid) and overlay_oracle.py (the dash walks and a shapely check of cut-side marks and
// moulding ticks).

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace torlen::test {

// One of the view's Python models, by file name, on a JSON input.
inline nlohmann::json runViewOracle(const std::string& file, const std::string& mode,
                                    const nlohmann::json& input) {
  TempDir dir;
  const std::string in = (dir / "in.json").string(), out = (dir / "out.json").string();
  const std::string text = input.dump();
  writeFile(in, Bytes(text.begin(), text.end()));
  const std::string script =
      std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/views/view2d/" + file;
  runOrFail(std::string(kSystemPython) + " " + shellQuote(script) + " " + mode + " " +
            shellQuote(in) + " " + shellQuote(out));
  const Bytes result = readFile(out);
  return nlohmann::json::parse(result.begin(), result.end());
}

inline nlohmann::json runView2dOracle(const std::string& mode, const nlohmann::json& input) {
  return runViewOracle("view2d_oracle.py", mode, input);
}

}  // namespace torlen::test
