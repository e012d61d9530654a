// Oracle: tool databases written by SQLite (Python's sqlite3 module) in Vectric's tables, with
// form-tool outlines packed by Python's struct.
#include <gtest/gtest.h>

#include "support/error_text.h"
#include "tools/sqlite/sqlite_db.h"
#include "tools/toolimport/toolimport_steps.h"

namespace torlen {
namespace {

// The tree lists one geometry twice (t1 and t5) and has a near copy of it under another id (t10),
// to test merging. Groups c1 and c2 are each other's parent. An outline is a 20-byte header
// followed by spans of 36 bytes, with 8 more for the bulge of kind 2. The bulge 0.4142 is tan
// 22.5°, a quarter circle. The CAST statements store bytes that are not valid UTF-8 as text, which
// binding a Python string would not do.
constexpr const char* kMakeVtdb = R"py(
import sqlite3, struct, sys
db = sqlite3.connect(sys.argv[1])
db.executescript('''
CREATE TABLE tool_tree_entry(id TEXT, name TEXT, parent_group_id TEXT, tool_geometry_id TEXT, sibling_order INTEGER);
CREATE TABLE tool_geometry(id TEXT, tool_type INTEGER, units INTEGER, name_format TEXT, diameter REAL, tip_radius REAL,
  included_angle REAL, flat_diameter REAL, outline BLOB, num_flutes INTEGER, flute_length REAL, neck_length REAL, notes TEXT);
CREATE TABLE tool_entity(tool_geometry_id TEXT, tool_cutting_data_id TEXT, material_id TEXT);
CREATE TABLE tool_cutting_data(id TEXT, feed_rate REAL, length_units INTEGER, rate_units INTEGER, plunge_rate REAL,
  spindle_speed REAL, stepdown REAL, stepover REAL, tool_number INTEGER);
CREATE TABLE material(id TEXT, name TEXT);
''')
def outline(version, spans):
    out = struct.pack('<I8sI4s', version, b'\0' * 8, len(spans), b'\0' * 4)
    for s in spans:
        out += struct.pack('<I4d', s[0], *s[1:5]) + (struct.pack('<d', s[5]) if s[0] == 2 else b'')
    return out
good = outline(1, [(1, 0, 0, 5, 0), (2, 5, 0, 5, 4, 0.4142135623730951), (1, 5, 4, 3, 8)])
tree = [
  ('g1', 'Hardwood', '', None, 0),
  ('g2', 'Metric / Imperial', 'g1', None, 0),
  ('g3', 'a', '', None, 0),
  ('t1', '', 'g1', 'end', 2),
  ('t2', '', 'g1', 'inch', 1),
  ('t3', '', '', 'vbit', 0),
  ('t4', '', 'g2', 'eng', 0),
  ('t5', '', 'g1', 'end', 3),
  ('t6', '', 'g3', 'form', 0),
  ('t7', '', 'g3', 'badform', 1),
  ('t8', '', 'g3', 'type12', 2),
  ('t9', '', 'g3', 'type9', 3),
  ('t10', '', 'g3', 'same', 4),
  ('t11', '', '', 'cyc', 0),
  ('c1', 'loop', 'c2', None, 0), ('c2', 'loop', 'c1', None, 0),
  ('t12', '', 'c1', 'cyc2', 0),
]
db.executemany('INSERT INTO tool_tree_entry VALUES (?, ?, ?, ?, ?)', tree)
geometry = [
  ('end', 1, 0, 'End Mill ({Diameter}mm)', 6, None, None, None, None, 3, 20, None, '  cuts well  '),
  ('inch', 1, 1, 'Inch {Diameter}{Units Short} {Bogus|x} {Num Flutes', 0.25, None, None, None, None, None, 1, None, None),
  ('vbit', 3, 0, 'V {Included Angle}  deg', 12.7, None, 60, None, None, 2, None, None, 'V-Bit 60'),
  ('eng', 4, 0, 'Engrave {Side Angle}', 6, None, 30, 0, None, 2, None, None, None),
  ('form', 8, 0, 'Form', 0, None, None, None, good, 2, None, 2, None),
  ('badform', 8, 0, 'Bad form', 0, None, None, None, outline(2, []), 2, None, None, None),
  ('type12', 12, 0, 'Twelve', 6, None, None, None, None, 2, None, None, None),
  ('type9', 9, 0, 'Nine', 6, None, None, None, None, 2, None, None, None),
  ('same', 1, 0, 'End Mill (6mm)', 6.004, None, None, None, None, 3, 20, None, None),
  ('cyc', 0, 0, 'Ball', 3, None, None, None, None, 2, None, None, None),
  ('cyc2', 0, 0, 'Ball two \xff', 4, None, None, None, None, 2, None, None, None),
]
db.executemany('INSERT INTO tool_geometry VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)', geometry)
db.execute("UPDATE tool_geometry SET name_format = CAST(X'42616c6c2074776f20ff' AS TEXT) WHERE id = 'cyc2'")
db.executemany('INSERT INTO tool_entity VALUES (?, ?, ?)', [
  ('end', 'c1', 'm1'), ('end', 'c2', 'm2'), ('end', 'missing', 'm1'), ('inch', 'c3', 'm1'), ('inch', 'c4', 'm1'),
  ('vbit', 'c5', 'm3'), ('vbit', 'c6', 'm9'), ('same', 'c7', 'm1'), ('eng', 'c8', None), ('cyc', 'c9', 'm2')])
db.executemany('INSERT INTO tool_cutting_data VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)', [
  ('c1', 1000, None, 1, 300, 18000, 2, 2.4, 4),
  ('c2', 1200, None, 1, 400, 16000, 3, 2, None),
  ('c3', 40, 1, 4, 10, 18000, 0.1, 0.05, 7),
  ('c4', 1000, 0, 1, 300, 18000, 2, 2.4, None),
  ('c5', 3, None, 2, 1, 12000, 1, 0.5, 0),
  ('c6', None, None, 1, 1, 1, 1, 1, 9),
  ('c7', 900, None, 1, 300, 18000, 2, 2.4, None),
  ('c8', 500, None, 0, 100, 18000, 0.5, 0.1, None),
  ('c9', 800, None, 1, 200, 18000, 1, 1, None)])
db.executemany('INSERT INTO material VALUES (?, ?)', [('m1', 'MDF'), ('m2', 'Steel'), ('m3', 'Acrylic')])
db.execute("UPDATE material SET name = CAST(X'537465656cff' AS TEXT) WHERE id = 'm2'")
db.commit()
)py";

// Returns the first item with that name, or null. The pointer leads into result.items, so it holds
// only as long as that vector is left unchanged.
const ImportItem* itemNamed(const ToolImportResult& result, const std::string& name) {
  for (const ImportItem& item : result.items) {
    if (item.tool->name == name) return &item;
  }
  return nullptr;
}

TEST(VectricImport, ToolsFoldersRatesAndWarnings) {
  const Bytes vtdb = test::pythonDatabase(kMakeVtdb);
  ToolImportResult result;
  // A leftover warning is planted here, and the full comparison below passes only if the reader
  // clears it.
  result.warnings.push_back("left from before");
  vectricToolDatabase(vtdb, result);

  // A cycle of groups stops after 64 folder names.
  std::string loops = "loop";
  // Both groups in the cycle are called loop, so the capped folder is that word 64 times.
  for (int i = 1; i < 64; ++i) loops += "/loop";
  std::vector<std::string> names;
  for (const ImportItem& item : result.items) names.push_back(item.tool->name + " @" + item.folder);
  // Inside a folder sibling_order decides, so Inch (1) comes before End Mill (2) although the tree
  // lists them the other way round. In the Inch name the unknown field {Bogus|x} vanishes with its
  // extra space, and the unclosed brace stays as written. Type 12 gives neither an item nor a
  // warning.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "V 60 deg @", "Ball @", "Inch 0.25\" {Num Flutes @Hardwood",
                       "End Mill (6mm) @Hardwood", "Engrave 15 @Hardwood/Metric \u2215 Imperial",
                       "Form @a", "Ball two \uFFFD @" + loops}));
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{
                "Bad form: its form tool outline does not read (not a version 1 outline)",
                "Nine: Vectric tool type 9 has no Torlen kind"}));

  // Three tree entries end up in this item: t1 and t5 share a geometry, and t10 has a diameter of
  // 6.004, which equals 6 at two decimals. It keeps the folder of the first entry.
  const ImportItem* end = itemNamed(result, "End Mill (6mm)");
  ASSERT_NE(end, nullptr);
  const Tool& e = *end->tool;
  EXPECT_EQ(e.kind, tkEndMill);
  EXPECT_EQ(e.numFlutes, 3);
  EXPECT_EQ(e.fluteLength, 20);
  // The first line of the notes is the name format before its fields are filled in.
  EXPECT_EQ(e.notes, "End Mill ({Diameter}mm)\ncuts well");
  EXPECT_EQ(end->kindText, "Vectric type 1");
  // The folder's material wins over the entity's; the same tool twice (sizes equal to two
  // decimals) is one item with the cutting data of both.
  // The second entry's folder has no material: its entity's MDF is added.
  ASSERT_EQ(e.rates.size(), 2u);
  EXPECT_EQ(e.rates[0].material, "Hardwood");
  EXPECT_EQ(e.rates[1].material, "MDF");
  // This comes from c1, the first cutting data linked to the tool. The 1200 of c2 and the 900 of
  // c7 do not replace it, and the link to a missing id is passed over.
  EXPECT_EQ(e.feedRate, 1000);
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.starts_with("End Mill"); }),
            1);
  EXPECT_EQ(e.toolNumber, 4);

  const Tool& inch = *itemNamed(result, "Inch 0.25\" {Num Flutes")->tool;
  EXPECT_DOUBLE_EQ(inch.diameter, 6.35);
  EXPECT_TRUE(inch.inchUnits);
  EXPECT_EQ(inch.feedUnits, fuInchPerMin);
  // The geometry's units apply here: 1 inch. The pass depth below follows the length unit of its
  // own cutting data, 0.1 inch.
  EXPECT_DOUBLE_EQ(inch.fluteLength, 25.4);
  EXPECT_DOUBLE_EQ(inch.passDepth, 2.54);
  EXPECT_EQ(inch.toolNumber, 7);
  EXPECT_EQ(inch.rates.size(), 1u);  // the mm/min data after the inch/min data are dropped

  const Tool& vbit = *itemNamed(result, "V 60 deg")->tool;
  EXPECT_EQ(vbit.includedAngle, 60);
  // The file says 3 with rate unit 2, which is multiplied by 1000.
  EXPECT_EQ(vbit.feedRate, 3000);
  EXPECT_EQ(vbit.toolNumber, 1);  // a tool number of 0 leaves newTool's
  // The second link names material m9, which the material table does not have, and it leaves no
  // block.
  ASSERT_EQ(vbit.rates.size(), 1u);
  EXPECT_EQ(vbit.rates[0].material, "Acrylic");
  // The file has no flute length, so the height of the cone is used: radius 6.35 over the tangent
  // of half of 60 degrees, about 11.
  EXPECT_NEAR(vbit.fluteLength, 6.35 / std::tan(30 * M_PI / 180), 1e-9);

  const Tool& engraving = *itemNamed(result, "Engrave 15")->tool;
  // An engraving tool whose flat is 0 becomes a V-bit. Its name shows 15, half the included angle
  // of 30.
  EXPECT_EQ(engraving.kind, tkVBit);
  EXPECT_EQ(engraving.feedUnits, fuMmPerSec);
  ASSERT_EQ(engraving.rates.size(), 1u);  // the entity names no material: the folder's
  EXPECT_EQ(engraving.rates[0].material, "Hardwood");
  // Rate unit 0 is kept as mm per second, so the number is not scaled.
  EXPECT_EQ(engraving.feedRate, 500);

  const Tool& ball = *itemNamed(result, "Ball")->tool;
  ASSERT_EQ(ball.rates.size(), 1u);
  EXPECT_EQ(ball.rates[0].material, "Steel\uFFFD");  // the file's text was not UTF-8

  // The stored diameter is 0, so the outline supplies it. The arc from (5, 0) to (5, 4) has a
  // chord of 4 and a radius of 2√2, which puts its widest x at 3 + 2√2, about 5.83.
  const Tool& form = *itemNamed(result, "Form")->tool;
  EXPECT_EQ(form.kind, tkFormTool);
  EXPECT_EQ(form.profile.front().x, 0);
  // A quarter circle bulging out past x = 5 by 2√2 - 2, sampled in 5° steps.
  EXPECT_NEAR(form.diameter, 2 * (3 + 2 * std::sqrt(2.0)), 0.01);
  EXPECT_EQ(form.neckLength, 2);
}

