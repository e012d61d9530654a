/*
 * Checks that the hashes of toolpaths, their sources and the stock before them follow the right
 * inputs and give exact values. One test builds random documents, hashes them here, writes inputs
 * and results to one JSON dump and lets a Python script recompute each hash. A second rebuilds
 * documents from a fixture and compares with stored hashes. The others change a single input of a
 * small scene and check whether the hash moves. Doubles travel as the hex of their bits and hashes
 * as decimal strings, so no rounding can hide or cause a mismatch.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <random>

#include "base/constants.h"
#include "base/file_io.h"
#include "commands/calc/calc.h"
#include "commands/calc/calc_hash.h"
#include "commands/command_fixtures.h"
#include "document/object_query.h"
#include "toolpaths/toolpath_bounds.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

using test::commandApp;
using test::commandPolygon;

// Python side of the comparison. It reads the dump named by its first argument and finds the
// reference module through TORLEN_SOURCE_DIR, so it fails if that variable is unset. A mismatch
// records where it was, the Python value and then the C++ value. Only the first five are printed,
// but count covers them all.
const char* const kHashOracle = R"PY(
import json, os, sys
sys.path.insert(0, os.path.join(os.environ["TORLEN_SOURCE_DIR"], "tests", "support"))
import source_hash_reference as ref
data = json.load(open(sys.argv[1]))
bad = []
for i, c in enumerate(data["toolpaths"]):
    got = {"movesHash": ref.moves_hash(c["moves"]), "sourceHash": ref.source_hash(c)}
    for k, v in got.items():
        if v != int(c[k]):
            bad.append([i, k, str(v), c[k]])
for i, s in enumerate(data["stocks"]):
    v = ref.stock_key(s["list"], s["flip"], s["axis"], s["cells"])
    if v != int(s["key"]):
        bad.append([i, "stock", str(v), s["key"]])
prims = data["prims"]
for p in prims:
    v = {"float": lambda: ref.hash_float_bits(ref.bits(p["in"])),
         "int": lambda: ref.hash_int(int(p["in"])),
         "text": lambda: ref.hash_text(p["in"]),
         "bytes": lambda: ref.hash_bytes(bytes.fromhex(p["in"]))}[p["kind"]]()
    if v != int(p["out"]):
        bad.append([p["kind"], p["in"], str(v), p["out"]])
print(json.dumps({"bad": bad[:5], "count": len(bad)}))
)PY";

// Gives the 16 hex digits of the bit pattern, so 1.0 becomes 3ff0000000000000. JSON numbers can't
// hold infinities or NaNs, and the sign of a zero or a NaN payload must survive the trip.
std::string hexBits(double v) {
  // 16 digits and the terminating null need 17 bytes.
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
  return buf;
}

// Doubles of every kind: ordinary, zeros of both signs, infinities, NaNs with payloads and
// subnormals.
double hashTestDouble(std::mt19937_64& rng) {
  // Half of the draws, values 4 to 7, fall through to an ordinary double; the other four values
  // each pick one special kind.
  switch (rng() % 8) {
    case 0:
      return -0.0;
    case 1:
      return (rng() & 1) ? kInf : -kInf;
    case 2:
      // An all-ones exponent with a zero mantissa would be an infinity, so the final | 1 keeps the
      // mantissa nonzero and the value a NaN.
      return std::bit_cast<double>(0x7ff0000000000000ull | (rng() & 0xfffffffffffffull) | 1);
    case 3:
      // With the exponent bits all 0 the result is a subnormal, or plain zero if the 52 random
      // bits are 0.
      return std::bit_cast<double>(rng() & 0xfffffffffffffull);
    default:
      return std::uniform_real_distribution<double>(-500, 500)(rng);
  }
}

// Gives 0 to 4 vertices, so empty paths are hashed too. Control points are filled whatever the
// segment kind, and about one vertex in four gets a random bulge.
Path hashTestPath(std::mt19937_64& rng) {
  Path p;
  p.closed = rng() & 1;
  const int n = static_cast<int>(rng() % 5);
  for (int i = 0; i < n; ++i) {
    Vertex v;
    // Braced initialisers run left to right, so x is drawn before y and the random sequence stays
    // the same from run to run.
    v.p = {hashTestDouble(rng), hashTestDouble(rng)};
    v.bulge = (rng() & 3) == 0 ? hashTestDouble(rng) : 0;
    v.kind = static_cast<SegKind>(rng() % 3);
    v.c1 = {hashTestDouble(rng), hashTestDouble(rng)};
    v.c2 = {hashTestDouble(rng), hashTestDouble(rng)};
    p.verts.push_back(v);
  }
  return p;
}

// Writes each vertex as eight entries: point, bulge, kind, then both control points. fixturePath
// reads the same order by index, so the two must change together.
nlohmann::json pathsJson(const std::vector<Path>& paths) {
  nlohmann::json out = nlohmann::json::array();
  for (const Path& p : paths) {
    nlohmann::json verts = nlohmann::json::array();
    for (const Vertex& v : p.verts)
      verts.push_back({hexBits(v.p.x), hexBits(v.p.y), hexBits(v.bulge), static_cast<int>(v.kind),
                       hexBits(v.c1.x), hexBits(v.c1.y), hexBits(v.c2.x), hexBits(v.c2.y)});
    out.push_back({{"closed", p.closed}, {"verts", verts}});
  }
  return out;
}

// Leaves out feed, which hashTestMoves does fill with random values. A hash that mixed feed in
// could not match the reference, so the comparison also checks that feed takes no part.
nlohmann::json movesJson(const std::vector<Move>& moves) {
  nlohmann::json out = nlohmann::json::array();
  for (const Move& m : moves)
    out.push_back({static_cast<int>(m.kind), hexBits(m.x), hexBits(m.y), hexBits(m.z),
                   hexBits(m.cx), hexBits(m.cy)});
  return out;
}

// Gives 0 to 5 moves, so a toolpath without moves is covered as well.
std::vector<Move> hashTestMoves(std::mt19937_64& rng) {
  std::vector<Move> moves(rng() % 6);
  for (Move& m : moves) {
    m.kind = static_cast<MoveKind>(rng() % 5);
    m.x = hashTestDouble(rng);
    m.y = hashTestDouble(rng);
    m.z = hashTestDouble(rng);
    m.cx = hashTestDouble(rng);
    m.cy = hashTestDouble(rng);
    m.feed = hashTestDouble(rng);
  }
  return moves;
}

// Seeded random documents and toolpaths hashed here and by the Python reference, bit for bit.
TEST(SourceHash, MatchesTheReferenceBitForBit) {
  // The fixed seed repeats the same sequence, so a failure can be reproduced. The loops below give
  // 200 x 50 = 10000 toolpaths and 200 x 4 = 800 stocks.
  std::mt19937_64 rng(77);
  nlohmann::json dump;
  dump["toolpaths"] = nlohmann::json::array();
  dump["stocks"] = nlohmann::json::array();
  const char* const kOps[] = {"Profile", "Drill", "V-Carve", "Engrave", "Laser Cut"};
  // Counts on across documents and also numbers the stock toolpaths, so no two toolpaths in this
  // test share an id.
  std::int64_t nextToolpathId = 1;
  for (int docIndex = 0; docIndex < 200; ++docIndex) {
    AppStateRef app = commandApp(300, 200);
    Document& doc = *app->doc;
    nlohmann::json avoid = nlohmann::json::array();
    std::vector<std::int64_t> ids;
    for (int k = 0; k < 6; ++k) {
      auto o = std::make_shared<DocObject>();
      o->id = doc.nextId++;
      o->path = hashTestPath(rng);
      // Of the six objects, number 5 is a bitmap, number 4 an avoid area and the rest plain paths.
      // All six ids go into the pool that sources are drawn from, so the avoid area can also be a
      // source.
      if (k == 5) {
        o->kind = okBitmap;
        o->origin = {hashTestDouble(rng), hashTestDouble(rng)};
        o->size = {hashTestDouble(rng), hashTestDouble(rng)};
        auto bm = std::make_shared<Bitmap>();
        bm->width = 2;
        bm->height = 3;
        // 2 x 3 pixels at 4 bytes each make 24, the last number of the bitmap entry written below.
        bm->pixels.resize(24);
        o->bitmap = bm;
      } else if (k == 4) {
        o->avoid = true;
        o->clearance = hashTestDouble(rng);
        o->passOver = rng() & 1;
        // Filled while the objects are built, so every toolpath of this document is dumped with
        // the same avoid list.
        avoid.push_back({{"clearance", hexBits(o->clearance)},
                         {"passOver", o->passOver},
                         {"paths", pathsJson({o->path})}});
      }
      ids.push_back(o->id);
      doc.objects.push_back(o);
    }
    for (int t = 0; t < 50; ++t) {
      Toolpath tp;
      tp.id = nextToolpathId++;
      tp.opKind = kOps[rng() % 5];
      tp.moves = hashTestMoves(rng);
      nlohmann::json sources = nlohmann::json::array();
      // Draws 0 to 3 sources, and the same id may come up twice. Both lists are filled in the same
      // order, as the reference sees only the dumped one.
      for (int s = static_cast<int>(rng() % 4); s > 0; --s) {
        // About one id in eight is taken from 1000 to 1008 to stand for a deleted object; the
        // lookup below decides whether it is dumped as missing.
        const std::int64_t id = (rng() % 8 == 0) ? 1000 + static_cast<std::int64_t>(rng() % 9)
                                                 : ids[rng() % ids.size()];
        tp.sourceIds.push_back(id);
        const DocObjectPtr o = objectById(doc, id);
        if (!o) {
          sources.push_back({{"missing", id}});
          continue;
        }
        // The bitmap object has a random path too, but is dumped with no paths, so its hash has to
        // come from its box and bitmap sizes alone.
        nlohmann::json src = {
            {"paths", o->kind == okBitmap ? nlohmann::json::array() : pathsJson({o->path})}};
        if (o->kind == okBitmap) {
          src["box"] = {hexBits(o->origin.x), hexBits(o->origin.y), hexBits(o->size.x),
                        hexBits(o->size.y)};
          src["bitmap"] = {2, 3, 24};
        }
        sources.push_back(src);
      }
      std::uint64_t key = 0;
      // The dump has no rested field: a nonzero key tells the reference that the toolpath is
      // rested. The | 1 keeps a random key from being 0.
      if (rng() % 3 == 0) {
        tp.rested = true;
        key = rng() | 1;
      }
      // The source hash is signed here, so it is cast before printing: -1 would be written as
      // 18446744073709551615, the unsigned form that Python computes.
      dump["toolpaths"].push_back({{"opKind", tp.opKind},
                                   {"moves", movesJson(tp.moves)},
                                   {"sources", sources},
                                   {"avoid", avoid},
                                   {"stockKey", key},
                                   {"movesHash", std::to_string(movesHash(tp))},
                                   {"sourceHash", std::to_string(static_cast<std::uint64_t>(
                                                      toolpathSourceHash(*app, tp, key)))}});
      if (t < 4) {
        nlohmann::json list = nlohmann::json::array();
        std::vector<ToolpathPtr> kept;
        for (int u = 0; u < 3; ++u) {
          auto k = std::make_shared<Toolpath>();
          k->id = nextToolpathId++;
          k->moves = hashTestMoves(rng);
          k->burnDepth = hashTestDouble(rng);
          nlohmann::json entry = {
              {"id", k->id}, {"moves", movesJson(k->moves)}, {"burnDepth", hexBits(k->burnDepth)}};
          // Only the middle toolpath gets a tool, so each stock key covers toolpaths with and
          // without one. The tool is passed as its serialised text, which spares the reference
          // from formatting the numbers itself.
          if (u == 1) {
            k->tool = std::make_shared<Tool>();
            k->tool->name = "End mill " + std::to_string(t);
            entry["tool"] = toolToJson(*k->tool).dump();
          }
          list.push_back(entry);
          kept.push_back(k);
        }
        const std::int64_t flip = static_cast<std::int64_t>(rng() % 3);
        const bool axis = rng() & 1;
        const std::int64_t cells = (rng() & 1) ? 1536 : 768;
        dump["stocks"].push_back({{"list", list},
                                  {"flip", flip},
                                  {"axis", axis},
                                  {"cells", cells},
                                  {"key", std::to_string(stockKey(kept, flip, axis, cells))}});
      }
    }
  }
  nlohmann::json prims = nlohmann::json::array();
  // Both zeros, an infinity, a NaN and the smallest subnormal, whose bit pattern is 1.
  for (const double v : {0.0, -0.0, 1.0, kInf, kNaN, std::bit_cast<double>(1ull)})
    prims.push_back({{"kind", "float"}, {"in", hexBits(v)}, {"out", std::to_string(hashFloat(v))}});
  for (const std::uint64_t v : {0ull, 1ull, 1536ull, ~0ull})
    prims.push_back(
        {{"kind", "int"}, {"in", std::to_string(v)}, {"out", std::to_string(hashInt(v))}});
  for (const char* text : {"", "flip", "missing", "Profile"})
    prims.push_back({{"kind", "text"}, {"in", text}, {"out", std::to_string(hashText(text))}});
  // Must stay the same bytes as the hex text below: 255 is ff and 128 is 80.
  const std::vector<std::uint8_t> bytes{0, 1, 255, 128, 7};
  prims.push_back(
      {{"kind", "bytes"}, {"in", "0001ff8007"}, {"out", std::to_string(hashBytes(bytes))}});
  dump["prims"] = prims;
  const nlohmann::json result = test::runCommandOracle(kHashOracle, dump);
  EXPECT_EQ(result["count"], 0) << result["bad"].dump();
}

// Inverse of hexBits: 3ff0000000000000 gives 1.0 again, and NaN payloads come back unchanged.
double fixtureDouble(const nlohmann::json& hex) {
  return std::bit_cast<double>(std::stoull(hex.get<std::string>(), nullptr, 16));
}

Path fixturePath(const nlohmann::json& node) {
  Path p;
  p.closed = node["closed"];
  for (const nlohmann::json& v : node["verts"]) {
    Vertex vert;
    vert.p = {fixtureDouble(v[0]), fixtureDouble(v[1])};
    vert.bulge = fixtureDouble(v[2]);
    vert.kind = static_cast<SegKind>(v[3].get<int>());
    vert.c1 = {fixtureDouble(v[4]), fixtureDouble(v[5])};
    vert.c2 = {fixtureDouble(v[6]), fixtureDouble(v[7])};
    p.verts.push_back(vert);
  }
  return p;
}

// Hashes that saved projects keep: the format may not drift.
TEST(SourceHash, FrozenFixture) {
  const char* root = std::getenv("TORLEN_SOURCE_DIR");
  // Stops the test here, because building a std::string from a null pointer is undefined.
  ASSERT_NE(root, nullptr);
  const Bytes text = readWholeFile(std::string(root) + "/tests/fixtures/hash/source_hashes.json");
  const nlohmann::json fixture = nlohmann::json::parse(text.begin(), text.end());
  int index = 0;
  for (const nlohmann::json& c : fixture["toolpaths"]) {
    AppStateRef app = commandApp(300, 200);
    Document& doc = *app->doc;
    // Object ids run from 1000 whatever a new document starts with. A missing id in the fixture
    // must lie outside the ids handed out here, or the lookup would find an object.
    doc.nextId = 1000;
    Toolpath tp;
    tp.id = 500 + index++;
    tp.opKind = c["opKind"];
    for (const nlohmann::json& src : c["sources"]) {
      if (src.contains("missing")) {
        tp.sourceIds.push_back(src["missing"]);
        continue;
      }
      auto o = std::make_shared<DocObject>();
      o->id = doc.nextId++;
      // Only the first path is read, so a source in the fixture needs at least one, and bitmap
      // sources are not rebuilt.
      o->path = fixturePath(src["paths"][0]);
      doc.objects.push_back(o);
      tp.sourceIds.push_back(o->id);
    }
    for (const nlohmann::json& area : c["avoid"]) {
      auto o = std::make_shared<DocObject>();
      o->id = doc.nextId++;
      o->avoid = true;
      o->clearance = fixtureDouble(area["clearance"]);
      o->passOver = area["passOver"];
      o->path = fixturePath(area["paths"][0]);
      doc.objects.push_back(o);
    }
    for (const nlohmann::json& m : c["moves"])
      tp.moves.push_back({static_cast<MoveKind>(m[0].get<int>()), fixtureDouble(m[1]),
                          fixtureDouble(m[2]), fixtureDouble(m[3]), fixtureDouble(m[4]),
                          fixtureDouble(m[5])});
    const std::uint64_t key = c["stockKey"];
    // Same rule as in the random test: a nonzero key means a rested toolpath.
    tp.rested = key != 0;
    EXPECT_EQ(std::to_string(static_cast<std::uint64_t>(toolpathSourceHash(*app, tp, key))),
              c["sourceHash"].get<std::string>())
        << index;
    EXPECT_EQ(std::to_string(movesHash(tp)), c["movesHash"].get<std::string>()) << index;
  }
}

TEST(SourceHash, FixedValues) {
  EXPECT_EQ(hashText(""), 0x9ae16a3b2f90404full);
  // The two zeros differ in their bits but must hash alike, while NaNs with different payloads
  // must stay apart.
  EXPECT_EQ(hashFloat(-0.0), hashFloat(0.0));
  EXPECT_NE(hashFloat(std::bit_cast<double>(0x7ff8000000000001ull)),
            hashFloat(std::bit_cast<double>(0x7ff8000000000002ull)));
  EXPECT_EQ(hashBytes({}), 0u);
  // A finish that would end in 0 gives 1: h = 0 scrambles to 0.
  EXPECT_EQ(hashFinish(0), 1u);
  EXPECT_EQ(hashScramble(0), 0u);
}

// A document with a source path, an avoid area on the sheet, one on sheet 1, a model tab and a
// toolpath over the path.
struct HashScene {
  AppStateRef app = commandApp(300, 200);
  DocObjectPtr source, avoid, otherAvoid;
  Toolpath tp;

  // The scene and the document share the objects, so an edit through source or avoid reaches the
  // next hash. The source must stay first in the list, because the "source deleted" case erases
  // the first object.
  explicit HashScene(const char* op) {
    Document& doc = *app->doc;
    source = std::make_shared<DocObject>();
    source->id = doc.nextId++;
    source->path = commandPolygon({{10, 10}, {50, 10}, {50, 40}});
    avoid = std::make_shared<DocObject>();
    avoid->id = doc.nextId++;
    avoid->avoid = true;
    avoid->clearance = 1;
    avoid->path = commandPolygon({{100, 100}, {120, 100}, {120, 120}});
    otherAvoid = std::make_shared<DocObject>(*avoid);
    otherAvoid->id = doc.nextId++;
    otherAvoid->sheet = 1;
    doc.objects = {source, avoid, otherAvoid};
    ModelTab tab;
    tab.x = 5;
    tab.dx = 1;
    doc.modelTabs.push_back(tab);
    tp.id = 9;
    tp.opKind = op;
    tp.sourceIds = {source->id};
  }
  // Passes 0 as the stock key; tp is neither rested nor listed in the document's toolpaths.
  std::int64_t hash() { return toolpathSourceHash(*app, tp, 0); }
};

TEST(SourceHash, ChangesWithItsInputsOnly) {
  struct Case {
    const char* name;
    const char* op;
    bool changes;
    void (*edit)(HashScene&);
  };
  const Case cases[] = {
      {"source deleted", "Profile", true,
       [](HashScene& s) { s.app->doc->objects.erase(s.app->doc->objects.begin()); }},
      {"source renamed", "Profile", false, [](HashScene& s) { s.source->name = "Other"; }},
      {"path opened", "Profile", true, [](HashScene& s) { s.source->path.closed = false; }},
      {"clearance on the sheet", "Profile", true, [](HashScene& s) { s.avoid->clearance = 2; }},
      {"avoid area on another sheet moved", "Profile", false,
       [](HashScene& s) { s.otherAvoid->path.verts[0].p.x += 5; }},
      {"tab moved, Profile", "Profile", true, [](HashScene& s) { s.app->doc->modelTabs[0].x = 6; }},
      {"tab moved, Drill", "Drill", false, [](HashScene& s) { s.app->doc->modelTabs[0].x = 6; }},
      {"tab moved, keepTabs false", "Profile", false,
       [](HashScene& s) { s.app->doc->modelTabs[0].x = 6; }},
      {"moves of a toolpath that is not rested", "Profile", false,
       [](HashScene& s) { s.tp.moves.push_back({}); }},
  };
  for (const Case& c : cases) {
    HashScene scene(c.op);
    // This case is picked by its name, so renaming it in the table means renaming it here. The
    // params are set before the first hash, which leaves the tab as the only difference between
    // the two.
    if (std::string_view(c.name) == "tab moved, keepTabs false")
      scene.tp.params = JsonValue(nlohmann::ordered_json{{"form", {{"keepTabs", false}}}});
    const std::int64_t before = scene.hash();
    c.edit(scene);
    EXPECT_NE(before, 0) << c.name;
    EXPECT_EQ(scene.hash() != before, c.changes) << c.name;
  }
}

TEST(SourceHash, TwoSidedAvoidAreasOfTheOtherSideTakeNoPart) {
  HashScene scene("Profile");
  JobSetup job = scene.app->doc->job;
  job.doubleSided = true;
  test::setCommandJob(*scene.app, job);
  // Set before the first hash, so that only the clearance changes between the two. On a
  // single-sided job the same kind of edit does change the hash, as the table above checks.
  scene.avoid->side = 1;
  const std::int64_t before = scene.hash();
  scene.avoid->clearance = 3;
  EXPECT_EQ(scene.hash(), before);
}

TEST(SourceHash, ReliefTakesPartIn3dOnly) {
  for (const char* op : {"3D Finishing", "V-Carve"}) {
    HashScene scene(op);
    // commandApp makes no live relief, and commandLeaf dereferences it, so this has to come first.
    syncRelief(*scene.app);
    test::commandLeaf(*scene.app->relief, 2, 2, 4, 4);
    const std::int64_t before = scene.hash();
    EXPECT_EQ(scene.hash(), before) << op;  // no change, no new hash
    // Covers cells 8 to 11 each way, clear of the first leaf on cells 2 to 5.
    test::commandLeaf(*scene.app->relief, 8, 8, 4, 4);
    scene.app->relief->dirty = true;
    scene.app->relief->generation += 1;
    EXPECT_EQ(scene.hash() != before, std::string_view(op) == "3D Finishing") << op;
  }
}

// Moves changed in place keep their storage and count; the stock key still follows them.
TEST(SourceHash, StockKeyFollowsMovesChangedInPlace) {
  AppStateRef app = commandApp(300, 200);
  auto first = std::make_shared<Toolpath>();
  first->id = 1;
  first->moves = {{mkRapid, 0, 0, 5}, {mkPlunge, 0, 0, -30}, {mkFeed, 10, 0, -30}};
  auto rest = std::make_shared<Toolpath>();
  rest->id = 2;
  rest->rested = true;
  rest->moves = {{mkFeed, 1, 1, -1}};
  app->doc->toolpaths = {first, rest};
  const std::uint64_t before = stockKeyBefore(*app, *rest);
  const std::int64_t hashBefore = toolpathSourceHash(*app, *rest, 0);
  // Raises the plunge and feed from -30 to -18 in place. If the call reported no change, the
  // comparisons below would mean nothing.
  ASSERT_TRUE(clampToolpathFloor(*first, -18));
  EXPECT_NE(stockKeyBefore(*app, *rest), before);
  // With 0 passed both times, the new hash can only come from the moves of the toolpath listed
  // before this one.
  EXPECT_NE(toolpathSourceHash(*app, *rest, 0), hashBefore);
}

TEST(SourceHash, CalcGroups) {
  struct Case {
    nlohmann::ordered_json params;
    std::int64_t group;
  };
  // A nonzero calcGroup wins, then a nonzero editGroup, and otherwise the toolpath's own id, here
  // 7. Params that are an array instead of an object also fall back to the id.
  const Case cases[] = {
      {nlohmann::ordered_json::array(), 7},
      {{{"calcGroup", 3}}, 3},
      {{{"calcGroup", 0}, {"editGroup", 4}}, 4},
      {{{"calcGroup", 0}, {"editGroup", 0}}, 7},
  };
  for (const Case& c : cases) {
    Toolpath tp;
    tp.id = 7;
    tp.params = JsonValue(c.params);
    EXPECT_EQ(calcGroupOf(tp), c.group) << c.params.dump();
  }
}

TEST(SourceHash, StockKeyTerms) {
  auto tp = std::make_shared<Toolpath>();
  tp->id = 1;
  tp->moves = {{mkFeed, 1, 2, -1}};
  const std::vector<ToolpathPtr> list{tp};
  // Each pair differs in one argument, so a term dropped from the key fails its own line. The axis
  // is compared with flip at 1.
  EXPECT_NE(stockKey(list, 0, false, 1536), stockKey(list, 0, false, 768));
  EXPECT_NE(stockKey(list, 0, false, 1536), stockKey(list, 1, false, 1536));
  EXPECT_NE(stockKey(list, 1, true, 1536), stockKey(list, 1, false, 1536));
  // Even an empty list needs a nonzero key, since 0 goes with a toolpath that is not rested.
  EXPECT_NE(stockKey({}, 0, false, 1536), 0u);
}

}  // namespace
}  // namespace torlen
