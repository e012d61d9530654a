/*
 * Turns the result of a vector import into a one-line status text. importStatusText gathers the
 * kinds whose leftOut count is above zero, in enum order, and branches on whether any shape came
 * through. Both lists take their wording from leftOutLabel, which indexes the label table by kind,
 * so the table's order must match LeftOutKind.
 */
#include "vectorio/import_report.h"

#include <string>

namespace torlen {

namespace {

struct LeftOutLabels {
  std::string_view one, many;
};

// By LeftOutKind.
constexpr std::array<LeftOutLabels, loKindCount> kLeftOutLabels = {{
    {"reference (use)", "references (use)"},
    {"nested viewport size (svg)", "nested viewport sizes (svg)"},
    {"length in a unit not read", "lengths in units not read"},
    {"alternative not taken (switch)", "alternatives not taken (switch)"},
    {"block reference (INSERT)", "block references (INSERT)"},
    {"entity of a type not read", "entities of types not read"},
    {"3D object (mesh, face or solid)", "3D objects (meshes, faces, solids)"},
}};

// Splits at the last slash of either direction, so dir\plan.dxf and dir/plan.dxf both give
// plan.dxf; the result is a view into path.
std::string_view lastPathPart(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string_view leftOutLabel(LeftOutKind kind, bool plural) {
  // loKindCount is no valid kind here: it is one past the table's end.
  const LeftOutLabels& labels = kLeftOutLabels[static_cast<std::size_t>(kind)];
  return plural ? labels.many : labels.one;
}

std::string importStatusText(std::string_view path, const VectorImport& result) {
  const std::string name(lastPathPart(path));
  std::vector<LeftOutKind> kinds;
  for (int k = 0; k < loKindCount; ++k) {
    if (result.leftOut[static_cast<std::size_t>(k)] > 0) kinds.push_back(LeftOutKind(k));
  }
  const std::size_t shapes = result.shapes.size();
  if (shapes == 0) {
    if (kinds.empty()) return "No vectors found in " + name;
    std::string text = "Nothing imported from " + name + ": it holds only ";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      // Three kinds read as a, b and c: only the last takes " and ".
      if (i > 0) text += i + 1 == kinds.size() ? " and " : ", ";
      text += leftOutLabel(kinds[i], true);
    }
    return text + ", which are not read";
  }
  std::string text =
      "Imported " + std::to_string(shapes) + (shapes == 1 ? " shape" : " shapes") + " from " + name;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::int64_t count = result.leftOut[static_cast<std::size_t>(kinds[i])];
    text += i == 0 ? "; left out: " : ", ";
    text += std::to_string(count) + " " + std::string(leftOutLabel(kinds[i], count != 1));
  }
  return text;
}

}  // namespace torlen
