// Oracle: Fusion 360 libraries written by Python's json and zipped by its zipfile module.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <nlohmann/json.hpp>

#include "support/error_text.h"
#include "support/test_support.h"
#include "tools/toolimport/toolimport_steps.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// One tool list goes into three files: a zip, a zip without JSON and a plain JSON file. In the
// first zip a picture comes before Library.JSON, so the reader has to pick the entry by its ending
// and accept capitals. The plain file starts with blank lines and spaces, which recognition has to
// skip.
constexpr const char* kMakeLibrary = R"py(
import json, sys, zipfile
tools = [
  {'type': 'flat end mill', 'description': '', 'unit': 'inches', 'geometry': {'DC': 0.25, 'LCF': 1, 'SFDM': 0.25, 'NOF': 3.0},
   'post-process': {'number': 5}, 'product-id': 'P-1', 'product-link': 'http://x',
   'start-values': {'presets': [{'name': '', 'n': 18000, 'v_f': 60}, {'name': 'Hard  wood', 'n': 16000, 'v_f': 50, 'v_f_plunge': 10, 'stepdown': 0.1}, {'name': 'Steel', 'v_f': 9}]}},
  {'type': 'drill', 'description': 'Drill  one', 'geometry': {'DC': 3}},
  {'type': 'drill', 'description': 'Drill zero', 'geometry': {'DC': 3, 'SIG': 0}},
  {'type': 'counter sink', 'description': 'Sink', 'geometry': {'DC': 10, 'SIG': 0, 'TA': 45}},
  {'type': 'thread mill', 'description': 'Thread', 'geometry': {'DC': 4, 'thread-pitch': 0, 'TPX': 1.5, 'NT': 99999999999999999999}},
  {'type': 'tapered mill', 'description': 'Taper ball', 'geometry': {'DC': 6, 'RE': 3, 'TA': 0}},
  {'type': 'tapered mill', 'description': 'Taper', 'geometry': {'DC': 1, 'RE': 0.5, 'TA': 5, 'LCF': 20, 'SFDM': 6}},
  {'type': 'form mill', 'description': 'Bad form', 'geometry': {'DC': 6, 'profile': [{'end': [0, 0]}, {'arc': True}]}},
  {'type': 'form mill', 'description': 'Form', 'geometry': {'DC': 6, 'LCF': 4, 'profile': [
     {'end': [0, 0]}, {'end': [3, 0]}, {'end': [3, 4], 'arc': True, 'center': [3, 2], 'ccw': True}, {'end': [2, 6]}]}},
  {'type': 'form mill', 'description': 'Odd arc', 'unit': 'inches', 'geometry': {'DC': 6, 'profile': [
     {'end': [0, 0]}, {'end': [3, 0]}, {'end': [3, 4], 'arc': True, 'center': [1e308, 1e308]}]}},
  {'type': 'probe', 'description': 'Probe'},
  {'type': 'boring bar', 'description': 'Bar'},
  {'type': 'boring bar', 'description': 'Bar 2', 'geometry': {}},
  {'type': 'turning general', 'description': 'Lathe', 'geometry': {}},
  {'type': 'waterjet', 'description': 'Jet', 'geometry': {}},
  {'type': 'Flat End Mill', 'description': 'Case', 'geometry': {}},
  5,
]
picture = bytes(range(256)) * 4
with zipfile.ZipFile(sys.argv[1] + '.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('preview.png', picture)
    z.writestr('Library.JSON', json.dumps({'data': tools}))
with zipfile.ZipFile(sys.argv[1] + '.nojson.zip', 'w') as z:
    z.writestr('preview.png', picture)
open(sys.argv[1] + '.json', 'w').write('\n\n  ' + json.dumps({'data': tools}))
)py";

// The bytes of the three files, held in memory so that they outlive the temporary directory.
struct Library {
  Bytes zip, noJson, plain;
};

// The static local runs Python on the first call, and later calls in the same process share the
// bytes. Tests must treat them as read-only, which the const reference enforces.
const Library& library() {
  static const Library files = [] {
    test::TempDir dir;
    test::writeFile(dir / "make.py", Bytes(kMakeLibrary, kMakeLibrary + std::strlen(kMakeLibrary)));
    const std::string base = (dir / "lib").string();
    test::runOrFail(std::string(test::kSystemPython) + " " +
                    test::shellQuote((dir / "make.py").string()) + " " + test::shellQuote(base));
    return Library{test::readFile(base + ".zip"), test::readFile(base + ".nojson.zip"),
                   test::readFile(base + ".json")};
  }();
  return files;
}

