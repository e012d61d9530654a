#pragma once

#include <string>

#include "support/test_support.h"

namespace torlen::test {

// The bytes of a database that a script run by the system's Python writes with its sqlite3
// module to the path in sys.argv[1]; sys.argv[2:] are the extra words. The script's standard
// output goes to `output` when given.
inline Bytes pythonDatabase(const std::string& script, const std::string& words = "",
                            std::string* output = nullptr) {
  TempDir dir;
  const std::string source(script);
  writeFile(dir / "make.py", Bytes(source.begin(), source.end()));
  const std::string printed =
      runOrFail(std::string(kSystemPython) + " " + shellQuote((dir / "make.py").string()) + " " +
                shellQuote((dir / "test.db").string()) + " " + words);
  if (output != nullptr) *output = printed;
  return readFile(dir / "test.db");
}

}  // namespace torlen::test
