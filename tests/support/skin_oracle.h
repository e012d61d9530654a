#pragma once

// Runs tests/document/skin_oracle.py, numpy's float64 model of the material skins, on request
// lines built with skinOracleRequest.

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "document/material.h"
#include "support/test_support.h"

namespace torlen::test {

// The first words of a request: the skin's pattern kind, base colour and parameters.
inline std::string skinOracleRequest(const char* form, std::uint8_t skin) {
  std::ostringstream line;
  line.precision(17);
  Rgb base = skinColor(skin);
  SkinPattern p = skinParams(skin);
  line << form << " " << int{skinPatternKind(skin)} << " " << double{base[0]} << " "
       << double{base[1]} << " " << double{base[2]} << " " << p.ringSpacing << " " << p.contrast
       << " " << p.amount << " " << p.slate;
  return line.str();
}

// r, g, b per sample of every request, in order.
inline std::vector<double> runSkinOracle(const std::string& requests) {
  TempDir dir;
  writeFile(dir / "in.txt", Bytes(requests.begin(), requests.end()));
  std::string script =
      std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/document/skin_oracle.py";
  runOrFail(std::string(kSystemPython) + " " + shellQuote(script) + " " +
            shellQuote((dir / "in.txt").string()) + " " + shellQuote((dir / "out.bin").string()));
  Bytes raw = readFile(dir / "out.bin");
  std::vector<double> out(raw.size() / 8);
  std::memcpy(out.data(), raw.data(), out.size() * 8);
  return out;
}

}  // namespace torlen::test
