// Oracle: a numpy reference of the merge (float32 values, the modes' rules, the layout's shift
// worked out from the stored gaps); the relief JSON writer for snapshots put back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "base/errors.h"
#include "relief/edit/edit_fixtures.h"
#include "relief/relief_json.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// The script takes the directory as its argument and handles one job per relief. Modes 0, 2 and 3
// raise, so their shift is modelTop - topGap - highest covered value; modes 1 and 4 get none, and
// a legacy job uses zOffset for every mode. Values are scaled and shifted in double, rounded once
// to float32, then combined in float32. Maximum and minimum skip NaN while the other modes let it
// through, and a covered NaN cell still sets the mask. The slice s is a numpy view, so writing to
// it fills r.
constexpr const char* kMergeOracle = R"(
import sys, json, numpy as np
d = sys.argv[1]
out = []
for job in json.load(open(d + '/merge.json')):
    chosen = job['chosen']
    x0 = min(c['x'] for c in chosen); y0 = min(c['y'] for c in chosen)
    x1 = max(c['x'] + c['w'] - 1 for c in chosen); y1 = max(c['y'] + c['h'] - 1 for c in chosen)
    W, H = x1 - x0 + 1, y1 - y0 + 1
    r = np.zeros((H, W), np.float32)
    m = np.zeros((H, W), np.uint8)
    for c in chosen:
        a = np.frombuffer(bytes.fromhex(c['data']), np.float32).reshape(c['h'], c['w'])
        k = (np.frombuffer(bytes.fromhex(c['mask']), np.uint8).reshape(c['h'], c['w']) != 0) if c['mask'] else np.ones(a.shape, bool)
        raising = c['mode'] in (0, 2, 3)
        top = np.nanmax(a[k]) * c['zScale'] if k.any() and not np.isnan(a[k]).all() else 0.0
        shift = job['modelTop'] - c['topGap'] - top if raising else 0.0
        if job['legacy']: shift = c['zOffset']
        v = (a.astype(np.float64) * c['zScale'] + shift).astype(np.float32)
        s = r[c['y'] - y0:c['y'] - y0 + c['h'], c['x'] - x0:c['x'] - x0 + c['w']]
        mode = c['mode']
        with np.errstate(invalid='ignore'):
            if mode == 0: n = s + v
            elif mode == 1: n = s - v
            elif mode == 2: n = np.where(np.isnan(v), s, np.maximum(s, v))
            elif mode == 4: n = v * s
            else: n = np.where(np.isnan(v), s, np.minimum(s, v))
        s[k] = n[k]
        m[c['y'] - y0:c['y'] - y0 + c['h'], c['x'] - x0:c['x'] - x0 + c['w']][k] = 1
    out.append({'x0': x0, 'y0': y0, 'w': W, 'h': H, 'data': r.tobytes().hex(), 'mask': m.tobytes().hex()})
print(json.dumps(out))
)";

