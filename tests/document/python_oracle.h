#pragma once

// Runs a Python script written by a test with Debian's python3 (zlib, json,
// struct) on a folder of files the test wrote, and returns what it printed.

#include <string>

#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen::test {

inline std::string runPythonOracle(const TempDir& dir, const std::string& script) {
  writeFile(dir / "oracle.py", bytesOf(script));
  return runOrFail(std::string(kSystemPython) + " " + shellQuote((dir / "oracle.py").string()) +
                   " " + shellQuote(dir.path().string()));
}

}  // namespace torlen::test
