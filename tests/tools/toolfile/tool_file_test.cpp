// Oracle: Python's zlib and json unpack the tool file on their own; the built-in tools are
// checked value by value against their tables.
#include "tools/toolfile/toolfile.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "document/torlenfile.h"
#include "support/error_text.h"
#include "tools/python_oracle.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

// Reads the container with zlib and json and compares every built-in tool with its table row;
// prints one line per difference and then "checked N".
constexpr const char* kCheckBuiltins = R"py(
import json, sys, zlib
data = open(sys.argv[1], 'rb').read()
end = data.index(b'\n')
magic, kind, t, j = data[:end].split(b' ')
assert magic == b'TORLEN1' and kind == b'tools', data[:end]
start = end + 1 + int(t)
doc = json.loads(zlib.decompress(data[start:start + int(j)]))
assert list(doc) == ['format', 'version', 'tools'] and doc['format'] == 'torlen-tools' and doc['version'] == 1
I = '"'
basic = [
 ('End Mill 6mm', 'End Mill', 6, 0, 90, 22, 3, 2.4, 1500, 500, 1, 6, 57),
 ('End Mill 3.175mm (1/8' + I + ')', 'End Mill', 3.175, 0, 90, 12.7, 1.5, 1.2, 1500, 500, 2, 3.175, 38),
 ('End Mill 1.5mm', 'End Mill', 1.5, 0, 90, 4.5, 0.75, 0.6, 800, 300, 3, 3.175, 38),
 ('Ball Nose 6mm', 'Ball Nose', 6, 0, 90, 22, 3, 0.6, 1500, 500, 4, 6, 57),
 ('Ball Nose 3.175mm (1/8' + I + ')', 'Ball Nose', 3.175, 0, 90, 9.525, 1.5, 0.3, 1500, 500, 5, 3.175, 38),
 ('Ball Nose 1.5mm', 'Ball Nose', 1.5, 0, 90, 4.5, 0.75, 0.15, 1000, 500, 6, 3.175, 38),
 ('V-Bit 90deg 12.7mm', 'V-Bit', 12.7, 0, 90, 12.7, 3, 1, 1200, 400, 7, 6.35, 50),
 ('V-Bit 60deg 12.7mm', 'V-Bit', 12.7, 0, 60, 19, 3, 1, 1200, 400, 8, 6.35, 50),
 ('V-Bit 30deg 6.35mm', 'V-Bit', 6.35, 0, 30, 15, 2, 0.5, 1000, 300, 9, 6.35, 50),
 ('Tapered Ball Nose 1mm 5.4deg', 'Tapered Ball Nose', 6, 1, 10.8, 25, 2, 0.1, 1500, 500, 10, 6.35, 75),
 ('Engraving 0.2mm 20deg', 'Engraving', 3.175, 0.2, 20, 10, 0.5, 0.1, 600, 200, 11, 3.175, 38),
 ('Drill 3mm', 'Drill', 3, 0, 118, 33, 3, 1, 300, 300, 12, 3, 61),
 ('Laser 0.1mm', 'Laser', 0.1, 0, 90, 0, 0, 0.1, 1000, 1000, 20, 0, 0),
]
form = [
 ('T-Slot Cutter 20mm', 20, 5, 5, 2, 1200, 300, 21, 8, 20),
 ('Keyhole Cutter 9.5mm (3/8' + I + ')', 9.5, 3.5, 3.5, 1, 900, 250, 22, 6.35, 6),
 ('Dovetail 12.7mm 14deg', 12.7, 12.7, 12.7, 2, 1000, 300, 23, 6.35, 5),
 ('Undercut Cove 16mm (barrel)', 16, 15.401, 4, 2, 1000, 300, 24, 6, 10),
 ('Half-Round Edge 19mm', 19, 15.55, 4, 2, 1000, 300, 25, 8, 8),
 ('Round-Over 6.35mm radius', 25.4, 10.16, 6, 3, 1200, 300, 26, 0, 0),
 ('Classical Moulding 25mm (two beads)', 25, 16.5, 4, 2, 900, 250, 27, 12.7, 6),
 ('Undercut Ball 12mm (lollipop)', 12, 11.553, 3, 1, 900, 250, 28, 6.35, 14),
]
threads = [
 ('Thread Mill M6 x 1.0', 4.8, 12, 0.3, 13, 6, 0, 1.0, 12),
 ('Thread Mill M8 x 1.25', 6, 15, 0.35, 14, 6, 0, 1.25, 12),
 ('Thread Mill 1/4' + I + '-20 UNC', 4.8, 10.16, 0.35, 15, 6.35, 0, 1.27, 8),
 ('Single-Point Thread Mill 60deg 4.8mm', 4.8, 1.5, 0.3, 16, 6, 12, 0, 1),
]
tools = doc['tools']
def check(i, key, want, tol=1e-9):
    got = tools[i].get(key, 0)
    ok = abs(got - want) <= tol if isinstance(want, float) or isinstance(got, float) else got == want
    if not ok: print(i + 1, tools[i]['name'], key, got, 'wanted', want)
