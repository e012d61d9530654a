// Oracle: Python's json, base64 and struct decode what we write and build files we read.
#include "relief/relief_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "relief/compose.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// The tests check reliefToJson and reliefFromJson in both directions, with Python as the
// independent reader and writer. runPython stores a script in the temp directory and passes that
// directory as its argument, so input files must be there before the run and output files can be
// read after it returns. sampleRelief builds a tree from leaf for the write and round-trip tests,
// while field and reliefWith build small JSON records for the damage and nesting tests. Most round
// trips are compared as JSON, where a NaN height is base64 text and a NaN plane is null, so both
// can compare equal.
std::string runPython(const test::TempDir& dir, const std::string& script) {
  test::writeFile(dir / "oracle.py", test::bytesOf(script));
  return test::runOrFail(std::string(test::kSystemPython) + " " +
                         test::shellQuote((dir / "oracle.py").string()) + " " +
                         test::shellQuote(dir.path().string()));
}

// The row count comes from the data, so its length must be a multiple of w: four values with w = 2
// make a 2 x 2 grid. The size is read before the data is moved into the field.
ComponentRef leaf(std::int64_t id, std::vector<float> data, std::int64_t w) {
  ComponentRef c = newComponent();
  c->id = id;
  c->name = "c" + std::to_string(id);
  c->kind = "shape";
  c->field = newHeightGrid(w, static_cast<std::int64_t>(data.size()) / w, {0, 0}, 0.5);
  c->field->data = std::move(data);
  return c;
}

// A relief of every kind of member: a group, masks empty and not, three sheets, a source
// shared by two links, an identity link, a stale link and planes with a gap.
ReliefRef sampleRelief() {
  ReliefRef r = newRelief(4, 3, {1, 2}, 16);
  // Above the highest id used here, 5, so the reader has no reason to raise it and the round trip
  // can expect 9 back.
  r->nextId = 9;
  // JSON has no NaN, so the gap is written as null and must come back as NaN in the same slot.
  r->planes = {2.5, std::nan("")};
  auto source = std::make_shared<ReliefSource>();
  source->grid.w = 2;
  source->grid.h = 1;
  source->grid.data = {7, 8};
  source->mask = {1, 255};
  source->cx = 0.75;
  ComponentRef a = leaf(1, {1.5f, -2, std::nanf(""), 4}, 2);
  a->mask = {1, 0, 200, 255};
  // Sheet 0 follows the active sheet. The file holds one less than the member, so this is written
  // as -1, sheet 3 as 2, and sheet 1 is left out.
  a->sheet = 0;
  // The last value is the hash of the field and mask as they stand now, so the mask has to be set
  // before this line; a later edit of either would make the link stale.
  a->src = std::make_shared<SourceLink>(
      SourceLink{source, {0.25, 0.1, 0, 0.25}, 1, 2, 1, 0.5, gridMaskHash(*a->field, a->mask)});
  ComponentRef b = leaf(2, {3}, 1);
  b->sheet = 3;
  b->part = 12;
  b->src = std::make_shared<SourceLink>(
      SourceLink{source, {0.5, 0, 0, -0.5}, 0, 0, 2, 0, gridMaskHash(*b->field, b->mask)});
  ComponentRef stale = leaf(3, {1, 1}, 2);
  // The hash 5 is not that of this field, which marks the link as stale, so the writer must drop
  // it.
  stale->src = std::make_shared<SourceLink>(SourceLink{source, {1, 0, 0, 1}, 0, 0, 1, 0, 5});
  ComponentRef same = leaf(4, {7, 8}, 2);
  same->mask = {1, 255};
  // A separate copy with its own pointer: if the writer stored sources for links it skips, the
  // file would hold two sources and not the one the test expects.
  auto own = std::make_shared<ReliefSource>(*source);
  // The matrix diagonal equals the cell size 0.5, the scale is 1 and field and mask equal the
  // source's, so the link adds nothing to the field and is not written.
  same->src = std::make_shared<SourceLink>(
      SourceLink{own, {0.5, 0, 0, 0.5}, 3, 3, 1, 0, gridMaskHash(*same->field, same->mask)});
  ComponentRef g = newComponent();
  g->id = 5;
  g->kind = "group";
  g->sheet = 1;
  g->children = {b, stale};
  g->params.set({{"n", 1}});
  r->components = {a, g, same};
  return r;
}