// Writes the high half of each byte first, in lower case, exactly as Python's bytes.hex() does, so
// both sides can be compared as text. A float32 becomes 8 digits in memory order. An empty buffer
// gives an empty string, which the script takes as "no mask, every cell covered".
std::string bakeHex(const void* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Seeded sets: overlapping components in every mode, masked, some hidden or invisible, others
// not listed or inside a group.
ReliefRef seededBakeRelief(unsigned seed, bool legacy) {
  // The engine's sequence is fixed by the standard but the distributions' results are not, so a
  // seed may give other values on another standard library. The test can bear that, because the
  // oracle is fed the generated data and no stored results.
  std::mt19937 rng(seed);
  // Positions from -6 to 30 on a 32 x 28 relief let components stick out over the edges; the
  // merged box has to follow them there, with negative cells too.
  std::uniform_int_distribution<int> pos(-6, 30), size(2, 9), mode(0, 4), coin(0, 3);
  std::uniform_real_distribution<float> height(-2, 6);
  ReliefRef relief = test::editTestRelief(32, 28);
  relief->legacyHeights = legacy;
  for (int k = 0; k < 9; ++k) {
    // The order in which these arguments draw from rng is unspecified in C++, so positions, sizes
    // and mode may be swapped between compilers for one seed.
    ComponentRef c = test::editTestComponent(relief.get(), pos(rng), pos(rng), size(rng), size(rng),
                                             0, static_cast<CombineMode>(mode(rng)));
    for (float& v : c->field->data) v = height(rng);
    // About one component in four gets a mask. Its covered cells hold 1 to 4 rather than a single
    // value, so the merge must test for nonzero, and it must write 1 for them in its own mask.
    if (coin(rng) == 0) {
      c->mask.assign(c->field->data.size(), 255);
      for (std::uint8_t& b : c->mask)
        b = coin(rng) == 0 ? 0 : static_cast<std::uint8_t>(1 + coin(rng));
    }
    // Components 1 and 5 start with a NaN cell, which must not spoil the search for their highest
    // value.
    if (k % 4 == 1) c->field->data[0] = std::nanf("");
    c->zScale = k % 3 == 0 ? 1.5 : 1;
    // Gaps run from 0 to 2 and offsets from -1 to 3. Only one of the two counts in a given relief:
    // the offset with legacyHeights, else the gap.
    c->topGap = 0.25 * k;
    c->zOffset = 0.5 * k - 1;
    c->hidden = k == 2 || k == 6;
    c->visible = k != 4;
    c->sheet = k == 5 ? 2 : 0;
  }
  ComponentRef group = test::editTestComponent(relief.get(), 0, 0, 1, 1, 0);
  group->field = nullptr;
  group->children.push_back(test::editTestComponent(nullptr, 3, 3, 3, 3, 7, cmAdd, 500));
  composeRelief(*relief);
  // After composing, the hidden ones keep a stale shift.
  for (const ComponentRef& c : relief->components) {
    // A merge that read zShift here would be off by more than a thousand, so it passes only if it
    // works the shift out from the gap.
    if (c->hidden || !c->visible) c->zShift = 1234;
  }
  return relief;
}

// All eight reliefs are merged first and checked by a single Python run; results and jobs grow
// together, so index k means the same relief in both.
TEST(Bake, MergeMatchesTheNumpyReference) {
  test::TempDir dir;
  nlohmann::json jobs = nlohmann::json::array();
  std::vector<ComponentRef> results;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const bool legacy = seed == 8;
    ReliefRef relief = seededBakeRelief(seed, legacy);
    std::vector<std::int64_t> ids = {500, 99};  // a child and an id that is nowhere
    for (const ComponentRef& c : relief->components) {
      // Drops the ids with the same remainder by 3 as the seed: for seed 1 these are 1, 4, 7 and
      // so on. What is left has gaps in the stacking order.
      if (c->id % 3 != seed % 3) ids.push_back(c->id);
    }
    ComponentRef baked = mergeIntoBaked(*relief, ids, "Baked");
    ASSERT_TRUE(baked);
    results.push_back(baked);
    nlohmann::json chosen = nlohmann::json::array();
    // Goes through the relief's components rather than ids, so the oracle combines them in
    // stacking order. That matters because the modes do not commute: an add followed by a multiply
    // differs from the reverse.
    for (const ComponentRef& c : relief->components) {
      if (!c->field || std::ranges::find(ids, c->id) == ids.end()) continue;
      chosen.push_back({{"x", c->cellX},
                        {"y", c->cellY},
                        {"w", c->field->w},
                        {"h", c->field->h},
                        {"data", bakeHex(c->field->data.data(), c->field->data.size() * 4)},
                        {"mask", bakeHex(c->mask.data(), c->mask.size())},
                        {"mode", c->mode},
                        {"zScale", c->zScale},
                        {"topGap", c->topGap},
                        {"zOffset", c->zOffset}});
    }
    // modelTop comes from the composition in seededBakeRelief, so the oracle measures gaps from
    // the same height as the merge.
    jobs.push_back({{"chosen", chosen}, {"modelTop", relief->modelTop}, {"legacy", legacy}});
    // The merged component is not part of the relief yet and has used up no id; bakeSelected is
    // the one that numbers and inserts it.
    EXPECT_EQ(baked->id, 0);
    EXPECT_EQ(baked->kind, "baked");
    EXPECT_EQ(baked->mode, cmAdd);
    EXPECT_TRUE(baked->visible);
    EXPECT_EQ(baked->zScale, 1);
    EXPECT_EQ(baked->name, "Baked");
    EXPECT_EQ(baked->params.get(), nlohmann::ordered_json::object());
    // The gap is held at 0 or more: a result that rises above the model's top, as stacked adds
    // can, gets 0 and not a negative gap.
    EXPECT_EQ(baked->topGap, std::max(0.0, relief->modelTop - componentTop(*baked)));
    EXPECT_DOUBLE_EQ(baked->field->ox, static_cast<double>(baked->cellX));
  }
  const std::string text = jobs.dump();
  test::writeFile(dir / "merge.json", Bytes(text.begin(), text.end()));
  test::writeFile(dir / "oracle.py", test::bytesOf(kMergeOracle));
  const nlohmann::json want =
      nlohmann::json::parse(test::runOrFail(std::string(test::kSystemPython) + " -W ignore " +
                                            test::shellQuote((dir / "oracle.py").string()) + " " +
                                            test::shellQuote(dir.path().string())));
  for (std::size_t k = 0; k < results.size(); ++k) {
    SCOPED_TRACE(k);
    const Component& b = *results[k];
    EXPECT_EQ(b.cellX, want[k]["x0"].get<std::int64_t>());
    EXPECT_EQ(b.cellY, want[k]["y0"].get<std::int64_t>());
    EXPECT_EQ(b.field->w, want[k]["w"].get<std::int64_t>());
    EXPECT_EQ(b.field->h, want[k]["h"].get<std::int64_t>());
    // Compared inside EXPECT_TRUE, so a mismatch does not print two long hex strings.
    EXPECT_TRUE(bakeHex(b.mask.data(), b.mask.size()) == want[k]["mask"].get<std::string>());
    const std::string data = bakeHex(b.field->data.data(), b.field->data.size() * 4);
    const std::string wantData = want[k]["data"].get<std::string>();
    // The lengths must agree before the loop, since substr throws once its start lies past the end
    // of the shorter string.
    ASSERT_EQ(data.size(), wantData.size());
    // Eight digits are one float32. Comparing bits lets NaN cells match, which == on floats never
    // would, and tells 0 from -0.
    for (std::size_t i = 0; i < data.size(); i += 8) {
      ASSERT_EQ(data.substr(i, 8), wantData.substr(i, 8)) << "cell " << i / 8;
    }
  }
}

