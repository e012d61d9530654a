// Oracle: picture_oracle.py, an independent Python reference of the project, clip and tool
// pictures (the mapping, blend, stock shading, bitmap sampling, strokes, tool slots, widening
// and quadrilaterals, with exact-area coverage by polygon clipping), draws the same seeded
// project, clip and tool scenes; every pixel channel agrees within 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "document/document.h"
#include "geometry/path/path_build.h"
#include "imaging/bitmap.h"
#include "imaging/png/png.h"
#include "relief/relief.h"
#include "support/test_support.h"
#include "tools/tool.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {
namespace {

// Reads one object from blank-separated words: kind, sheet, side, layer, then the fields of that
// kind. Nothing marks the end of an object, so the reading order here must match the order in
// which the scenes are written, or later values land in the wrong fields. A kind other than path
// or bitmap is read as a group.
DocObjectPtr readObject(std::istream& in) {
  std::string kind;
  auto object = std::make_shared<DocObject>();
  in >> kind >> object->sheet >> object->side >> object->layer;
  if (kind == "path") {
    int closed = 0, n = 0;
    in >> closed >> n;
    std::vector<Vec2> points(static_cast<std::size_t>(n));
    for (Vec2& p : points) in >> p.x >> p.y;
    object->kind = okPath;
    object->path = pathFromPoints(points, closed == 1);
  } else if (kind == "bitmap") {
    auto bitmap = std::make_shared<Bitmap>();
    // The byte count is a field of its own, not worked out from width and height, so a scene can
    // describe pixel data of another length.
    std::size_t count = 0;
    in >> object->origin.x >> object->origin.y >> object->size.x >> object->size.y >>
        bitmap->width >> bitmap->height >> count;
    bitmap->pixels.resize(count);
    for (std::uint8_t& b : bitmap->pixels) {
      // Reading straight into a uint8_t would take one character: 200 would give '2', which is 50.
      int v = 0;
      in >> v;
      b = static_cast<std::uint8_t>(v);
    }
    object->kind = okBitmap;
    object->bitmap = bitmap;
  } else {
    int n = 0;
    in >> n;
    object->kind = okGroup;
    // Children follow their group directly, depth first, so a nested group is read whole before
    // its next sibling.
    for (int i = 0; i < n; ++i) object->children.push_back(readObject(in));
  }
  return object;
}

std::vector<DocObjectPtr> readObjects(std::istream& in) {
  std::string word;
  int n = 0;
  in >> word >> n;
  std::vector<DocObjectPtr> objects;
  for (int i = 0; i < n; ++i) objects.push_back(readObject(in));
  return objects;
}

// Reads the scene in a fixed order; words that merely label the next values go into word and are
// dropped.
ImagePtr drawProjectScene(std::istream& in) {
  int size = 0, sheet = 0, side = 0, origin = 0, layers = 0;
  std::string word;
  DocumentPtr doc = newDocument();
  Rgb stock{};
  in >> size >> sheet >> side >> word >> doc->job.width >> doc->job.height >> origin >> word >>
      stock[0] >> stock[1] >> stock[2] >> word >> layers;
  doc->job.origin = static_cast<StockOrigin>(origin);
  // newDocument brings a layer of its own, which would otherwise stand in front of those read from
  // the scene.
  doc->layers.clear();
  for (int i = 0; i < layers; ++i) {
    auto layer = std::make_shared<Layer>();
    int visible = 0;
    in >> layer->id >> visible >> layer->color[0] >> layer->color[1] >> layer->color[2];
    layer->visible = visible == 1;
    doc->layers.push_back(layer);
  }
  doc->objects = readObjects(in);
  in >> word >> word;
  ReliefRef relief;
  if (word != "none") {
    relief = std::make_shared<Relief>();
    // A relief without components is drawn as flat stock, so one is added although the grid is set
    // directly.
    relief->components.push_back(newComponent());
    auto grid = std::make_shared<HeightGrid>();
    // The word that was compared with none is already the grid width, so reading goes on with the
    // height.
    grid->w = std::stoll(word);
    in >> grid->h >> grid->ox >> grid->oy >> grid->cell;
    grid->data.resize(static_cast<std::size_t>(grid->w * grid->h));
    for (float& v : grid->data) {
      double d = 0;
      in >> d;
      v = static_cast<float>(d);
    }
    relief->composed = grid;
    relief->dirty = false;
  }
  // The false turns off recomposing, so the grid set above is drawn as it was read.
  return drawProjectPicture(*doc, relief.get(), stock, size, false, sheet, side);
}

void writeProfile(std::ostream& out, const Tool& tool) {
  const std::vector<Vec2> profile = toolSideOutline(tool, 16);
  // 17 significant digits let a double be read back exactly, so rounding in the text adds no
  // difference.
  out.precision(17);
  out << (hasFormProfile(tool) ? 1 : 0) << ' ' << profileHeight(tool) << ' ' << profile.size();
  for (Vec2 p : profile) out << ' ' << p.x << ' ' << p.y;
  out << '\n';
}

// Draws the tools and writes one outline line for each to profiles. The stream closes on return,
// so the file is complete before the compare step runs.
ImagePtr drawToolScene(std::istream& in, const std::filesystem::path& profiles) {
  int size = 0, n = 0;
  in >> size >> n;
  std::vector<ToolPtr> tools;
  std::ofstream out(profiles);
  for (int i = 0; i < n; ++i) {
    int kind = 0, points = 0;
    double diameter = 0;
    in >> kind >> diameter;
    ToolPtr tool = newTool("tool " + std::to_string(i), static_cast<ToolKind>(kind), diameter);
    in >> tool->fluteLength >> tool->neckLength >> tool->shankDiameter >> tool->overallLength >>
        tool->includedAngle >> tool->tipDiameter >> tool->cornerRadius >> points;
    std::vector<Vec2> profile(static_cast<std::size_t>(points));
    for (Vec2& p : profile) in >> p.x >> p.y;
    if (!profile.empty()) setProfile(*tool, profile);
    writeProfile(out, *tool);
    tools.push_back(tool);
  }
  // A scene without tools still gets three outline lines, for an end mill, a ball nose and a
  // V-bit, while drawToolsPicture receives the empty list.
  if (tools.empty()) {
    writeProfile(out, *newTool("End Mill", tkEndMill, 6));
    writeProfile(out, *newTool("Ball Nose", tkBallNose, 6));
    writeProfile(out, *newTool("V-Bit", tkVBit, 12));
  }
  return drawToolsPicture(tools, size);
}

TEST(PictureOracle, AgreesWithPythonReference) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string script =
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source) + "/tests/vectorio/pictures/picture_oracle.py");
  test::TempDir dir;
  const int count = 20;
  test::runOrFail(script + " generate " + test::shellQuote(dir.path().string()) + " 109 " +
                  std::to_string(count));
  int drawn = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // The loop adds .png and .profiles files to the folder it is walking, and the iterator may or
    // may not return them; this skips them either way.
    if (entry.path().extension() != ".txt") continue;
    std::istringstream in(readWholeTextFile(entry.path()));
    std::string kind;
    in >> kind;
    ImagePtr image;
    if (kind == "project") {
      image = drawProjectScene(in);
    } else if (kind == "clip") {
      int size = 0;
      in >> size;
      image = drawObjectsPicture(readObjects(in), size);
    } else {
      image = drawToolScene(in, std::filesystem::path(entry.path()).replace_extension(".profiles"));
    }
    writePngFile(*image, std::filesystem::path(entry.path()).replace_extension(".png"));
    ++drawn;
  }
  ASSERT_EQ(drawn, 3 * count);
  const std::string report =
      test::runOrFail(script + " compare " + test::shellQuote(dir.path().string()));
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.find("FAIL"), std::string::npos) << line;
  }
  // The last match is taken, so the same word earlier in the report does no harm. A summary such
  // as "compared 60, worst 1" passes; sscanf must fill both numbers.
  const std::size_t summary = report.rfind("compared ");
  ASSERT_NE(summary, std::string::npos) << report;
  int compared = 0, worst = 0;
  ASSERT_EQ(std::sscanf(report.c_str() + summary, "compared %d, worst %d", &compared, &worst), 2);
  EXPECT_EQ(compared, 3 * count);
  EXPECT_LE(worst, 1);
  std::cout << report.substr(summary);
}

}  // namespace
}  // namespace torlen