TEST(ReliefJson, PythonDecodesWhatWeWrite) {
  test::TempDir dir;
  // ordered_json keeps insertion order, so the key lists printed by Python also pin the order in
  // which members are written.
  const Json j = reliefToJson(*sampleRelief());
  test::writeFile(dir / "relief.json", test::bytesOf(j.dump()));
  const std::string out = runPython(dir, R"(
import sys, json, base64, struct
r = json.load(open(sys.argv[1] + '/relief.json'))
print(list(r.keys()))
print(r['planes'])
a, g, same = r['components']
print(list(a.keys()))
print(list(a['field'].keys()))
print(struct.unpack('<4f', base64.b64decode(a['field']['data'])))
print(list(base64.b64decode(a['mask'])))
print(a['sheet'], 'sheet' in g, g['children'][0]['sheet'], g['children'][0]['part'])
print(a['src']['ref'], g['children'][0]['src']['ref'], 'src' in g['children'][1], 'src' in same)
print(len(r['sources']), struct.unpack('<2f', base64.b64decode(r['sources'][0]['data'])))
print(repr(base64.b64decode(g['children'][1]['mask'])))
)");
  // The empty mask must appear as an empty string and not as a missing key, and both links that
  // are written must refer to source 0, since they share one object.
  EXPECT_EQ(out,
            "['width', 'height', 'cell', 'ox', 'oy', 'nextId', 'components', 'sources', 'planes']\n"
            "[2.5, None]\n"
            "['id', 'name', 'kind', 'visible', 'mode', 'cellX', 'cellY', 'zOffset', 'zScale', "
            "'topGap', 'baseHeight', 'heightAnchor', 'layerId', 'expanded', 'params', 'sheet', "
            "'field', 'mask', 'src']\n"
            "['w', 'h', 'ox', 'oy', 'cell', 'data']\n"
            "(1.5, -2.0, nan, 4.0)\n"
            "[1, 0, 200, 255]\n"
            "-1 False 2 12\n"
            "0 0 False False\n"
            "1 (7.0, 8.0)\n"
            "b''\n");
}

TEST(ReliefJson, RoundTripKeepsEveryStoredMember) {
  const ReliefRef before = sampleRelief();
  const ReliefRef after = reliefFromJson(reliefToJson(*before));
  // Comparing the two JSON forms covers all stored members at once; the checks below pin what a
  // matching error in both directions could hide.
  EXPECT_EQ(reliefToJson(*after), reliefToJson(*before));
  ASSERT_EQ(after->components.size(), 3u);
  const Component& a = *after->components[0];
  EXPECT_EQ(a.sheet, 0);  // still follows the active sheet
  EXPECT_EQ(a.mask, (std::vector<std::uint8_t>{1, 0, 200, 255}));
  EXPECT_TRUE(std::isnan(a.field->data[2]));
  ASSERT_TRUE(a.src);
  const Component& group = *after->components[1];
  EXPECT_EQ(group.sheet, 1);
  EXPECT_EQ(group.params.get(), Json({{"n", 1}}));
  const Component& b = *group.children[0];
  EXPECT_EQ(b.sheet, 3);
  // This compares pointers, so two equal copies of the source would fail.
  EXPECT_EQ(a.src->source, b.src->source);  // one source, stored once
  EXPECT_EQ(b.src->m[3], -0.5);
  EXPECT_TRUE(group.children[1]->mask.empty());  // the empty mask stays empty
  EXPECT_FALSE(group.children[1]->src);          // the stale link is left out
  EXPECT_FALSE(after->components[2]->src);       // so is one that copies its field
  EXPECT_EQ(after->planes[0], 2.5);
  EXPECT_TRUE(std::isnan(after->planes[1]));
  EXPECT_TRUE(after->dirty);
  EXPECT_FALSE(after->legacyHeights);
  EXPECT_EQ(after->nextId, 9);

  // A maskless component still shows after the reload.
  refreshRelief(*after);
  EXPECT_NE(after->composed->data[0], 0);
}

