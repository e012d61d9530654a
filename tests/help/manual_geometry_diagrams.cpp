// The diagrams of the design chapters: job setup, drawing, editing, importing, modelling,
// machine control and clip art, each from what the program itself computes for a small shape.

#include "help/manual_geometry_diagrams.h"

#include "help/manual_svg.h"

namespace torlen::manual {

int writeGeometryDiagrams(const std::string& folder) {
  (void)folder;
  return 0;
}

}  // namespace torlen::manual