TEST(VectricImport, OutlinesAndNames) {
  // Appends a number with its lowest byte first, the order used in the outline blobs.
  auto le32 = [](Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  Bytes blob;
  le32(blob, 1);
  // resize fills with zeros, which stands in for the eight bytes between version and span count.
  // The next resize pads the header to 20 bytes.
  blob.resize(12);
  le32(blob, 1000000);  // far more spans than the blob holds
  blob.resize(20);
  const std::string text(blob.begin(), blob.end());
  // The blob ends right after its header, so a count of 1000000 must be checked against the bytes
  // present and not trusted for reading or reserving memory.
  EXPECT_EQ(test::valueErrorOf([&] { vectricOutline(text, 1); }), "the outline is cut short");
  // With 19 bytes the header itself is incomplete, and that is reported as a wrong version.
  EXPECT_EQ(test::valueErrorOf([&] { vectricOutline(text.substr(0, 19), 1); }),
            "not a version 1 outline");
  Bytes kind3 = blob;
  // Byte 12 is where the span count starts; these two lines change it from 1000000 to 1.
  kind3[12] = 1;
  kind3[13] = kind3[14] = kind3[15] = 0;
  le32(kind3, 3);
  // 32 zero bytes stand for the four coordinates, so the span is complete and only its kind can be
  // the cause of the error.
  kind3.resize(kind3.size() + 32);
  EXPECT_EQ(test::valueErrorOf([&] { vectricOutline(std::string(kind3.begin(), kind3.end()), 1); }),
            "outline span kind 3 is not known");

  ToolPtr tool = newTool("t", tkVBit, 12.7);
  tool->includedAngle = 90;
  EXPECT_EQ(expandNameFormat("  V  bit ", *tool, false), "V bit");
  // 12.7 mm shows as 0.5 in inches, the side angle is half of 90, and the part of a field after
  // the bar is ignored.
  EXPECT_EQ(expandNameFormat("{Diameter}{Units Short} {Side Angle | x} {Tool Type}", *tool, true),
            "0.5\" 45 V-Bit");
  EXPECT_EQ(expandNameFormat("A {Units} {Open", *tool, false), "A mm {Open");
  EXPECT_EQ(lengthText(6.35, true), "0.25");
  // Lengths are rounded to four decimals, and trailing zeros are left off, as 0.25 above shows.
  EXPECT_EQ(lengthText(1.23456, false), "1.2346");
  EXPECT_EQ(angleText(22.5), "22.5");
}

TEST(VectricImport, MissingTablesFail) {
  // Three of the needed tables exist, so the error has to name the fourth. The material table is
  // absent too but is not what the message complains about.
  const Bytes bare = test::pythonDatabase(R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for t in ['tool_tree_entry', 'tool_geometry', 'tool_entity']: db.execute(f'CREATE TABLE {t}(id)')
db.commit()
)py");
  ToolImportResult result;
  EXPECT_EQ(test::valueErrorOf([&] { vectricToolDatabase(bare, result); }),
            "SQLite file: no table tool_cutting_data");
}

}  // namespace
}  // namespace torlen