TEST(ReliefJson, ReadsOlderAndOddFilesPythonBuilds) {
  test::TempDir dir;
  // The script covers both ways to name a source: by index into the list and inline in the link.
  // One list entry is unreadable on purpose.
  runPython(dir, R"(
import sys, json, base64, struct
f = lambda *v: base64.b64encode(struct.pack('<%df' % len(v), *v)).decode()
b = lambda *v: base64.b64encode(bytes(v)).decode()
field = lambda w, h, *v: {'w': w, 'h': h, 'ox': 0, 'oy': 0, 'cell': 1, 'data': f(*v)}
src = {'w': 2, 'h': 1, 'data': f(5, 6), 'mask': b(1, 1)}
r = {'width': 4, 'height': 4, 'cell': 1.0, 'nextId': 3, 'sources': [src, {'w': 0}, src],
     'planes': [1.5, None, 'x'],
     'components': [
  {'id': 1, 'kind': 'shape', 'mode': 0, 'params': {'invert': True, 'r': 2},
   'field': field(2, 1, 1, 2), 'mask': b(1, 0), 'heightAnchor': -3},
  {'id': 1, 'kind': 'mesh', 'mode': 9, 'topGap': 0.5, 'field': field(1, 1, 3), 'mask': '',
   'src': {'m': [0.5, 0, 0, 0.5], 'ref': 2}},
  {'id': 7, 'topGap': 0, 'field': field(1, 1, 3), 'mask': '',
   'src': {'m': [0.5, 0, 0, 0.5], 'source': src, 'z': 2}},
  {'id': 8, 'topGap': 0, 'field': field(1, 1, 3), 'src': {'m': [0, 0, 0, 0], 'ref': 0}},
  {'id': 9, 'topGap': 0, 'field': field(1, 1, 3), 'src': {'m': [1, 0, 0, 1], 'ref': 1}},
  {'id': 10, 'topGap': 0, 'children': [{'id': 1, 'field': field(1, 1, 1)}], 'cellX': 3}]}
open(sys.argv[1] + '/old.json', 'w').write(json.dumps(r))
)");
  const ReliefRef r = reliefFromJson(Json::parse(test::readFile(dir / "old.json")));
  EXPECT_TRUE(r->legacyHeights);  // the first component has no "topGap"
  ASSERT_EQ(r->components.size(), 6u);
  const Component& inverted = *r->components[0];
  EXPECT_EQ(inverted.mode, cmSubtract);
  // The old invert flag becomes subtract mode with negated heights, but only under the mask: {1,
  // 2} with mask {1, 0} gives {-1, 2}. The flag is then removed from the params, so a second load
  // cannot negate again.
  EXPECT_EQ(inverted.field->data, (std::vector<float>{-1, 2}));  // masked cell kept
  EXPECT_EQ(inverted.params.get(), Json({{"r", 2}}));
  EXPECT_EQ(inverted.heightAnchor, 0);
  EXPECT_EQ(inverted.sheet, 1);
  // Mode 9 is read as cmMultiply; the file is not refused for it.
  EXPECT_EQ(r->components[1]->mode, cmMultiply);
  ASSERT_TRUE(r->components[1]->src);
  // The link says ref 2, an index into the list as stored. The unreadable entry before it must
  // keep its slot, or the index would point past the end.
  EXPECT_EQ(r->components[1]->src->source->grid.data, (std::vector<float>{5, 6}));
  ASSERT_TRUE(r->components[2]->src);
  EXPECT_EQ(r->components[2]->src->z, 2);
  EXPECT_FALSE(r->components[3]->src);  // determinant 0
  EXPECT_FALSE(r->components[4]->src);  // an unreadable source
  EXPECT_EQ(r->components[5]->composedCellX, 3);
  // The string 'x' becomes a NaN plane and keeps its place; dropping it would shift the planes of
  // later sheets.
  EXPECT_EQ(r->planes.size(), 3u);
  EXPECT_EQ(r->planes[0], 1.5);
  EXPECT_TRUE(std::isnan(r->planes[1]) && std::isnan(r->planes[2]));
  // Ids repeated or not below nextId: the first holder keeps its id, the rest get fresh ones.
  std::vector<std::int64_t> ids;
  for (const ComponentRef& c : allComponents(*r)) ids.push_back(c->id);
  // The file's nextId of 3 is too low for the highest id, 10, so fresh ids start at 11. The second
  // holder of 1 gets 11 and the nested one 12, in tree order, which leaves nextId at 13.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 11, 7, 8, 9, 10, 12}));
  EXPECT_EQ(r->nextId, 13);
  // The unreferenced and unreadable sources are dropped at the next write.
  EXPECT_EQ(reliefToJson(*r)["sources"].size(), 2u);
}

// The data is base64 text taken as it is, so a case can pair any size with data that does not fill
// it.
Json field(std::int64_t w, std::int64_t h, std::string data) {
  return {{"w", w}, {"h", h}, {"ox", 0}, {"oy", 0}, {"cell", 1}, {"data", std::move(data)}};
}

// The explicit array keeps a single component as a list of one, whatever the component's own JSON
// type is.
Json reliefWith(Json component) {
  return {{"width", 2}, {"height", 2}, {"cell", 1}, {"components", Json::array({component})}};
}

