#pragma once

// Oracle: Python's json module with object_pairs_hook, which keeps every writer's keys in order
// and tells integers, floats and booleans apart.

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace torlen::test {

// For each line "name<TAB>json", prints "name key:kind key:kind ..." per object, nested objects
// as name.key, kinds i, f, b, o, a, s.
inline constexpr const char* kKeysScript = R"(
import json, sys
class Obj(list): pass
def kind(v):
    if isinstance(v, bool): return 'b'
    if isinstance(v, int): return 'i'
    if isinstance(v, float): return 'f'
    if isinstance(v, Obj): return 'o'
    if isinstance(v, list): return 'a'
    return 's'
def show(name, pairs):
    print(name + ' ' + ' '.join(k + ':' + kind(v) for k, v in pairs))
    for k, v in pairs:
        if isinstance(v, Obj):
            show(name + '.' + k, v)
for line in open(sys.argv[1]):
    name, text = line.rstrip('\n').split('\t', 1)
    show(name, json.loads(text, object_pairs_hook=Obj))
)";

// Case name (and name.key for nested objects) to "key:kind key:kind ..." as Python reads the
// dumped objects.
inline std::map<std::string, std::string> jsonKeyKinds(
    const std::vector<std::pair<std::string, nlohmann::ordered_json>>& cases) {
  TempDir dir;
  {
    std::ofstream(dir / "keys.py") << kKeysScript;
    std::ofstream casesFile(dir / "cases.txt");
    for (const auto& [name, j] : cases) casesFile << name << '\t' << j.dump() << '\n';
  }
  std::string out =
      runOrFail(std::string(kSystemPython) + " " + shellQuote((dir / "keys.py").string()) + " " +
                shellQuote((dir / "cases.txt").string()));
  std::map<std::string, std::string> seen;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    auto space = line.find(' ');
    seen[line.substr(0, space)] = line.substr(space + 1);
  }
  return seen;
}

}  // namespace torlen::test
