/*
 * Pins down what a new document contains, how ids and layer colours are handed out, and how
 * lookups answer when nothing matches. Each test builds its own document, so the ids in one do not
 * depend on another. Many expectations are literal values on purpose: changing a default, a
 * palette entry or a display text has to be repeated here.
 */
#include "document/document.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/errors.h"
#include "document/object_edit.h"
#include "document_fixtures.h"

namespace torlen {
namespace {

TEST(Document, NewDocumentHoldsTheDefaults) {
  DocumentPtr doc = newDocument();
  EXPECT_EQ(doc->job, defaultJobSetup());
  EXPECT_EQ(doc->job.name, "Untitled");
  EXPECT_EQ(doc->job.width, 300);
  EXPECT_EQ(doc->job.height, 200);
  EXPECT_EQ(doc->job.thickness, 18);
  EXPECT_EQ(doc->job.units, unMm);
  // The single sheet has a name but no entry in sheets; its size is in the base fields, which
  // start out equal to the job's 300, 200 and 18.
  EXPECT_EQ(doc->sheetNames, std::vector<std::string>{"Sheet 1"});
  EXPECT_TRUE(doc->sheets.empty());
  EXPECT_EQ(doc->activeSheet, 0);
  EXPECT_EQ(doc->baseThickness, 18);
  EXPECT_EQ(doc->baseWidth, 300);
  EXPECT_EQ(doc->baseHeight, 200);
  ASSERT_EQ(doc->layers.size(), 1u);
  EXPECT_EQ(doc->layers[0]->id, 1);
  EXPECT_EQ(doc->layers[0]->name, "Layer 1");
  EXPECT_TRUE(doc->layers[0]->visible);
  EXPECT_FALSE(doc->layers[0]->locked);
  EXPECT_EQ(doc->layers[0]->color, (Rgb{0.1f, 0.1f, 0.1f}));
  EXPECT_EQ(doc->activeLayer, 1);
  // The first layer already took id 1.
  EXPECT_EQ(doc->nextId, 2);
  EXPECT_EQ(doc->nextPart, 1);
  EXPECT_EQ(doc->tabWidth, 8);
  EXPECT_EQ(doc->tabInward, 2);
  EXPECT_EQ(doc->tabLength, 20);
  EXPECT_EQ(doc->tabThickness, 3);
  EXPECT_EQ(doc->undoLimit, 100);
  EXPECT_FALSE(doc->changed);
  EXPECT_TRUE(doc->objects.empty() && doc->toolpaths.empty() && doc->quotes.empty());
}

TEST(Document, ObjectsAndLayersShareOneIdCounter) {
  DocumentPtr doc = newDocument();
  DocObjectPtr first = addPathObject(*doc, test::squarePath(0, 0, 1), "a");
  EXPECT_EQ(first->id, 2);
  EXPECT_EQ(addLayer(*doc, "Layer 2")->id, 3);
  EXPECT_EQ(doc->nextId, 4);

  // At the largest value there is no next id to store, so the call must throw. The id has to be
  // drawn before the layer is appended, or the failed call would leave a third layer behind.
  doc->nextId = std::numeric_limits<std::int64_t>::max();
  EXPECT_THROW(newObjectId(*doc), OverflowError);
  EXPECT_THROW(addLayer(*doc, "too many"), OverflowError);
  EXPECT_EQ(doc->layers.size(), 2u);  // nothing given out
  EXPECT_EQ(doc->nextId, std::numeric_limits<std::int64_t>::max());
}

TEST(Document, LayersTakeThePaletteInTurn) {
  DocumentPtr doc = newDocument();
  EXPECT_EQ(addLayer(*doc, "b")->color, (Rgb{0.85f, 0.1f, 0.1f}));
  // Six more layers make eight. The palette has eight colours, so the ninth layer starts again at
  // the first, and layers[7] holds the last one.
  for (int i = 2; i < 8; ++i) addLayer(*doc, "l");
  LayerPtr ninth = addLayer(*doc, "ninth");  // eight layers before it
  EXPECT_EQ(ninth->color, (Rgb{0.1f, 0.1f, 0.1f}));
  EXPECT_EQ(doc->layers[7]->color, (Rgb{0.8f, 0.1f, 0.5f}));
}

TEST(Document, LayerByIdFallsBackToTheFirstLayer) {
  DocumentPtr doc = newDocument();
  LayerPtr second = addLayer(*doc, "second");
  EXPECT_EQ(layerById(*doc, second->id), second);
  EXPECT_EQ(layerById(*doc, 999), doc->layers[0]);
  // With no layer to fall back to the result is null, so a caller that may meet an empty list must
  // check it.
  doc->layers.clear();
  EXPECT_EQ(layerById(*doc, 1), nullptr);
}

TEST(Document, ResolutionsAndDisplayTexts) {
  EXPECT_EQ(resolutionCells(0), 1000);
  EXPECT_EQ(resolutionCells(1), 1600);
  EXPECT_EQ(resolutionCells(2), 2400);
  EXPECT_EQ(resolutionCells(3), 600);
  JobSetup job;
  job.resolution = rsLow;
  EXPECT_EQ(jobResolutionCells(job), 600);
  // The choices run by rising cell count, not by stored value: the first entry, 600 cells, is
  // value 3. A list position must therefore not be stored as a resolution.
  EXPECT_EQ(resolutionChoices(), (std::vector<std::string>{"Low (600)", "Standard (1000)",
                                                           "High (1600)", "Very high (2400)"}));

  EXPECT_EQ(unitsName(1), "inches");
  EXPECT_EQ(originName(4), "Center");
  EXPECT_EQ(originName(2), "Top Right");
  EXPECT_EQ(zZeroName(1), "Machine Bed");
  EXPECT_EQ(resolutionName(2), "Very High");
  EXPECT_EQ(objectKindName(3), "bitmap");
  EXPECT_EQ(alignName(1), "Center");
  // One past the last value of each list gives an empty text instead of reading beyond the table.
  EXPECT_EQ(unitsName(2), "");
  EXPECT_EQ(originName(5), "");
  EXPECT_EQ(zZeroName(2), "");
  EXPECT_EQ(resolutionName(4), "");
  EXPECT_EQ(objectKindName(4), "");
  EXPECT_EQ(alignName(255), "");
}

}  // namespace
}  // namespace torlen