TEST(FusionImport, ToolsAndWarningsFromAZip) {
  ToolImportResult result;
  fusionToolLibrary(library().zip, result);
  // The 17 entries split into nine items, seven warnings and the probe, which is passed over
  // without a word. The warnings follow the file's order. The last one has nothing before its
  // colon because the entry is the bare number 5, which has no description. Type names are matched
  // with their case, so "Flat End Mill" is unknown.
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{
                "Bad form: its form mill section does not read (a profile point is not [x, z])",
                "Bar: no geometry",
                "Bar 2: a boring bar needs a boring head, which Torlen does not drive",
                "Lathe: a lathe tool", "Jet: Torlen has no waterjet tools",
                "Case: a Fusion \"Flat End Mill\" has no Torlen kind", ": no geometry"}));
  std::vector<std::string> names;
  for (const ImportItem& item : result.items) names.push_back(item.tool->name);
  // The first tool has an empty description, so its name is made from its kind and its size in the
  // file's own unit.
  ASSERT_EQ(names, (std::vector<std::string>{"End Mill 0.25\"", "Drill one", "Drill zero", "Sink",
                                             "Thread", "Taper ball", "Taper", "Form", "Odd arc"}));
  const Tool& end = *result.items[0].tool;
  EXPECT_DOUBLE_EQ(end.diameter, 6.35);
  EXPECT_TRUE(end.inchUnits);
  EXPECT_EQ(end.numFlutes, 2);  // 3.0 is not a JSON integer
  EXPECT_EQ(end.toolNumber, 5);
  EXPECT_EQ(end.feedUnits, fuInchPerMin);
  EXPECT_EQ(end.feedRate, 60);  // the first preset gives the tool's own values
  // Three presets give three blocks, but not one each. "Hard  wood" maps to both Softwood and
  // Hardwood, Steel matches no known material and keeps its own name, and the unnamed preset is
  // dropped once it has set the tool's own values.
  ASSERT_EQ(end.rates.size(), 3u);
  EXPECT_EQ(end.rates[0].material, "Softwood");
  EXPECT_EQ(end.rates[1].material, "Hardwood");
  EXPECT_EQ(end.rates[2].material, "Steel");
  // The stepdown of 0.1 inch shows that the Softwood block comes from the "Hard  wood" preset, as
  // the unnamed one has no stepdown.
  EXPECT_DOUBLE_EQ(end.rates[0].passDepth, 2.54);
  // Steel gives no plunge feed, so a third of its feed of 9 is used.
  EXPECT_EQ(end.rates[2].plungeRate, 3);
  EXPECT_EQ(end.notes, "\nhttp://x");  // the notes begin with the (empty) description
  EXPECT_EQ(result.items[0].productId, "P-1");
  EXPECT_EQ(result.items[0].kindText, "flat end mill");

  // Without SIG a drill gets 118 degrees, but a SIG written as 0 is taken as it stands.
  EXPECT_EQ(result.items[1].tool->includedAngle, 118);
  EXPECT_EQ(result.items[2].tool->includedAngle, 0);
  // For the countersink a SIG of 0 does not count: the side angle TA of 45 is doubled instead.
  EXPECT_EQ(result.items[3].tool->includedAngle, 90);
  // A thread-pitch of 0 gives way to TPX.
  EXPECT_EQ(result.items[4].tool->threadPitch, 1.5);
  EXPECT_EQ(result.items[4].tool->threadTeeth, 0);  // beyond int64
  // With no taper angle and a corner radius of 3, half of DC, the tapered mill is a plain ball
  // nose.
  EXPECT_EQ(result.items[5].tool->kind, tkBallNose);
  const Tool& taper = *result.items[6].tool;
  EXPECT_EQ(taper.kind, tkTaperedBallNose);
  // For a tapered mill DC is the width at the tip, so the 1 ends up in tipDiameter. The diameter
  // of 6 matches the shaft SFDM, not the 4.5 or so that a 5 degree taper reaches over a length of
  // 20.
  EXPECT_EQ(taper.diameter, 6);
  EXPECT_EQ(taper.tipDiameter, 1);
  EXPECT_EQ(taper.includedAngle, 10);
  const Tool& form = *result.items[7].tool;
  EXPECT_EQ(form.kind, tkFormTool);
  EXPECT_NEAR(form.diameter, 2 * 5, 1e-9);  // the arc bulges out to radius 5 at height 2
  EXPECT_EQ(form.fluteLength, 4);
  // The point (2, 6) lies above the flute length of 4, and twice its x gives the shank.
  EXPECT_EQ(form.shankDiameter, 4);  // the first point above the cut
  // A centre beyond float64 once in mm: the arc is a straight segment.
  EXPECT_EQ(result.items[8].tool->profile.size(), 3u);
}

TEST(FusionImport, PlainJsonAndErrors) {
  ToolImportResult zipped, plain;
  fusionToolLibrary(library().zip, zipped);
  // The plain file goes through importToolLibrary, while the zip went straight to the Fusion
  // reader. Both must end with the same tools and warnings.
  importToolLibrary(library().plain, "lib.json", plain);
  EXPECT_EQ(plain.items.size(), zipped.items.size());
  EXPECT_EQ(plain.warnings, zipped.warnings);
  ToolImportResult result;
  EXPECT_EQ(test::valueErrorOf([&] { fusionToolLibrary(library().noJson, result); }),
            "no tools JSON in the Fusion 360 library");
  const auto read = [&](const std::string& text) {
    fusionToolLibrary(Bytes(text.begin(), text.end()), result);
  };
  EXPECT_EQ(test::valueErrorOf([&] { read(R"({"tools": []})"); }), "not a Fusion 360 tool library");
  // An empty data list is a valid library, unlike the missing data key above.
  read(R"({"data": []})");
  EXPECT_TRUE(result.items.empty() && result.warnings.empty());
  // Only the fact that broken JSON fails is checked, so the wording of the message is free to
  // change.
  EXPECT_NE(test::valueErrorOf([&] { read("{"); }), "no error");

  EXPECT_EQ(test::valueErrorOf([] { pt(Json::array({1}), 1); }), "a profile point is not [x, z]");
  // Numbers after the first two are ignored, and both coordinates are multiplied by the scale: 2 ×
  // 25.4 = 50.8.
  const Vec2 p = pt(Json::array({1, 2, 3}), 25.4);
  EXPECT_DOUBLE_EQ(p.x, 25.4);
  EXPECT_DOUBLE_EQ(p.y, 50.8);
  // Cutting at height 6 keeps the three points up to (3, 5) and adds none at the cut itself. The
  // second value is twice the x of the first point above, (2, 8), which gives 4.
  const auto [kept, above] = cutProfileAt({{0, 0}, {3, 0}, {3, 5}, {2, 8}, {0, 8}}, 6);
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(above, 4);
}

}  // namespace
}  // namespace torlen
