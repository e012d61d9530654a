/*
 * Builds the texts by which profiles, materials and tools are recognised as the same, and the
 * comparisons for largest-first orders.
 */
#include "machine/grblprotocol/grblprotocol.h"
#include "state/app/app.h"
#include "tools/tool.h"

namespace torlen {

std::string nameKey(std::string_view text) { return std::string(text); }

std::string lowerNameKey(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string toolIdentity(const Tool& tool) {
  return tool.name + "|" + std::string(toolKindName(tool.kind)) + "|" +
         formatCompact(tool.diameter, 4);
}

int byValueDescending(double a, double b) {
  if (a > b) return -1;
  if (a == b) return 0;
  return 1;  // b is larger, or the two are not ordered
}

// Compares instead of subtracting, so values far apart cannot overflow.
int byNumberDescending(std::int64_t a, std::int64_t b) { return a > b ? -1 : a < b ? 1 : 0; }

}  // namespace torlen
