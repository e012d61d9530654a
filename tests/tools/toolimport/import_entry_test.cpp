/*
 * Checks what happens around the separate format readers: telling the formats apart by content,
 * and finding a shank diameter for tools that lack one. Shank sizes are first tested as plain
 * text, then as a pass over finished items that may draw on the item's name, its folder or the
 * library's file name. The later tests send whole files through importToolLibrary, which reads
 * them and then runs that pass. The last test needs TORLEN_SOURCE_DIR in the environment to find
 * the seed files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/error_text.h"
#include "tools/sqlite/sqlite_db.h"
#include "tools/toolimport/toolimport.h"

namespace torlen {
namespace {

// The size has to stand before the word shank, so "shank 6mm" gives 0, the value for nothing
// found. Mixed numbers add up, as in 1 1/4 in = 1.25 × 25.4 = 31.75, and U+2215 works as a
// fraction slash because folder names carry it. A zero denominator also gives 0, and a 150 mm
// shank is passed over for the 6 mm one after it.
TEST(ImportEntry, ShankFromText) {
  const struct {
    const char* text;
    double mm;
  } cases[] = {
      {"Bit 1/4\" shank", 6.35},
      {"8mm Shank end mill", 8},
      {"shank 6mm", 0},
      {"150mm shank, 6 mm shank", 6},
      {"1 1/4 in shank", 31.75},
      {"1\u22152in shank", 12.7},
      {"0.5 inches shank", 12.7},
      {"x/0 mm shank", 0},
      {"no shank here", 0},
      {"1/0 mm shank", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(shankFromText(c.text), c.mm) << c.text;
}

// Builds an end mill item by hand, so the shank pass can be tested without any file. Tests change
// the kind, units or shank afterwards.
ImportItem itemOf(const char* name, double diameter, const char* folder = "") {
  ImportItem item;
  item.tool = newTool(name, tkEndMill, diameter);
  item.description = name;
  item.folder = folder;
  return item;
}

TEST(ImportEntry, ShankPass) {
  ToolImportResult result;
  result.items = {itemOf("Quarter 1/4\" shank", 6),
                  itemOf("Set", 6),
                  itemOf("Laser", 0.1),
                  itemOf("Big", 25),
                  itemOf("Big inch", 25),
                  itemOf("Small", 6),
                  itemOf("Deep", 6, "Router bits/1\u22152in shank")};
  result.items[1].tool->shankDiameter = 3;
  result.items[2].tool->kind = tkLaser;
  result.items[4].tool->inchUnits = true;
  guessShankDiameters(result, "library.csv");
  // In order: the size in the name, a shank already set to 3, a laser left alone, 12 for a 25 mm
  // cutter, 12.7 for the same cutter in inches, 0 for a small one, and the half inch named in the
  // folder.
  const double want[] = {6.35, 3, 0, 12, 12.7, 0, 12.7};
  for (std::size_t i = 0; i < result.items.size(); ++i) {
    EXPECT_DOUBLE_EQ(result.items[i].tool->shankDiameter, want[i]) << i;
  }
  EXPECT_FALSE(result.items[0].tool->shankGuessed);
  // shankGuessed marks a value that rests on the cutter's size alone. A shank read from text, as
  // in item 0, does not set it.
  EXPECT_TRUE(result.items[3].tool->shankGuessed);
  EXPECT_TRUE(result.items[5].tool->shankGuessed);
  EXPECT_FALSE(result.items[2].tool->shankGuessed);

  ToolImportResult named;
  named.items = {itemOf("Small", 6)};
  // When neither name nor folder tells the shank, the library's file name does, and that still
  // counts as stated and not guessed.
  guessShankDiameters(named, "Bits 8mm shank.vtdb");
  EXPECT_EQ(named.items[0].tool->shankDiameter, 8);
  EXPECT_FALSE(named.items[0].tool->shankGuessed);
}

TEST(ImportEntry, DetectionByFirstBytes) {
  ToolImportResult result;
  // The name tools.txt fits none of the formats, so the content alone has to decide.
  const auto import = [&](const std::string& text) {
    importToolLibrary(Bytes(text.begin(), text.end()), "tools.txt", result);
  };
  import("name,type,diameter,cornerradius\nA,end,6,0\n");
  ASSERT_EQ(result.items.size(), 1u);
  // The flag shows that importToolLibrary runs the shank pass after the CSV reader.
  EXPECT_TRUE(result.items[0].tool->shankGuessed);
  for (const char* bad : {"", "x", "hello world", "\xEF\xBB\xBF{}"}) {
    EXPECT_EQ(test::valueErrorOf([&] { import(bad); }), "not a tool library Torlen reads") << bad;
  }
  // A short file is only tested as Carbide Create text.
  EXPECT_EQ(test::valueErrorOf([&] { import("ab\xFF\xFFtpmD"); }),
            "not a tool library Torlen reads");
  // The tables hold only a few columns, there is no material table, and no cutting data are
  // linked. The tool must still import, with its folder and a guessed shank.
  const Bytes vtdb = test::pythonDatabase(R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute('CREATE TABLE tool_tree_entry(id, name, parent_group_id, tool_geometry_id, sibling_order)')
db.execute('CREATE TABLE tool_geometry(id, tool_type, units, name_format, diameter)')
db.execute('CREATE TABLE tool_entity(tool_geometry_id, tool_cutting_data_id, material_id)')
db.execute('CREATE TABLE tool_cutting_data(id, feed_rate)')
db.execute("INSERT INTO tool_tree_entry VALUES ('1', 'Bits', '', NULL, 0), ('2', '', '1', 'g', 0)")
db.execute("INSERT INTO tool_geometry VALUES ('g', 1, 0, 'End mill 25', 25)")
db.commit()
)py");
  importToolLibrary(vtdb, "x.vtdb", result);
  ASSERT_EQ(result.items.size(), 1u);
  EXPECT_EQ(result.items[0].folder, "Bits");
  EXPECT_EQ(result.items[0].tool->shankDiameter, 12);
}

// The fuzzing seeds are sound libraries of each kind.
TEST(ImportEntry, SeedFilesImport) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  // Stops the test here when the variable is unset, because a path cannot be built from a null
  // pointer.
  ASSERT_NE(source, nullptr);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(source) /
                                                               "tests/fixtures/toolimport")) {
    if (entry.path().filename().string().find('-') != std::string::npos) continue;  // findings
    ToolImportResult result;
    importToolLibrary(test::readFile(entry.path()), entry.path().filename().string(), result);
    EXPECT_EQ(result.items.size(), 2u) << entry.path();
    // front() is evaluated only when the check fails, and then there is at least one warning to
    // show.
    EXPECT_TRUE(result.warnings.empty()) << entry.path() << ": " << result.warnings.front();
    ++files;
  }
  // Without this count an empty directory would pass. It has to change whenever a seed is added or
  // removed.
  EXPECT_EQ(files, 5);
}

}  // namespace
}  // namespace torlen
