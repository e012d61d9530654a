/*
 * Checks the sentence shown after an import against results built by hand, so no drawing is read.
 * The table pairs a result and a file path with the exact text wanted: shapes with and without
 * content left out, nothing but such content, and an empty drawing. Singular and plural wording
 * and paths with either kind of slash are covered along the way.
 */
#include "vectorio/import_report.h"

#include <gtest/gtest.h>

#include <string>

#include "geometry/path/path.h"

namespace torlen {
namespace {

// The shapes are default ones, since only their number enters the text. A kind given twice would
// keep its last count.
VectorImport resultOf(std::size_t shapes, std::initializer_list<std::pair<LeftOutKind, int>> left) {
  VectorImport r;
  r.shapes.resize(shapes);
  for (auto [kind, count] : left) r.leftOut[kind] = count;
  return r;
}

TEST(ImportReport, StatusTexts) {
  struct Case {
    VectorImport result;
    const char* path;
    std::string want;
  };
  const Case cases[] = {
      {resultOf(12, {{loBlockReference, 3}}), "/home/a/plan.dxf",
       "Imported 12 shapes from plan.dxf; left out: 3 block references (INSERT)"},
      {resultOf(0, {{loBlockReference, 3}}), "C:\\drawings\\plan.dxf",
       "Nothing imported from plan.dxf: it holds only block references (INSERT), which are not "
       "read"},
      {resultOf(1, {{loUseReference, 1}, {loSwitchAlternative, 2}}), "icons.svg",
       "Imported 1 shape from icons.svg; left out: 1 reference (use), 2 alternatives not taken "
       "(switch)"},
      {resultOf(0, {{loBlockReference, 1}, {loUnreadEntity, 4}, {lo3dContent, 2}}), "a/b.dxf",
       "Nothing imported from b.dxf: it holds only block references (INSERT), entities of types "
       "not read and 3D objects (meshes, faces, solids), which are not read"},
      {resultOf(5, {}), "x.svg", "Imported 5 shapes from x.svg"},
      {resultOf(0, {}), "empty.dxf", "No vectors found in empty.dxf"},
  };
  for (const Case& c : cases) EXPECT_EQ(importStatusText(c.path, c.result), c.want);
}

}  // namespace
}  // namespace torlen