assert len(tools) == 25
for i, t in enumerate(tools):
    check(i, 'id', i + 1)
    for key, want in [('inchUnits', False), ('feedUnits', 'mm/min'), ('cornerRadius', 0)]: check(i, key, want)
for i, (name, kind, dia, tip, ang, flute, pas, step, feed, plunge, num, shank, overall) in enumerate(basic):
    laser = kind == 'Laser'
    for key, want in [('name', name), ('kind', kind), ('diameter', dia), ('tipDiameter', tip), ('includedAngle', ang),
                      ('fluteLength', flute), ('passDepth', pas), ('stepover', step), ('feedRate', feed), ('plungeRate', plunge),
                      ('toolNumber', num), ('shankDiameter', shank), ('overallLength', overall), ('numFlutes', 0 if laser else 2),
                      ('spindleSpeed', 0 if laser else 18000), ('power', 100 if laser else 0),
                      ('notes', 'Diameter = beam width (kerf), stepover = line interval' if laser else '')]:
        check(i, key, want)
for k, (name, dia, flute, pas, step, feed, plunge, num, shank, neck) in enumerate(form):
    i = 13 + k
    for key, want in [('name', name), ('kind', 'Form Tool'), ('diameter', dia), ('passDepth', pas), ('stepover', step),
                      ('feedRate', feed), ('plungeRate', plunge), ('toolNumber', num), ('shankDiameter', shank),
                      ('neckLength', neck), ('numFlutes', 2), ('spindleSpeed', 18000), ('includedAngle', 90), ('overallLength', 0)]:
        check(i, key, want)
    check(i, 'fluteLength', flute, 5e-4)
    profile = tools[i]['profile']
    if max(p[0] for p in profile) * 2 != tools[i]['diameter'] or max(p[1] for p in profile) != tools[i]['fluteLength']:
        print(i + 1, 'profile does not give the diameter and flute length')
for k, (name, dia, flute, step, num, shank, neck, pitch, teeth) in enumerate(threads):
    i = 21 + k
    for key, want in [('name', name), ('kind', 'Thread Mill'), ('diameter', dia), ('fluteLength', flute), ('passDepth', flute),
                      ('stepover', step), ('toolNumber', num), ('shankDiameter', shank), ('neckLength', neck),
                      ('threadPitch', pitch), ('threadTeeth', teeth), ('includedAngle', 60), ('numFlutes', 3),
                      ('spindleSpeed', 18000), ('feedRate', 600), ('plungeRate', 300), ('overallLength', 57)]:
        check(i, key, want)
print('checked', len(tools))
)py";

// The record as JSON text, so one comparison covers the fields that are written. nlohmann prints
// doubles with enough digits to read back the same value, so equal text means equal numbers.
std::string toolText(const Tool& tool) { return toolToJson(tool).dump(); }

// The script takes the file apart without the library: a header line with two sizes, a block of
// the first size to skip, then the compressed JSON. A key missing from a tool counts as 0. Floats
// may differ by 1e-9, but the flute lengths of form tools by 5e-4, as their rows hold at most
// three decimals. The row groups start at indexes 0, 13 and 21: 13 + 8 + 4 = 25.
TEST(BuiltinTools, MatchTheirTablesReadBackByPython) {
  const Bytes file = toolFileBytes(builtinTools(), {});
  const std::string printed =
      test::runPythonOn(kCheckBuiltins, std::string(file.begin(), file.end()));
  // Each difference adds a line, so equality with this single line means the checks found none.
  EXPECT_EQ(printed, "checked 25\n");
}

