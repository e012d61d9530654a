#pragma once

// Runs view2d_oracle.py (float64 models of the step rule, the fit and the grid) on a JSON input.

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace torlen::test {

inline nlohmann::json runView2dOracle(const std::string& mode, const nlohmann::json& input) {
  TempDir dir;
  const std::string in = (dir / "in.json").string(), out = (dir / "out.json").string();
  const std::string text = input.dump();
  writeFile(in, Bytes(text.begin(), text.end()));
  const std::string script =
      std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/views/view2d/view2d_oracle.py";
  runOrFail(std::string(kSystemPython) + " " + shellQuote(script) + " " + mode + " " +
            shellQuote(in) + " " + shellQuote(out));
  const Bytes result = readFile(out);
  return nlohmann::json::parse(result.begin(), result.end());
}

}  // namespace torlen::test