TEST(Bake, PartCasesAndFarApartComponents) {
  // Overlapping add and subtract: the overlap holds the first minus the second.
  ReliefRef relief = test::editTestRelief(20, 20);
  // With legacy heights the shift is zOffset alone, so b counts as 2 + 0.5 = 2.5 and no gap comes
  // into the numbers below.
  relief->legacyHeights = true;
  ComponentRef a = test::editTestComponent(relief.get(), 2, 2, 4, 3, 5);
  ComponentRef b = test::editTestComponent(relief.get(), 4, 3, 4, 4, 2, cmSubtract);
  b->zOffset = 0.5;
  ComponentRef group = test::editTestComponent(relief.get(), 10, 10, 1, 1, 1);
  group->children.push_back(test::editTestComponent(nullptr, 12, 12, 2, 2, 9, cmAdd, 77));
  composeRelief(*relief);
  ComponentRef baked = mergeIntoBaked(*relief, {a->id, b->id}, "AB");
  ASSERT_TRUE(baked);
  // a covers x 2 to 5 and y 2 to 4, b covers x 4 to 7 and y 3 to 6. Together that is x 2 to 7 and
  // y 2 to 6, a box of 6 x 5 cells.
  EXPECT_EQ(baked->cellX, 2);
  EXPECT_EQ(baked->field->w, 6);
  EXPECT_EQ(baked->field->h, 5);
  // Takes relief cells and turns them into an index from the box's corner (2, 2) in rows of 6; (7,
  // 6) is 5 + 4 * 6 = 29, the last of 30.
  const auto at = [&](int x, int y) {
    return baked->field->data[static_cast<std::size_t>(x - 2 + (y - 2) * 6)];
  };
  const auto maskAt = [&](int x, int y) {
    return baked->mask[static_cast<std::size_t>(x - 2 + (y - 2) * 6)];
  };
  EXPECT_EQ(at(4, 3), 5 - 2.5f);
  EXPECT_EQ(at(2, 2), 5);
  // Where only b lies, it subtracts from the zero the box starts with. A corner that neither
  // covers also reads 0, and only the mask tells the two cases apart.
  EXPECT_EQ(at(7, 6), -2.5f);
  EXPECT_EQ(at(7, 2), 0);
  EXPECT_EQ(maskAt(7, 2), 0);
  EXPECT_EQ(maskAt(7, 6), 1);
  // Only group children listed: nothing to bake.
  EXPECT_FALSE(mergeIntoBaked(*relief, {77}, "x"));
  EXPECT_FALSE(mergeIntoBaked(*relief, {}, "x"));

  // Components at cell 0 and 2^40, and near both ends of int64: the union is refused, and
  // bakeSelected removes nothing.
  struct Far {
    std::int64_t x0, x1;
    std::string message;
  };
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // Both components are 2 wide, so the first pair spans 2^40 + 2 = 1099511627778 cells. In the
  // others the last cell is exactly the int64 maximum and the width no longer fits in int64; the
  // message then says inf instead of a wrapped number.
  for (const Far& f : {Far{0, std::int64_t{1} << 40, "height grid too large (1099511627778 x 2)"},
                       Far{std::numeric_limits<std::int64_t>::min() + 10, top - 1,
                           "height grid too large (inf x 2)"},
                       Far{0, top - 1, "height grid too large (inf x 2)"}}) {
    ReliefRef r = test::editTestRelief(8, 8);
    test::editTestComponent(r.get(), f.x0, 0, 2, 2, 1);
    test::editTestComponent(r.get(), f.x1, 0, 2, 2, 1);
    const std::int64_t nextId = r->nextId;
    try {
      bakeSelected(*r, {1, 2}, "far");
      ADD_FAILURE() << "no error";
    } catch (const OverflowError& e) {
      EXPECT_EQ(std::string(e.what()), f.message);
    }
    // The error has to come before any change: both components are still listed and no id is
    // spent.
    EXPECT_EQ(test::editIdsOf(r->components), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(r->nextId, nextId);
  }
}

TEST(Bake, HiddenComponentsBakeAtTheirLayoutHeight) {
  ReliefRef relief = test::editTestRelief(10, 10);
  ComponentRef shown = test::editTestComponent(relief.get(), 0, 0, 2, 2, 3);
  ComponentRef hidden = test::editTestComponent(relief.get(), 5, 5, 2, 2, 1);
  ComponentRef low = test::editTestComponent(relief.get(), 5, 0, 2, 2, 1, cmSubtract);
  hidden->topGap = 0.5;
  hidden->hidden = true;
  low->visible = false;
  composeRelief(*relief);
  hidden->zShift = 40;  // stale from an earlier composition
  low->zShift = 40;
  ComponentRef baked = mergeIntoBaked(*relief, {shown->id, hidden->id, low->id}, "all");
  ASSERT_TRUE(baked);
  // modelTop 3: the hidden one's top sits 0.5 below it; a subtracting one shifts by nothing.
  EXPECT_EQ(relief->modelTop, 3);
  // The box is 7 cells wide, so this is cell (5, 5). The hidden component's own top is 1, its
  // shift 3 - 0.5 - 1 = 1.5, and 1 + 1.5 gives 2.5. The invisible one at (5, 0) gives 0 - 1.
  EXPECT_EQ(baked->field->data[5 + 5 * 7], 2.5f);
  EXPECT_EQ(baked->field->data[5], -1.0f);
  EXPECT_EQ(baked->field->data[0], 3.0f);
}

TEST(Bake, SnapshotsPutBackTheRelief) {
  std::mt19937 rng(5);
  ReliefRef relief = test::editTestRelief(24, 20);
  for (int k = 0; k < 5; ++k) {
    ComponentRef c = test::editTestComponent(
        relief.get(), k * 4, k, 5, 4, 1.0f + static_cast<float>(k), k == 3 ? cmSubtract : cmAdd);
    c->topGap = 0.5 * k;
  }
  setPlaneHeight(*relief, 1, 9);
  composeRelief(*relief);
  const nlohmann::ordered_json before = reliefToJson(*relief);
  const std::vector<float> composedBefore = relief->composed->data;
  const ReliefSnapshot snapshot = snapshotRelief(*relief, "edit", 7);
  // Kept only to compare addresses after the restore.
  const HeightGrid* grid = relief->composed.get();
  for (int step = 0; step < 40; ++step) {
    switch (rng() % 7) {
      case 0:
        test::editTestComponent(relief.get(), static_cast<std::int64_t>(rng() % 20), 3, 3, 3, 2);
        break;
      case 1:
        // Keeps at least one component, which the other cases need for front(), back() and the
        // remainder by size().
        if (relief->components.size() > 1)
          removeComponent(*relief, relief->components[rng() % relief->components.size()]->id);
        break;
      case 2:
        setPlaneHeight(*relief, static_cast<std::int64_t>(rng() % 3),
                       4 + static_cast<double>(rng() % 5));
        break;
      case 3:
        setComponentGap(*relief, *relief->components[rng() % relief->components.size()],
                        0.25 * static_cast<double>(rng() % 9));
        break;
      case 4:
        moveComponent(*relief, relief->components.front()->id,
                      static_cast<std::int64_t>(rng() % 4));
        break;
      case 5:
        // Writes straight into a field that may be one the snapshot was taken from; if the
        // snapshot shared it, the JSON comparison below would fail.
        relief->components.back()->field->data[0] += 1;
        break;
      case 6:
        groupComponents(*relief, test::editIdsOf(relief->components), "G");
        break;
    }
    // Recomposes after each step, so the composed grid really drifts from composedBefore and the
    // restore has to bring its values back too.
    refreshRelief(*relief);
  }
  restoreReliefSnapshot(*relief, snapshot);
  EXPECT_FALSE(relief->dirty);
  EXPECT_EQ(relief->composed.get(), grid);  // the same size and cell keep the grid
  EXPECT_EQ(reliefToJson(*relief), before);
  EXPECT_EQ(relief->composed->data, composedBefore);
  // The snapshot's own components stay apart from the relief's.
  relief->components.front()->field->data[0] = 99;
  EXPECT_NE(snapshot.components.front()->field->data[0], 99);

  ReliefSnapshot finer = snapshot;
  // Another cell size and width no longer fit the present grid, so this restore has to make a new
  // one.
  finer.cell = 0.5;
  finer.width = 30;
  restoreReliefSnapshot(*relief, finer);
  EXPECT_NE(relief->composed.get(), grid);
  EXPECT_EQ(relief->composed->w, 30);
  EXPECT_EQ(relief->composed->cell, 0.5);
  EXPECT_EQ(relief->cell, 0.5);
}

TEST(Bake, GapsPlanesAndSheets) {
  // A top-level gap changes by the difference, and reads back.
  ReliefRef relief = test::editTestRelief(20, 20);
  ComponentRef a = test::editTestComponent(relief.get(), 0, 0, 3, 3, 2);
  ComponentRef b = test::editTestComponent(relief.get(), 5, 5, 3, 3, 4);
  composeRelief(*relief);
  const double gapB = b->topGap;
  setComponentGap(*relief, *a, 1.25);
  EXPECT_TRUE(relief->dirty);
  EXPECT_EQ(a->topGap, 1.25);
  EXPECT_EQ(b->topGap, gapB);

  // A child of a group: the group's gap follows its members' highest top.
  ComponentRef group = newComponent();
  group->id = relief->nextId++;
  group->kind = "group";
  group->zScale = 2;
  group->children = {test::editTestComponent(nullptr, 10, 10, 2, 2, 1, cmAdd, 90),
                     test::editTestComponent(nullptr, 12, 10, 2, 2, 3, cmAdd, 91)};
  relief->components.push_back(group);
  composeRelief(*relief);
  ComponentRef child = group->children[0];
  // Asks for a gap smaller by 1, that is, the child 1 higher in the relief. At scale 2 this is 0.5
  // in the group's units, so its gap goes from 0 to -0.5.
  const double want = componentZRange(*relief, *child).gap - 1;
  const double groupTop = componentTop(*group) + group->topGap;
  setComponentGap(*relief, *child, want);
  composeRelief(*relief);
  EXPECT_NEAR(child->topGap, -0.5, 1e-12);  // raised by 1 through the group's scale of 2
  EXPECT_NEAR(componentZRange(*relief, *child).gap, want, 1e-9);
  // The raised child now tops the group, at 3.5 instead of 3, so the group's top goes from 6 to 7.
  // Its gap must fall by 1 to keep this sum, or the whole group would move.
  EXPECT_NEAR(componentTop(*group) + group->topGap, groupTop, 1e-9);
  // Through a zero scale nothing changes.
  group->zScale = 0;
  composeRelief(*relief);
  const double childGap = child->topGap, groupGap = group->topGap;
  // No change of the child's gap can move it in the relief when its height is multiplied by 0, so
  // the call must leave both gaps and the dirty flag alone.
  setComponentGap(*relief, *child, 5);
  EXPECT_EQ(child->topGap, childGap);
  EXPECT_EQ(group->topGap, groupGap);
  EXPECT_FALSE(relief->dirty);

  // Planes grow with NaN; setting the same height again changes nothing.
  ReliefRef p = test::editTestRelief(4, 4);
  p->planes = {2};
  p->dirty = false;
  setPlaneHeight(*p, 3, 5.0);
  ASSERT_EQ(p->planes.size(), 4u);
  EXPECT_EQ(p->planes[0], 2);
  EXPECT_TRUE(std::isnan(p->planes[1]) && std::isnan(p->planes[2]));
  EXPECT_EQ(p->planes[3], 5);
  EXPECT_TRUE(p->dirty);
  p->dirty = false;
  setPlaneHeight(*p, 3, 5.0);
  // Plane 1 is already NaN, and NaN never equals itself, so a plain comparison would see a change
  // here and set dirty.
  setPlaneHeight(*p, 1, std::nan(""));
  setPlaneHeight(*p, -1, 7);
  EXPECT_FALSE(p->dirty);
  EXPECT_EQ(p->planes.size(), 4u);
  setLinkedPlaneHeight(*p, 1, 3);
  EXPECT_EQ(p->linkedPlanes.size(), 2u);
  EXPECT_EQ(p->linkedPlanes[1], 3);
  EXPECT_TRUE(p->dirty);

  // Raised components of a sheet: visibility does not matter, subtracting ones do not count.
  ReliefRef s = test::editTestRelief(4, 4);
  ComponentRef cut = test::editTestComponent(s.get(), 0, 0, 1, 1, 1, cmSubtract);
  cut->sheet = 2;
  // The argument counts from 0 while sheet counts from 1: index 1 asks for the components whose
  // sheet is 2.
  EXPECT_FALSE(sheetHasRaisedComponents(*s, 1));
  ComponentRef raised = test::editTestComponent(s.get(), 0, 0, 1, 1, 1, cmMergeLow);
  raised->sheet = 2;
  raised->visible = false;
  EXPECT_TRUE(sheetHasRaisedComponents(*s, 1));
  EXPECT_FALSE(sheetHasRaisedComponents(*s, 0));
  raised->field = nullptr;
  EXPECT_FALSE(sheetHasRaisedComponents(*s, 1));
}

TEST(Bake, RemoveFromTreeSearchesDepthFirst) {
  // Component 1 holds 2 and 4, and 2 holds a 3; a second 3 stands at the top level. Each call
  // takes out one match, and a list's own entries are looked at before their children, so the
  // second call for 3 reaches the nested one.
  ComponentRef g = test::editTestComponent(nullptr, 0, 0, 1, 1, 1, cmAdd, 1);
  ComponentRef inner = test::editTestComponent(nullptr, 0, 0, 1, 1, 1, cmAdd, 2);
  inner->children = {test::editTestComponent(nullptr, 0, 0, 1, 1, 1, cmAdd, 3)};
  g->children = {inner, test::editTestComponent(nullptr, 0, 0, 1, 1, 1, cmAdd, 4)};
  std::vector<ComponentRef> list = {g, test::editTestComponent(nullptr, 0, 0, 1, 1, 1, cmAdd, 3)};
  EXPECT_TRUE(removeFromTree(list, 3));  // the top-level one first
  EXPECT_EQ(test::editIdsOf(list), std::vector<std::int64_t>{1});
  EXPECT_TRUE(removeFromTree(list, 3));
  EXPECT_TRUE(inner->children.empty());
  EXPECT_TRUE(removeFromTree(list, 4));
  EXPECT_EQ(test::editIdsOf(g->children), std::vector<std::int64_t>{2});
  EXPECT_FALSE(removeFromTree(list, 4));
}

}  // namespace
}  // namespace torlen
