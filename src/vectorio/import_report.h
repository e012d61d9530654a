#pragma once

// What a vector import gives: its shapes and a count of the content it read past, with the
// status text the import command shows for it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vectorio/imported_shape.h"

namespace torlen {

// Kinds of content an import leaves out.
enum LeftOutKind {
  loUseReference,       // SVG "use" elements: references are not followed
  loNestedViewport,     // SVG nested "svg" elements whose width, height or viewBox is not applied
  loUnknownUnit,        // SVG lengths in a unit other than px, mm, cm, in, pt and pc
  loSwitchAlternative,  // SVG children of "switch" other than the one taken
  loBlockReference,     // DXF INSERT entities: blocks are not read
  loUnreadEntity,       // DXF entities of a type the import does not read
  lo3dContent,          // DXF meshes, faces, solids and other 3D objects
  loKindCount
};

struct VectorImport {
  std::vector<ImportedShape> shapes;
  std::array<std::int64_t, loKindCount> leftOut{};  // count per LeftOutKind
};

// The kind's name for a count of one, and for any other count.
std::string_view leftOutLabel(LeftOutKind kind, bool plural);

// The status line after an import of the file at path (named by the last part of the path):
//   "Imported 12 shapes from plan.dxf; left out: 3 block references (INSERT)",
//   "Nothing imported from plan.dxf: it holds only block references (INSERT), which are not
//   read" when no shape came and something was left out, "Imported 12 shapes from plan.dxf"
//   when nothing was left out, and "No vectors found in plan.dxf" when there was nothing.
std::string importStatusText(std::string_view path, const VectorImport& result);

}  // namespace torlen
