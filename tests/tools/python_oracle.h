#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/tool_outline.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"

namespace torlen::test {

// The standard output of a script run by the system's Python on one input
// file; the test fails when the script does.
inline std::string runPythonOn(const std::string& script, const std::string& input) {
  TempDir dir;
  writeFile(dir / "oracle.py", Bytes(script.begin(), script.end()));
  writeFile(dir / "input.txt", Bytes(input.begin(), input.end()));
  return runOrFail(std::string(kSystemPython) + " " + shellQuote((dir / "oracle.py").string()) +
                   " " + shellQuote((dir / "input.txt").string()));
}

// The half-section of a profile-based tool's solid, as a closed ring: from
// the axis at the tip along the profile, up the neck, out to the shank and up
// it to kOutlineTop, back to the axis.
inline std::vector<Vec2> solidSection(const Tool& tool) {
  std::vector<Vec2> points = toolProfile(tool);
  double top = profileHeight(tool), neck = tool.neckLength > 0 ? tool.neckLength : 0;
  std::vector<Vec2> ring;
  if (points[0].x > 1e-9 || points[0].y > 1e-9) ring.push_back({0, 0});
  ring.insert(ring.end(), points.begin(), points.end());
  ring.push_back({profileTopRadius(tool), top + neck});
  ring.push_back({shankRadius(tool), top + neck});
  ring.push_back({shankRadius(tool), kOutlineTop});
  ring.push_back({0, kOutlineTop});
  return ring;
}

// One case per tool for a script that starts with kReadSolidCases: the
// number of points of its solidSection, the points one per line, and one line
// of values.
struct SolidCase {
  const Tool* tool;
  std::vector<double> values;
};

inline std::string solidCasesText(const std::vector<SolidCase>& cases) {
  std::ostringstream text;
  text.precision(17);
  for (const SolidCase& c : cases) {
    std::vector<Vec2> ring = solidSection(*c.tool);
    text << ring.size() << "\n";
    for (Vec2 p : ring) text << p.x << " " << p.y << "\n";
    for (double v : c.values) text << v << " ";
    text << "\n";
  }
  return text.str();
}

// Reads solidCasesText into `cases`, a list of (ring, values).
inline constexpr const char* kReadSolidCases = R"(
import sys
lines = open(sys.argv[1]).read().split('\n')
cases, i = [], 0
while i < len(lines) and lines[i]:
    n = int(lines[i]); i += 1
    ring = [tuple(map(float, lines[i + k].split())) for k in range(n)]; i += n
    cases.append((ring, [float(v) for v in lines[i].split()])); i += 1
)";

}  // namespace torlen::test