TEST(BuiltinTools, SubListsAreTheTablesWithoutIds) {
  const std::vector<ToolPtr> all = builtinTools(), form = builtinFormTools(),
                             threads = builtinThreadMills();
  ASSERT_EQ(all.size(), 25u);
  ASSERT_EQ(form.size(), 8u);
  ASSERT_EQ(threads.size(), 4u);
  for (std::size_t i = 0; i < form.size(); ++i) {
    EXPECT_EQ(form[i]->id, 0);
    // The sub-lists come without ids, so the id of the matching tool is copied in first; after
    // that the texts must agree in full. Form tools start at index 13, after the basic ones, and
    // thread mills at 13 + 8 = 21.
    form[i]->id = all[13 + i]->id;
    EXPECT_EQ(toolText(*form[i]), toolText(*all[13 + i]));
  }
  for (std::size_t i = 0; i < threads.size(); ++i) {
    EXPECT_EQ(threads[i]->id, 0);
    threads[i]->id = all[21 + i]->id;
    EXPECT_EQ(toolText(*threads[i]), toolText(*all[21 + i]));
  }
  // The T-slot cutter's sizes agree with its profile: twice the widest radius of 10, and the
  // height 5.
  EXPECT_EQ(all[13]->diameter, 20);
  EXPECT_EQ(all[13]->fluteLength, 5);
}

TEST(ToolFile, WrittenToolsReadBackTheSame) {
  std::vector<ToolPtr> tools = builtinTools();
  // An id out of sequence: 900 in second place must come back as 900 and not be renumbered by
  // position.
  tools[0]->folder = "Wood/Oak";
  tools[1]->id = 900;
  // Four bytes are no complete picture; the container has to return them unchanged, without
  // decoding them.
  const Bytes thumbnail{0x89, 'P', 'N', 'G'};
  const Bytes file = toolFileBytes(tools, thumbnail);
  EXPECT_EQ(unpackTorlen(file, "tools").thumbnail, thumbnail);
  const std::vector<ToolPtr> back = toolsFromTorltool(file);
  ASSERT_EQ(back.size(), tools.size());
  for (std::size_t i = 0; i < tools.size(); ++i) EXPECT_EQ(toolText(*back[i]), toolText(*tools[i]));
}

// Hands plain JSON text to the same reader as a packed file, so that reader has to tell the two
// forms apart by content.
std::vector<ToolPtr> fromText(const std::string& text) {
  return toolsFromTorltool(Bytes(text.begin(), text.end()));
}

// Accepted are a list of tools or an object with a tools list. One bad entry refuses the whole
// file, so a caller does not end up with part of the tools.
TEST(ToolFile, BareJsonAndItsErrors) {
  const std::vector<ToolPtr> one = fromText(R"([{"name": "A"}])");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->name, "A");
  // Fields left out of the JSON do not take newTool's defaults: the tool number reads as 0 here,
  // where newTool gives 1. A missing kind reads as an end mill.
  EXPECT_EQ(one[0]->kind, tkEndMill);
  EXPECT_EQ(one[0]->diameter, 0);
  EXPECT_EQ(one[0]->toolNumber, 0);
  EXPECT_TRUE(fromText(R"({"tools": []})").empty());
  // A null name is accepted, whereas an entry with no name key is refused in the list below.
  EXPECT_EQ(fromText(R"({"tools": [{"name": null}]})").size(), 1u);
  // In turn: the format mark without tools, a number among the tools, an object in place of the
  // list, a bare number, a bare string and an entry without a name. They share one message.
  for (const char* bad : {R"({"format": "torlen-tools"})", R"([{"name": "A"}, 5])",
                          R"({"tools": {}})", "5", R"("tools")", R"([{"diameter": 3}])"}) {
    EXPECT_EQ(test::valueErrorOf([&] { fromText(bad); }), "not a Torlen tool file") << bad;
  }
  // Broken JSON must raise too, but the wording is left open, so the test only rules out the
  // absence of an error.
  EXPECT_NE(test::valueErrorOf([&] { fromText("[{"); }), "no error");
  // A packed file of another kind is well formed, so it gets its own message, which names the kind
  // found instead of calling the file unreadable.
  const Bytes project = packTorlen("project", "{}", {}, {}, {});
  EXPECT_EQ(test::valueErrorOf([&] { toolsFromTorltool(project); }),
            "it is a Torlen project, not a Torlen tool file");
}

}  // namespace
}  // namespace torlen