TEST(ReliefJson, DamagedFilesAreRefused) {
  const std::string four = "AAAAAAAAAAAAAAAAAAAAAA==";  // 16 bytes: four floats
  // The children sit at columns 0 and 40000, so a grid over both would be 40001 cells wide, while
  // a side of 32769 is already too large.
  Json far = {{"children",
               {{{"field", field(1, 1, "AAAAAA==")}, {"mask", ""}},
                {{"field", field(1, 1, "AAAAAA==")}, {"mask", ""}, {"cellX", 40000}}}}};
  Json noCell = field(2, 2, four);
  noCell.erase("cell");
  // The type checks after the loop pick rows 5, 7 and 11 by index, so a new row belongs at the end
  // or those indexes must change.
  struct Case {
    const char* name;
    Json relief;
    // The sizes sit on the limits: 32768 x 4097 is one row too many, while 32768 x 4096 passes the
    // size check and fails only for lack of data. The largest sheet fails because adding the one
    // that the file leaves off would overflow.
    std::string message;
  } cases[] = {
      {"not an object", Json::array(), "it is damaged: the relief record is invalid"},
      {"width as a real",
       {{"width", 100.0}, {"height", 2}, {"cell", 1}},
       "it is damaged: the model grid is invalid (0 x 2, cell 1.0)"},
      {"component not an object", reliefWith(3), "it is damaged: a component record is invalid"},
      {"child not an object", reliefWith({{"children", {1}}}),
       "it is damaged: a component record is invalid"},
      {"field not an object", reliefWith({{"field", 2}}),
       "it is damaged: a component's field is invalid"},
      {"field key missing", reliefWith({{"field", noCell}}), "key not found: cell"},
      {"too many cells", reliefWith({{"field", field(32768, 4097, "")}}),
       "it is damaged: the component grid is invalid (32768 x 4097, cell 1.0)"},
      {"short data", reliefWith({{"field", field(2, 2, "AAAA")}}),
       "it is damaged: the height data is too short"},
      {"empty data, huge grid", reliefWith({{"field", field(32768, 4096, "")}}),
       "it is damaged: the height data is too short"},
      {"short mask", reliefWith({{"field", field(2, 2, four)}, {"mask", "AAA="}}),
       "it is damaged: a mask is too short"},
      {"children far apart", reliefWith(far),
       "it is damaged: a group's children lie too far apart"},
      {"largest sheet", reliefWith({{"sheet", std::numeric_limits<std::int64_t>::max()}}),
       "it is damaged: a component's sheet is out of range"},
      {"bad base64", reliefWith({{"field", field(1, 1, "!!!!")}}), "bad base64 data"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::valueErrorOf([&] { reliefFromJson(c.relief); }), c.message) << c.name;
  }
  // The loop compares only messages; these three pin the error types, which callers may catch
  // separately.
  EXPECT_THROW(reliefFromJson(cases[5].relief), KeyError);
  EXPECT_THROW(reliefFromJson(cases[11].relief), OverflowError);
  EXPECT_THROW(reliefFromJson(cases[7].relief), FileFormatError);
  // An empty mask string means no mask, so it must not be taken for one that is too short for the
  // four cells.
  EXPECT_EQ(reliefFromJson(reliefWith({{"field", field(2, 2, four)}, {"mask", ""}}))
                ->components[0]
                ->mask.size(),
            0u);
}

TEST(ReliefJson, DeepNestingReadsAndWrites) {
  Json node = {{"id", 1}, {"field", field(1, 1, "AACAPw==")}, {"mask", ""}};
  // Each pass wraps the tree in one more group and moves it, so no pass copies what is already
  // built. The ids run from 1 to 201, and as the record has no nextId, the reader must derive 202.
  for (int depth = 0; depth < 200; ++depth) {
    Json parent = {{"id", depth + 2}, {"children", Json::array()}};
    parent["children"].push_back(std::move(node));
    node = std::move(parent);
  }
  const ReliefRef r = reliefFromJson(reliefWith(node));
  EXPECT_EQ(r->nextId, 202);
  refreshRelief(*r);
  // The single leaf's height must come up unchanged through 200 groups.
  EXPECT_EQ(r->composed->data[0], 1);
  EXPECT_EQ(reliefToJson(*reliefFromJson(reliefToJson(*r))), reliefToJson(*r));
}

TEST(ReliefJson, PathListForm) {
  Path p;
  p.closed = true;
  p.verts.resize(3);
  p.verts[1].p = {1, 0};
  p.verts[1].kind = skArc;
  p.verts[1].bulge = 0.5;
  p.verts[2].p = {1, 1};
  p.verts[2].kind = skBezier;
  p.verts[2].c1 = {2, 2};
  p.verts[2].c2 = {3, 3};
  // A plain vertex carries only its point, an arc adds its bulge and a bezier its two control
  // points. A single path is still written as a list of one.
  EXPECT_EQ(shapePathToJson(p).dump(),
            R"([{"closed":true,"v":[{"x":0.0,"y":0.0},{"x":1.0,"y":0.0,"b":0.5},)"
            R"({"x":1.0,"y":1.0,"c1x":2.0,"c1y":2.0,"c2x":3.0,"c2y":3.0}]}])");
}

}  // namespace
}  // namespace torlen
