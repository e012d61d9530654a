/*
 * Checks the stock values, names, notes and numbering of a document's sheets. The document keeps
 * base stock values, and a sheet's record may override some of them; job holds the merged values
 * of the active sheet and follows when another sheet is activated or the stock is set. The lists
 * of records and notes may be shorter than the list of names, and a sheet past their end has
 * nothing of its own. Where a test looks at changed, the flag is cleared first, so that it shows
 * the effect of the calls in between.
 */
#include "document/sheets.h"

#include <gtest/gtest.h>

#include "document/object_edit.h"
#include "document_fixtures.h"

namespace torlen {
namespace {

// A 300 x 200 x 18 job with three sheets.
DocumentPtr threeSheets() {
  DocumentPtr doc = newDocument();
  addSheet(*doc, "Second");
  addSheet(*doc, "Third");
  doc->changed = false;
  return doc;
}

TEST(Sheets, SheetValuesOverrideTheBaseOneByOne) {
  DocumentPtr doc = threeSheets();
  // A size left at 0 takes the base value, while origin and Z zero count when hasOrigin and
  // hasZZero are set.
  Sheet thin;
  thin.thickness = 12;
  Sheet tall;
  tall.height = 500;
  tall.hasOrigin = true;
  tall.origin = soCenter;
  tall.hasZZero = true;
  tall.zZero = zzMachineBed;
  setSheetStock(*doc, 1, thin);
  setSheetStock(*doc, 2, tall);
  EXPECT_TRUE(doc->changed);

  JobSetup one = sheetJobSetup(*doc, 1);
  EXPECT_EQ(one.width, 300);
  EXPECT_EQ(one.height, 200);
  EXPECT_EQ(one.thickness, 12);
  EXPECT_EQ(one.origin, soBottomLeft);
  EXPECT_EQ(doc->baseThickness, 18);
  EXPECT_EQ(sheetSize(*doc, 2).x, 300);  // width 0 leaves the base width
  EXPECT_EQ(sheetSize(*doc, 2).y, 500);
  EXPECT_EQ(sheetOrigin(*doc, 2), soCenter);
  EXPECT_EQ(sheetZZero(*doc, 2), zzMachineBed);
  EXPECT_EQ(sheetThickness(*doc, 2), 18);
  // Numbers outside 0 to 2 are no error when reading: they give the base values and an empty
  // record.
  for (std::int64_t outside : {-1, 3, 100}) {
    EXPECT_EQ(sheetThickness(*doc, outside), 18);
    EXPECT_EQ(sheetSize(*doc, outside).y, 200);
    EXPECT_EQ(sheetOrigin(*doc, outside), soBottomLeft);
    EXPECT_EQ(sheetAt(*doc, outside), Sheet{});
  }
  EXPECT_EQ(doc->job.thickness, 18);  // sheet 0 is active
  activateSheet(*doc, 1);
  EXPECT_EQ(doc->job.thickness, 12);
  EXPECT_EQ(baseJobSetup(*doc).thickness, 18);
}

TEST(Sheets, SetSheetStockOutsideTheSheetsDoesNothing) {
  DocumentPtr doc = threeSheets();
  Sheet thin;
  thin.thickness = 12;
  // Sheets count from 0, so 3 is the first number past the three sheets.
  setSheetStock(*doc, 3, thin);
  setSheetStock(*doc, -1, thin);
  EXPECT_TRUE(doc->sheets.empty());
  EXPECT_FALSE(doc->changed);
  setSheetStock(*doc, 2, thin);
  EXPECT_EQ(doc->sheets.size(), 3u);  // lengthened with empty records
  EXPECT_EQ(doc->sheets[0], Sheet{});
}

TEST(Sheets, SetJobSetupKeepsTheActiveSheetsOwnValues) {
  DocumentPtr doc = threeSheets();
  Sheet thin;
  thin.thickness = 12;
  setSheetStock(*doc, 1, thin);
  activateSheet(*doc, 1);
  // The copy starts with the merged thickness 12. The 25 goes to the base, where sheets without
  // their own thickness take it, while sheet 1 keeps its 12. It has no width of its own, so the
  // 400 shows in job.
  JobSetup job = doc->job;
  job.thickness = 25;
  job.width = 400;
  job.name = "Sign";
  setJobSetup(*doc, job);
  EXPECT_EQ(doc->job.thickness, 12);
  EXPECT_EQ(doc->baseThickness, 25);
  EXPECT_EQ(doc->job.width, 400);
  EXPECT_EQ(doc->job.name, "Sign");
}

TEST(Sheets, SetActiveStockWritesWhereTheActiveSheetTakesEachValue) {
  DocumentPtr doc = threeSheets();
  // Height alone is overridden, but width and height are written as one size: 350 and 450 both go
  // to the sheet, and the base width stays 300.
  Sheet tall;
  tall.height = 500;
  tall.hasZZero = true;
  setSheetStock(*doc, 1, tall);
  activateSheet(*doc, 1);
  doc->changed = false;
  setActiveStock(*doc, {350, 450}, 10, soTopLeft, zzMachineBed);
  EXPECT_EQ(doc->sheets[1].width, 350);  // the sheet overrode the size
  EXPECT_EQ(doc->sheets[1].height, 450);
  EXPECT_EQ(doc->baseWidth, 300);
  EXPECT_EQ(doc->baseThickness, 10);  // the sheet did not override these
  EXPECT_EQ(doc->baseOrigin, soTopLeft);
  EXPECT_EQ(doc->sheets[1].zZero, zzMachineBed);
  EXPECT_EQ(doc->baseZZero, zzMaterialSurface);
  EXPECT_EQ(doc->job.width, 350);
  EXPECT_EQ(doc->job.thickness, 10);
  EXPECT_EQ(doc->job.zZero, zzMachineBed);
  // This sheet has no thickness of its own, so the value goes to the base. Neither this call nor
  // setActiveStock raises changed.
  setStockThickness(*doc, 6);
  EXPECT_EQ(doc->baseThickness, 6);
  EXPECT_EQ(doc->job.thickness, 6);
  EXPECT_FALSE(doc->changed);

  activateSheet(*doc, 2);  // no record: all to the base
  setActiveStock(*doc, {1, 2}, 3, soCenter, zzMachineBed);
  EXPECT_EQ(doc->baseWidth, 1);
  EXPECT_EQ(doc->baseZZero, zzMachineBed);
  // Writing to the base adds no record for sheet 2, so the list still ends at sheet 1.
  EXPECT_EQ(doc->sheets.size(), 2u);
}

TEST(Sheets, NamesMaterialsAndActivation) {
  DocumentPtr doc = newDocument();
  addSheet(*doc, "Back");
  EXPECT_EQ(sheetName(*doc, 1), "Back");
  // Without a stored name the text is made from the index plus one, even out of range: 4 gives
  // Sheet 5 and -1 gives Sheet 0.
  EXPECT_EQ(sheetName(*doc, 4), "Sheet 5");
  EXPECT_EQ(sheetName(*doc, -1), "Sheet 0");
  addSheet(*doc, "");
  doc->changed = false;
  // The result is the index of the new sheet, and the default name counts from one, so index 3
  // becomes Sheet 4.
  EXPECT_EQ(addSheet(*doc, ""), 3);
  EXPECT_EQ(doc->sheetNames.back(), "Sheet 4");
  EXPECT_TRUE(doc->changed);
  EXPECT_TRUE(doc->sheets.empty() && doc->sheetNotes.empty());

  doc->job.material = "MDF";
  Sheet oak;
  oak.material = "Oak";
  setSheetStock(*doc, 2, oak);
  EXPECT_EQ(sheetMaterial(*doc, 2), "Oak");
  EXPECT_EQ(sheetMaterial(*doc, 1), "MDF");
  EXPECT_EQ(sheetMaterial(*doc, 9), "MDF");

  doc->changed = false;
  // The index is clamped to the four sheets: 10 becomes 3 and -4 becomes 0. With no names left it
  // is 0 too. Switching sheets doesn't count as a change to the document.
  activateSheet(*doc, 10);
  EXPECT_EQ(doc->activeSheet, 3);
  activateSheet(*doc, -4);
  EXPECT_EQ(doc->activeSheet, 0);
  doc->sheetNames.clear();
  activateSheet(*doc, 2);
  EXPECT_EQ(doc->activeSheet, 0);
  EXPECT_FALSE(doc->changed);
}

// Deleting sheet 1 sends what lay on it to sheet 0 and moves sheet 2 down, so 0, 1, 2 become 0, 0,
// 1. Children are checked as well because they hold their own sheet number.
TEST(Sheets, DeleteSheetRenumbersObjectsToolpathsAndTabs) {
  DocumentPtr doc = threeSheets();
  std::vector<DocObjectPtr> objects;
  for (std::int64_t sheet : {0, 1, 2}) {
    DocObjectPtr group = test::groupObject(0, {test::pathObject(0, test::squarePath(0, 0, 1))});
    addObject(*doc, group);
    setSheet(*group, sheet);
    objects.push_back(group);
    ToolpathPtr tp = newToolpath("T", "Profile", nullptr);
    tp->sheet = sheet;
    doc->toolpaths.push_back(tp);
    ModelTab tab;
    tab.sheet = sheet;
    doc->modelTabs.push_back(tab);
  }
  Sheet thin;
  thin.thickness = 9;
  setSheetStock(*doc, 2, thin);
  activateSheet(*doc, 2);
  doc->changed = false;

  deleteSheet(*doc, 1);
  const std::int64_t expected[] = {0, 0, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(objects[i]->sheet, expected[i]);
    EXPECT_EQ(objects[i]->children[0]->sheet, expected[i]);
    EXPECT_EQ(doc->toolpaths[i]->sheet, expected[i]);
    EXPECT_EQ(doc->modelTabs[i].sheet, expected[i]);
  }
  EXPECT_EQ(doc->sheetNames, (std::vector<std::string>{"Sheet 1", "Third"}));
  EXPECT_EQ(doc->sheets.size(), 2u);
  EXPECT_EQ(doc->sheets[1].thickness, 9);
  // The same sheet stays active under its new number, so its thickness of 9 stays in job.
  EXPECT_EQ(doc->activeSheet, 1);
  EXPECT_EQ(doc->job.thickness, 9);
  EXPECT_TRUE(doc->changed);

  // Deleting the active sheet itself makes sheet 0 active, and job returns to the base thickness
  // of 18.
  activateSheet(*doc, 1);
  deleteSheet(*doc, 1);
  EXPECT_EQ(doc->activeSheet, 0);
  EXPECT_EQ(doc->job.thickness, 18);
  EXPECT_EQ(doc->modelTabs[2].sheet, 0);
}

TEST(Sheets, TheFirstSheetAndMissingSheetsCannotBeDeleted) {
  for (std::int64_t i : {0, -1, 3, 7}) {
    DocumentPtr doc = threeSheets();
    deleteSheet(*doc, i);
    EXPECT_EQ(doc->sheetNames.size(), 3u) << i;
    EXPECT_FALSE(doc->changed) << i;
  }
}

TEST(Sheets, ADeletedSheetsNoteJoinsTheFirstSheets) {
  struct Case {
    std::string first;
    std::string removed;
    std::string merged;
  };
  // The first note loses its trailing white space and is followed by a blank line and the removed
  // note, which keeps its own spaces. If one of the two is only white space, the other stands
  // without a blank line.
  const Case cases[] = {
      {"Intro  \n", "Part B\n", "Intro\n\nPart B\n"},
      {"", "  Part B", "  Part B"},
      {" \t\n", "Part B", "Part B"},
      {"Intro", " \n\t", "Intro"},
  };
  for (const Case& c : cases) {
    DocumentPtr doc = threeSheets();
    setSheetNote(*doc, 0, c.first);
    setSheetNote(*doc, 1, c.removed);
    setSheetNote(*doc, 2, "Third's");
    deleteSheet(*doc, 1);
    EXPECT_EQ(sheetNote(*doc, 0), c.merged) << c.removed;
    EXPECT_EQ(sheetNote(*doc, 1), "Third's");
    EXPECT_EQ(doc->sheetNotes.size(), 2u);
  }
}

TEST(Sheets, Notes) {
  DocumentPtr doc = newDocument();
  addSheet(*doc, "");
  doc->changed = false;
  setSheetNote(*doc, 5, "lost");
  setSheetNote(*doc, 2, "lost");
  EXPECT_FALSE(doc->changed);
  EXPECT_TRUE(doc->sheetNotes.empty());
  EXPECT_FALSE(hasNotes(*doc));

  // White space is stored and raises changed, but hasNotes doesn't count it. The list grows to
  // reach index 1, with an empty note for sheet 0.
  setSheetNote(*doc, 1, " \t\r\n\v\f");
  EXPECT_TRUE(doc->changed);
  EXPECT_EQ(doc->sheetNotes, (std::vector<std::string>{"", " \t\r\n\v\f"}));
  EXPECT_FALSE(hasNotes(*doc));
  EXPECT_EQ(sheetNote(*doc, 7), "");

  // A negative index means the notes of the project and not of a sheet, here -1 for writing and -3
  // for reading.
  setSheetNote(*doc, -1, "Project");
  EXPECT_EQ(doc->notes, "Project");
  EXPECT_EQ(sheetNote(*doc, -3), "Project");
  EXPECT_TRUE(hasNotes(*doc));
  doc->notes.clear();
  setSheetNote(*doc, 0, ".");
  EXPECT_TRUE(hasNotes(*doc));
}

}  // namespace
}  // namespace torlen
