// Oracle: poppler's pdfimages -list for the image objects of the 3D models' pictures, rendered
// for real with Mesa's software OpenGL, off-screen on EGL's surfaceless platform.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "gpu/gl/gl_fixture.h"
#include "relief/relief.h"
#include "paperwork/pagekit/job_layout.h"
#include "paperwork/sheet_pages.h"
#include "simulation/scene/scene.h"

namespace torlen {
namespace {

ComponentRef model(std::int64_t id, std::int64_t cellX, float height) {
  ComponentRef c = newComponent();
  c->id = id;
  c->cellX = cellX;
  c->field = newHeightGrid(40, 30, {0, 0}, 1, height);
  return c;
}

std::size_t imageCount(const PageDoc& doc) {
  test::TempDir dir;
  const std::string pdf = test::writePdf(dir, doc, "pictures.pdf");
  std::istringstream in(test::runOrFail("pdfimages -list " + test::shellQuote(pdf)));
  std::set<std::string> objects;
  std::string line;
  for (int skip = 0; skip < 2 && std::getline(in, line); ++skip) {}
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> col;
    for (std::string w; f >> w;) col.push_back(w);
    if (col.size() > 10 && col[2] == "image") objects.insert(col[10]);
  }
  return objects.size();
}

class JobLayoutPictures : public test::GlTest {};

TEST_F(JobLayoutPictures, OnePictureForEachComponentContent) {
  AppStateRef app = test::sheetApp();
  app->renderer3d = newRenderer3D();
  Document& doc = *app->doc;
  doc.baseWidth = doc.job.width = 200;
  doc.baseHeight = doc.job.height = 100;
  auto relief = std::make_shared<Relief>();
  relief->cell = 1;
  relief->components = {model(1, 10, 2), model(2, 100, 5)};
  app->relief = relief;

  PageCursor c = test::sheetCursor();
  const auto drawPages = [&](int pages) {
    for (int i = 0; i < pages; ++i) {
      c.page = addPage(*c.doc, 210, 297);
      drawJobLayoutAt(*app, c, {0, 0}, {}, 14, 50, 182, 90, true, "");
    }
  };
  drawPages(3);
  EXPECT_EQ(test::pageItems(*c.doc, 2, pikImage).size(), 2u);
  EXPECT_EQ(imageCount(*c.doc), 2u);
  EXPECT_TRUE(test::textOnPage(*c.doc, 0,
                               "200 mm x 100 mm x 18 mm   datum: Bottom Left   Z zero: Material "
                               "Surface   3D models: 2"));

  // A changed model gets a new picture; the other keeps its own.
  const PageImage kept = app->sheetPictures.at(2).image;
  const PageImage old = app->sheetPictures.at(1).image;
  relief->components[0]->field->data[5] += 1;
  drawPages(1);
  EXPECT_EQ(app->sheetPictures.at(2).image, kept);
  EXPECT_NE(app->sheetPictures.at(1).image, old);
  EXPECT_EQ(imageCount(*c.doc), 3u);

  // A hidden model is left out of the picture and of the summary.
  relief->components[1]->visible = false;
  PageCursor d = test::sheetCursor();
  d.page = addPage(*d.doc, 210, 297);
  drawJobLayoutAt(*app, d, {0, 0}, {}, 14, 50, 182, 90, true, "");
  EXPECT_EQ(test::pageItems(*d.doc, 0, pikImage).size(), 1u);
}

}  // namespace
}  // namespace torlen
