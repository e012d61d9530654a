/*
 * Pins down how a whole project is read from JSON and written back. Most tests add a few keys to a
 * minimal project, read it and check the repairs: defaults for missing or damaged values, sheet
 * numbers brought into range, and counters raised above the ids in use. Others build a document,
 * write it and compare the exact JSON, including the order of the keys and which ones are left
 * out.
 */
#include "document/projectjson/project_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "document/document_fixtures.h"
#include "document/sheets.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// The text is inserted directly after the format value, so it must be empty or begin with a comma.
DocumentPtr read(std::string_view extra) {
  return documentFromJson(Json::parse(R"({"format": "torlen")" + std::string(extra) + "}"));
}

// Catches only FileFormatError. A missing key or another failure leaves the function and fails the
// test, so "no error" really means that the document was read.
std::string formatErrorOf(const Json& node) {
  try {
    documentFromJson(node);
  } catch (const FileFormatError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ProjectJson, FormatAndVersion) {
  struct Case {
    const char* json;
    const char* message;
  };
  const std::string newer = "it was saved by a newer version of Torlen (project format ";
  // A whole number too large for 64 bits is parsed as a real, yet it must still be refused and
  // shown with all its digits. Versions of 0 or below and the real 2.0 are let through, although 2
  // is above the newest known version.
  const Case cases[] = {
      {R"({"format": "Torlen"})", "it is not a Torlen project file"},
      {R"({"version": 1})", "it is not a Torlen project file"},
      {R"([1])", "it is not a Torlen project file"},
      {R"({"format": "torlen", "version": 7})",
       "it was saved by a newer version of Torlen (project format 7; this version reads up to 1)"},
      {R"({"format": "torlen", "version": 18446744073709551615})",
       "it was saved by a newer version of Torlen (project format 18446744073709551615; this "
       "version reads up to 1)"},
      {R"({"format": "torlen", "version": 100000000000000000000})",
       "it was saved by a newer version of Torlen (project format 100000000000000000000; this "
       "version reads up to 1)"},
      {R"({"format": "torlen", "version": 0})", "no error"},
      {R"({"format": "torlen", "version": -5})", "no error"},
      {R"({"format": "torlen", "version": 2.0})", "no error"},
      {R"({"format": "torlen", "version": -99999999999999999999})", "no error"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatErrorOf(Json::parse(c.json)), c.message) << c.json;
  EXPECT_EQ(formatErrorOf(Json()), "it is not a Torlen project file");
}

TEST(ProjectJson, DefaultsOfAnEmptyProject) {
  const DocumentPtr doc = read("");
  ASSERT_EQ(doc->layers.size(), 1u);
  EXPECT_EQ(doc->layers[0]->name, "Layer 1");
  EXPECT_EQ(doc->layers[0]->id, 1);
  EXPECT_EQ(doc->layers[0]->color, (Rgb{0.1f, 0.1f, 0.1f}));
  EXPECT_EQ(doc->activeLayer, 1);
  // The layer that is added has taken id 1.
  EXPECT_EQ(doc->nextId, 2);
  EXPECT_EQ(doc->sheetNames, std::vector<std::string>{"Sheet 1"});
  EXPECT_EQ(doc->job.name, "Untitled");
  EXPECT_EQ(doc->job.width, 300);
  EXPECT_EQ(doc->job.thickness, 18);
  // A missing key reads as true, although a new document is written with false. The key therefore
  // has to be written even when it's false.
  EXPECT_TRUE(doc->job.flipHorizontal);
  EXPECT_EQ(doc->tabLength, 20);
  EXPECT_EQ(doc->undoLimit, 100);
  EXPECT_FALSE(read(R"(, "job": {"flipHorizontal": false})")->job.flipHorizontal);
  // Unknown names fall back to the default, here because "Inches" isn't a name the reader knows.
  EXPECT_EQ(read(R"(, "job": {"units": "Inches"})")->job.units, unMm);
  EXPECT_EQ(read(R"(, "job": {"resolution": "Low", "width": "inf"})")->job.resolution, rsLow);
  // The text "inf" isn't taken as infinity; the width falls back to 300.
  EXPECT_EQ(read(R"(, "job": {"width": "inf"})")->job.width, 300);
  // The entry 7 is passed over, and layer id 4 lifts nextId from 2 to 5.
  EXPECT_EQ(read(R"(, "nextId": 2.0, "layers": [7, {"id": 4, "color": [1, 2]}])")->nextId, 5);
}

TEST(ProjectJson, SheetsAndTheirStock) {
  EXPECT_EQ(read(R"(, "sheets": [])")->sheetNames, std::vector<std::string>{"Sheet 1"});
  // An active sheet past the end becomes the last one, here 9 becomes 2, and a negative one
  // becomes the first.
  EXPECT_EQ(read(R"(, "sheets": ["a", "b", "c"], "activeSheet": 9)")->activeSheet, 2);
  EXPECT_EQ(read(R"(, "sheets": ["a", 3], "activeSheet": -1)")->activeSheet, 0);
  const DocumentPtr doc = read(R"(, "sheets": ["a", "b", "c"], "activeSheet": 1,
      "job": {"thickness": 12, "origin": "Center"},
      "sheetStock": [{}, {"thickness": 6, "origin": "Top Left", "zZero": "bed"}, {}, {}, {}],
      "sheetNotes": ["x", "y", "z", "w"])");
  // Five stock entries and four notes are cut to the three sheets.
  EXPECT_EQ(doc->sheets.size(), 3u);
  EXPECT_EQ(doc->sheetNotes.size(), 3u);
  // Sheet 1 is active, so the job shows its thickness of 6 while the base keeps the job's own 12.
  EXPECT_EQ(doc->baseThickness, 12);
  EXPECT_EQ(doc->job.thickness, 6);
  EXPECT_EQ(doc->job.origin, soTopLeft);
  EXPECT_TRUE(doc->sheets[1].hasOrigin);
  // "bed" isn't a known name, so the sheet counts as having no zero of its own.
  EXPECT_FALSE(doc->sheets[1].hasZZero);
  const Json back = documentToJson(*doc);
  // Saving writes the base stock as the job, so the active sheet's values don't leak into it.
  EXPECT_EQ(back["job"]["thickness"], 12.0);
  EXPECT_EQ(back["job"]["origin"], "Center");
  EXPECT_EQ(back["sheetStock"][1].dump(),
            R"({"material":"","skin":"","thickness":6.0,"origin":"Top Left"})");

  DocumentPtr sized = newDocument();
  addSheet(*sized, "two");
  Sheet tall;
  tall.height = 10;
  setSheetStock(*sized, 1, tall);
  // Setting one of the two sizes is enough for both to be written, here with a width of 0.
  EXPECT_EQ(documentToJson(*sized)["sheetStock"][1].dump(),
            R"({"material":"","skin":"","thickness":0.0,"width":0.0,"height":10.0})");
  EXPECT_EQ(documentToJson(*sized)["sheetStock"][0].dump(),
            R"({"material":"","skin":"","thickness":0.0})");
  setSheetStock(*sized, 1, Sheet{});
  // Once the only stock that was set is empty again, the whole list is left out.
  EXPECT_FALSE(documentToJson(*sized).contains("sheetStock"));
  EXPECT_FALSE(documentToJson(*sized).contains("sheetNotes"));
}

TEST(ProjectJson, NoteFiles) {
  DocumentPtr doc = newDocument();
  doc->notes = "see embedded:a.png";
  addSheet(*doc, "two");
  setSheetNote(*doc, 1, "and embedded:c.png");
  doc->noteFiles = {{"a.png", {1, 2}}, {"b.png", {3}}, {"c.png", {4}}};
  const Json node = documentToJson(*doc);
  // AQI= holds the bytes 1 and 2, BA== the byte 4. b.png is missing because no note refers to it,
  // while c.png is kept by the note of the second sheet.
  EXPECT_EQ(node["noteFiles"].dump(), R"({"a.png":"AQI=","c.png":"BA=="})");
  EXPECT_EQ(node["sheetNotes"], Json::parse(R"(["", "and embedded:c.png"])"));
  Json damaged = node;
  // Bad base64 and a value that isn't a text each cost only their own file.
  damaged["noteFiles"]["a.png"] = "not base64!";
  damaged["noteFiles"]["d.png"] = 5;
  const DocumentPtr back = documentFromJson(damaged);
  ASSERT_EQ(back->noteFiles.size(), 1u);
  EXPECT_EQ(back->noteFiles[0].name, "c.png");
  EXPECT_EQ(back->noteFiles[0].bytes, Bytes{4});
}

TEST(ProjectJson, TheExampleMarkIsKeptOnlyWhereSet) {
  DocumentPtr doc = newDocument();
  EXPECT_FALSE(documentToJson(*doc).contains("demo"));
  doc->demo = true;
  const Json node = documentToJson(*doc);
  // The mark is written as a plain true, and a document without it has no such key at all.
  EXPECT_EQ(node["demo"], true);
  EXPECT_TRUE(documentFromJson(node)->demo);
}

TEST(ProjectJson, ModelTabs) {
  const DocumentPtr doc = read(R"(, "nextPart": 2, "sheets": ["a", "b"], "modelTabs": {"width": 5,
      "items": [{"dx": 0, "dy": 0, "part": 40}, {"dx": 3, "dy": 4, "length": -2, "part": 9,
      "sheet": 5}, {"dx": 1, "dy": 0, "top": "nan", "sheet": 1, "thickness": "nan",
      "part": 9223372036854775807}, {"dx": "nan", "dy": 1}]})");
  // Of four items the first is dropped, as 0, 0 gives no direction. The last stays, since its
  // "nan" reads as 0 and dy is still 1.
  ASSERT_EQ(doc->modelTabs.size(), 3u);
  EXPECT_EQ(doc->tabLength, 0);
  EXPECT_EQ(doc->tabWidth, 5);
  EXPECT_EQ(doc->tabInward, 2);
  const ModelTab& a = doc->modelTabs[0];
  // 3, 4 has length 5 and is scaled to 0.6, 0.8.
  EXPECT_DOUBLE_EQ(a.dx, 0.6);
  EXPECT_DOUBLE_EQ(a.dy, 0.8);
  EXPECT_EQ(a.length, 0);
  // The item has no width and takes the 5 of the record around it.
  EXPECT_EQ(a.width, 5);
  EXPECT_EQ(a.sheet, 0);  // repaired like objects'
  EXPECT_EQ(doc->modelTabs[1].sheet, 1);
  // The presence of the key sets the flag, even though its value "nan" can only be read as 0.
  EXPECT_TRUE(doc->modelTabs[1].hasTop);
  EXPECT_EQ(doc->modelTabs[1].top, 0);
  EXPECT_EQ(doc->modelTabs[2].dy, 1);
  // Raised above every tab's part, held at the largest integer.
  EXPECT_EQ(doc->nextPart, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(read(R"(, "modelTabs": {"items": [{"dx": 1, "part": 6}]})")->nextPart, 7);
}

TEST(ProjectJson, RepairsAndIds) {
  const DocumentPtr doc = read(R"(, "sheets": ["a", "b"], "nextId": 4,
      "layers": [{"id": 1}, {"id": 3}],
      "objects": [{"id": 1, "path": {}}, "junk", {"id": 7, "kind": "group", "sheet": 5,
                   "children": [{"id": 12, "sheet": 1, "path": {}}]}],
      "toolpaths": [{"tool": {}, "sheet": -1}, 3])");
  ASSERT_EQ(doc->objects.size(), 2u);
  // The stored 4 is too low: ids are also sought within groups, where the child's 12 is the
  // highest.
  EXPECT_EQ(doc->nextId, 13);
  EXPECT_EQ(doc->objects[1]->sheet, 0);
  // Sheet 1 exists, but the child ends up on the sheet of its group, which was itself repaired
  // from 5 to 0.
  EXPECT_EQ(doc->objects[1]->children[0]->sheet, 0);
  ASSERT_EQ(doc->toolpaths.size(), 1u);
  EXPECT_EQ(doc->toolpaths[0]->sheet, 0);
  // An id at the int64 maximum leaves nextId there: the next id fails.
  const DocumentPtr full = read(R"(, "objects": [{"id": 9223372036854775807, "path": {}}])");
  EXPECT_EQ(full->nextId, std::numeric_limits<std::int64_t>::max());
  EXPECT_THROW(newObjectId(*full), OverflowError);
  // Ids outside int64 read as the default.
  EXPECT_EQ(read(R"(, "objects": [{"id": 9223372036854775808, "path": {}}])")->objects[0]->id, 0);
}

TEST(ProjectJson, KeyOrderOfTheTopLevel) {
  DocumentPtr doc = newDocument();
  // Gives the optional keys something to write. Nothing is set for noteFiles and sheetStock, so
  // they don't appear in the list.
  doc->modelTabs.push_back({});
  doc->quotes.push_back({});
  doc->sheetNotes = {"n"};
  std::vector<std::string> keys;
  const Json node = documentToJson(*doc);
  for (const auto& [key, value] : node.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "job", "layers", "activeLayer",
                                            "nextId", "nextPart", "objects", "toolpaths",
                                            "activeSide", "sheets", "activeSheet", "guides",
                                            "notes", "modelTabs", "sheetNotes", "quotes"}));
  EXPECT_EQ(documentToJson(*doc)["job"].dump(),
            R"({"name":"Untitled","units":"mm","width":300.0,"height":200.0,"thickness":18.0,)"
            R"("origin":"Bottom Left","zZero":"Material Surface","resolution":"Standard",)"
            R"("modelingPlane":0.0,"notes":"","doubleSided":false,"flipHorizontal":false,)"
            R"("material":"","skin":""})");
}

TEST(ProjectJson, NonFiniteRealsAreWrittenAsTexts) {
  DocumentPtr doc = newDocument();
  doc->guides = {{true, std::nan("")}, {false, -std::numeric_limits<double>::infinity()}};
  const Json node = documentToJson(*doc);
  // JSON has no numbers for NaN and infinity, so they're written as texts.
  EXPECT_EQ(node["guides"].dump(), R"([{"v":true,"pos":"nan"},{"v":false,"pos":"-inf"}])");
  const DocumentPtr back = documentFromJson(node);
  // The texts are read as 0, so such a value isn't restored, but the guide itself is kept.
  EXPECT_EQ(back->guides, (std::vector<Guide>{{true, 0}, {false, 0}}));
}

}  // namespace
}  // namespace torlen
