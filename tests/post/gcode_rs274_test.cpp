// Oracle: LinuxCNC's stand-alone interpreter rs274 reads our programs through every built-in post
// and a few derived ones; its canonical motion must equal the moves we were given.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "post/gcode_output.h"
#include "post/move_output.h"
#include "post/post_fixtures.h"
#include "support/rs274.h"
#include "support/test_support.h"
#include "toolpaths/toolpath_bounds.h"

namespace torlen {
namespace {

using test::CanonKind;
using test::CanonMove;
using test::makeTool;

// Distance in mm below which a coordinate counts as unchanged; expectApproach and expectMoves use
// it to leave out moves without length.
constexpr double kStill = 1e-9;

// A new distribution for each draw is enough, because the state lives in the generator, which the
// caller passes by reference.
double uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

int pick(std::mt19937_64& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

// Half of the draws give 0, which means "no feed of its own": expectMoves then takes the tool's
// cutting or plunge rate instead. The fraction in 1250.5 makes the post round.
double randomFeed(std::mt19937_64& rng) {
  const double feeds[] = {0, 0, 800, 1250.5};
  return feeds[pick(rng, 4)];
}

// Straight cuts, both arc directions, full circles, helices, plunges, ramps, retracts, rapids
// straight up and dwells, from the job's home.
ToolpathPtr randomRouterToolpath(std::mt19937_64& rng, std::string name, ToolPtr tool) {
  ToolpathPtr tp = newToolpath(std::move(name), "Profile", std::move(tool));
  addRapid(*tp, uniform(rng, 0, 100), uniform(rng, 0, 100), 5);
  Vec3 at = lastToolpathPoint(*tp);
  addPlunge(*tp, at.x, at.y, -2, randomFeed(rng));
  for (int step = 0; step < 24; ++step) {
    at = lastToolpathPoint(*tp);
    double z = at.z;
    switch (pick(rng, 7)) {
      case 0:
        addFeed(*tp, at.x + uniform(rng, -20, 20), at.y + uniform(rng, -20, 20), z,
                randomFeed(rng));
        break;
      case 1:
      case 2: {
        double r = uniform(rng, 1, 15), a0 = uniform(rng, 0, 6.283), a1 = uniform(rng, 0, 6.283);
        // Places the centre so that the current point lies on the circle at angle a0. With the
        // point at (10, 0), r = 5 and a0 = 0 the centre is (5, 0), and the end point at angle a1
        // has the same radius.
        Vec2 c{at.x - r * std::cos(a0), at.y - r * std::sin(a0)};
        double endZ = pick(rng, 3) == 0 ? z - uniform(rng, 0.2, 1) : z;  // a helix now and then
        addArc(*tp, {c.x + r * std::cos(a1), c.y + r * std::sin(a1), endZ}, c, pick(rng, 2),
               randomFeed(rng));
        break;
      }
      case 3: {
        double r = uniform(rng, 1, 10);
        // The end equals the start, so only the centre tells that this is a full circle. It must
        // not be mistaken for a move without length.
        addArc(*tp, {at.x, at.y, z}, {at.x + r, at.y}, pick(rng, 2), randomFeed(rng));
        break;
      }
      case 4: {
        Move ramp;
        ramp.kind = mkPlunge;
        ramp.x = at.x + uniform(rng, -5, 5), ramp.y = at.y + uniform(rng, -5, 5);
        // The ramp sinks by 0.5 but is held at -8: from -7.8 it ends at -8. Helices have no such
        // limit, so a ramp that starts below -8 rises to it.
        ramp.z = std::max(z - 0.5, -8.0), ramp.feed = randomFeed(rng);
        tp->moves.push_back(ramp);
        break;
      }
      case 5:
        addFeed(*tp, at.x, at.y, z + 1, randomFeed(rng));  // a feed straight up
        // Feed 0 on a cut straight down must come out as the tool's plunge rate, although the move
        // was added as a feed.
        addFeed(*tp, at.x, at.y, z, 0);                    // and down again: a plunge
        break;
      case 6: {
        addRapid(*tp, at.x, at.y, 5);
        addRapid(*tp, uniform(rng, 0, 100), uniform(rng, 0, 100), 5);
        Vec3 over = lastToolpathPoint(*tp);
        addPlunge(*tp, over.x, over.y, z, 0);
        // Gives 0.25, 0.5, 0.75 or 1 second, on about half of these plunges.
        if (pick(rng, 2)) tp->moves.back().dwell = 0.25 * (1 + pick(rng, 4));
        break;
      }
    }
  }
  addRapid(*tp, lastToolpathPoint(*tp).x, lastToolpathPoint(*tp).y, 5);
  return tp;
}

// Burns at one height with power changes, rapids between them.
ToolpathPtr randomLaserToolpath(std::mt19937_64& rng, std::string name, ToolPtr tool) {
  ToolpathPtr tp = newToolpath(std::move(name), "Laser", std::move(tool));
  for (int part = 0; part < 4; ++part) {
    addRapid(*tp, uniform(rng, 0, 100), uniform(rng, 0, 100), 0);
    for (int step = 0; step < 6; ++step) {
      Vec3 at = lastToolpathPoint(*tp);
      if (pick(rng, 3) == 0) {
        double r = uniform(rng, 1, 10), a0 = uniform(rng, 0, 6.283), a1 = uniform(rng, 0, 6.283);
        Vec2 c{at.x - r * std::cos(a0), at.y - r * std::sin(a0)};
        addArc(*tp, {c.x + r * std::cos(a1), c.y + r * std::sin(a1), 0}, c, pick(rng, 2),
               randomFeed(rng));
      } else {
        addFeed(*tp, at.x + uniform(rng, -20, 20), at.y + uniform(rng, -20, 20), 0,
                randomFeed(rng));
      }
      // 0 stands for the tool's own power, so about half of the burns fall back to it; the others
      // change the power between cuts.
      const double powers[] = {0, 0, 25, 62.5};
      // Set afterwards on the last move, so that arcs and straight burns share the line.
      tp->moves.back().power = powers[pick(rng, 4)];
    }
  }
  return tp;
}

// One post to test, with the label shown in failures; laser decides which of the two generators
// makes its toolpaths.
struct PostCase {
  std::string label;
  PostPtr post;
  bool laser = false;
};

// What rs274 must report for one move, in the post's units.
struct Expected {
  // The defaults describe a rapid: a traverse whose feed and spindle are not checked. Other kinds
  // fill in more fields.
  CanonKind kind = CanonKind::traverse;
  Vec3 end;
  Vec2 centre;
  double feed = -1;     // checked when not negative
  double spindle = -1;  // checked when not negative
  double seconds = 0;
  // When set, this one entry stands for a whole run of canonical feeds, and checkSegment uses
  // start, centre and radius to follow them.
  bool linearised = false;
  Vec3 start;
  double radius = 0;
};

// Decimals the post writes for a variable, from which checkSegment derives its tolerances; a post
// without that variable counts as having 4.
int decimalsOf(const Post& post, std::string_view varName) {
  const PostVar* var = findVar(post, varName);
  return var ? parseFormat(var->format).decimals : 4;
}

// After the header or a change of tool the machine's position is not assumed: a rapid in Z alone
// to the approach height (when the post writes Z), one across to where the first cut starts, and
// then the toolpath's moves after its last rapid across.
std::size_t expectApproach(const Post& post, const Toolpath& tp, Vec3& at,
                           std::vector<Expected>& out) {
  // Only the expected values are scaled to inches. The position in at stays in mm, like the
  // toolpath's moves.
  double k = post.inches ? 1 / 25.4 : 1.0;
  std::size_t cut = 0;
  // The approach height is the highest of safeZ and the rapids that open the toolpath: safeZ 10
  // with a rapid at 5 gives 10. The loop leaves cut at the first move that is not a rapid.
  double z = tp.safeZ;
  while (cut < tp.moves.size() && tp.moves[cut].kind == mkRapid) z = std::max(z, tp.moves[cut++].z);
  Expected e;
  e.spindle = -1;
  if (findVar(post, "Z_POSITION")) {
    e.end = {at.x * k, at.y * k, z * k};
    out.push_back(e);
  }
  at.z = z;
  // Without an opening rapid there is no move across to expect, and the toolpath is followed from
  // its first move.
  if (cut == 0) return 0;
  Vec3 start{tp.moves[cut - 1].x, tp.moves[cut - 1].y, z};
  std::size_t keep = 0;
  // Finds the first opening rapid after which X and Y no longer change; those before it are
  // replaced by the approach. Rapids to (0, 0), (50, 50) and again (50, 50) give start (50, 50)
  // and keep = 1, so the last two are still compared for their Z.
  for (std::size_t i = 0; i < cut; ++i)
    if (std::abs(tp.moves[i].x - start.x) > kStill || std::abs(tp.moves[i].y - start.y) > kStill)
      keep = i + 1;
  e.end = {start.x * k, start.y * k, z * k};
  out.push_back(e);
  at = start;
  return keep;
}

// Appends what one toolpath must produce and moves at along with it, so the next toolpath
// continues from there. Set lost when the machine's position is not assumed, which puts the
// approach in front.
void expectMoves(const Post& post, const Toolpath& tp, Vec3& at, std::vector<Expected>& out,
                 bool lost) {
  const Tool& tool = *tp.tool;
  double k = post.inches ? 1 / 25.4 : 1.0;
  // The clockwise blocks decide for both directions.
  bool arcs = hasBlock(post, "FIRST_CW_ARC_MOVE") || hasBlock(post, "CW_ARC_MOVE");
  bool laser = isLaserToolpath(tp);
  std::size_t first = lost ? expectApproach(post, tp, at, out) : 0;
  for (std::size_t i = first; i < tp.moves.size(); ++i) {
    const Move& m = tp.moves[i];
    Vec3 end{m.x, m.y, m.z};
    bool xyStill = std::abs(m.x - at.x) <= kStill && std::abs(m.y - at.y) <= kStill;
    bool zStill = std::abs(m.z - at.z) <= kStill;
    bool arc = m.kind == mkArcCW || m.kind == mkArcCCW;
    Expected e;
    e.end = {m.x * k, m.y * k, m.z * k};
    e.start = {at.x * k, at.y * k, at.z * k};
    // A move's own power wins over the tool's, and the result is held within 0 to 100. The spindle
    // word is ten times that: 62.5 becomes 625.
    double power = std::clamp(m.power > 0 ? m.power : tool.power, 0.0, 100.0);
    e.spindle = laser ? std::nearbyint(power * 10) : tool.spindleSpeed;
    if (m.kind == mkRapid) {
      // A rapid to the present position writes nothing. The spindle is not compared on rapids.
      if (!(xyStill && zStill)) {
        e.spindle = -1;
        out.push_back(e);
      }
    } else if (arc) {
      // Arcs are not tested for length, because a full circle ends where it starts. They take the
      // cutting rate even when they descend as a helix.
      e.kind = arcs ? CanonKind::arc : CanonKind::feed;
      e.linearised = !arcs;
      e.centre = {m.cx * k, m.cy * k};
      e.radius = std::hypot(at.x - m.cx, at.y - m.cy) * k;
      e.feed = (m.feed > 0 ? m.feed : feedRateMmMin(tool)) * k;
      out.push_back(e);
    } else if (!(xyStill && zStill)) {
      // With X and Y still, going down is a plunge whatever the move's kind. With X or Y moving,
      // only mkPlunge makes it one, so a ramp uses the plunge rate and a sloping feed does not.
      bool plunge = xyStill ? (m.kind == mkPlunge || m.z < at.z) : m.kind == mkPlunge;
      if (xyStill && !plunge && hasBlock(post, "RETRACT_MOVE")) {
        e.spindle = -1;  // the built-in posts retract with G0
      } else {
        e.kind = CanonKind::feed;
        e.feed = (m.feed > 0 ? m.feed : plunge ? plungeRateMmMin(tool) : feedRateMmMin(tool)) * k;
      }
      out.push_back(e);
    }
    // Kept outside the branches above so that a move without length still dwells; a dwell on a
    // rapid is ignored.
    if (m.kind != mkRapid && m.dwell > 0) {
      Expected d;
      d.kind = CanonKind::dwell;
      d.seconds = m.dwell;
      out.push_back(d);
    }
    at = end;
  }
}

// Checks one segment's canonical motion from index `from`; returns where it ended.
void checkSegment(const Post& post, const std::vector<Expected>& expected,
                  const std::vector<CanonMove>& canon, std::size_t from, bool withZ,
                  const std::string& where) {
  // Half of the last digit the post writes, plus half of the fourth decimal that rs274 prints and
  // a little margin. Three decimals give 0.0005 + 0.000051 = 0.000551.
  double posTol = 0.5 * std::pow(10.0, -decimalsOf(post, "X_POSITION")) + 5.1e-5;
  double centreTol = 2 * posTol;
  double feedTol = 0.5 * std::pow(10.0, -decimalsOf(post, "FEED_RATE")) + 5.1e-5;
  double arcTol = (post.inches ? 0.01 / 25.4 : 0.01) + posTol;
  // Index into the canonical moves. It runs apart from i, since a linearised arc uses up several
  // of them for one expected entry.
  std::size_t c = from;
  // A spin-up pause after a tool change opens the segment.
  if (!expected.empty() && expected[0].kind != CanonKind::dwell && c < canon.size() &&
      canon[c].kind == CanonKind::dwell)
    ++c;
  // Z is left out of the comparison when the post does not write it.
  auto near = [&](const CanonMove& got, Vec3 want) {
    return std::abs(got.x - want.x) <= posTol && std::abs(got.y - want.y) <= posTol &&
           (!withZ || std::abs(got.z - want.z) <= posTol);
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(where + " move " + std::to_string(i));
    ASSERT_LT(c, canon.size());
    if (e.linearised) {
      // Chords of the arc: every end and every chord's middle within 0.01 mm of the arc.
      Vec3 prev = e.start;
      int pieces = 0;
      // The number of chords is not known here, so pieces are read until one reaches the arc's end
      // or the moves run out.
      while (true) {
        ASSERT_LT(c, canon.size());
        const CanonMove& got = canon[c++];
        ASSERT_EQ(got.kind, CanonKind::feed);
        EXPECT_NEAR(got.feed, e.feed, feedTol);
        double r = std::hypot(got.x - e.centre.x, got.y - e.centre.y);
        EXPECT_NEAR(r, e.radius, posTol * 2);
        // The middle of a chord is where it lies farthest from the arc, so checking it bounds the
        // error of the whole piece.
        double mid =
            std::hypot((got.x + prev.x) / 2 - e.centre.x, (got.y + prev.y) / 2 - e.centre.y);
        EXPECT_NEAR(mid, e.radius, arcTol);
        prev = {got.x, got.y, got.z};
        ++pieces;
        // If the arc closes on itself, its end is also its start, so a single piece is not
        // accepted as having reached it.
        if (near(got, e.end) &&
            (pieces > 1 || std::hypot(e.end.x - e.start.x, e.end.y - e.start.y) > posTol))
          break;
      }
      continue;
    }
    const CanonMove& got = canon[c++];
    ASSERT_EQ(static_cast<int>(got.kind), static_cast<int>(e.kind));
    if (e.kind == CanonKind::dwell) {
      // Allows for a dwell rounded to two decimals.
      EXPECT_NEAR(got.seconds, e.seconds, 0.0051);
      continue;
    }
    EXPECT_TRUE(near(got, e.end)) << got.x << " " << got.y << " " << got.z << " want " << e.end.x
                                  << " " << e.end.y << " " << e.end.z;
    if (e.kind == CanonKind::arc) {
      EXPECT_NEAR(got.cx, e.centre.x, centreTol);
      EXPECT_NEAR(got.cy, e.centre.y, centreTol);
    }
    if (e.feed >= 0) {
      EXPECT_NEAR(got.feed, e.feed, feedTol);
    }
    if (e.spindle >= 0) {
      EXPECT_NEAR(got.spindle, e.spindle, 1e-9);
    }
  }
}

// Runs the toolpaths through the post and compares rs274's motion with the moves.
void checkAgainstRs274(const PostCase& pc, const std::vector<ToolpathPtr>& toolpaths,
                       const std::vector<long long>& tools) {
  SCOPED_TRACE(pc.label);
  OutputJob job;
  job.fileName = "random.torlen";
  job.width = 120, job.height = 120, job.thickness = 10;
  // The expected motion starts from this home position, see at below.
  job.homeZ = 20;
  GcodeOutput out = generateMapped(pc.post, toolpaths, job, "", OutputOptions{});
  test::Rs274Result run = test::runRs274(out.text, tools);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  bool withZ = findVar(*pc.post, "Z_POSITION") != nullptr;
  // Each segment's comment names its toolpath; the header lists them all before, so they are
  // found from the back.
  std::size_t limit = run.comments.size();
  // For each toolpath, the index of the first canonical move after its comment.
  std::vector<std::size_t> starts(toolpaths.size());
  for (std::size_t i = toolpaths.size(); i-- > 0;) {
    // limit doubles as "not found". After each hit it shrinks to that comment, so an earlier
    // toolpath can only be found before the later ones.
    std::size_t found = limit;
    for (std::size_t c = limit; c-- > 0;) {
      if (run.comments[c].text.find(toolpaths[i]->name) != std::string::npos) {
        found = c;
        break;
      }
    }
    ASSERT_LT(found, limit) << toolpaths[i]->name;
    starts[i] = run.comments[found].moveIndex;
    limit = found;
  }
  Vec3 at{job.homeX, job.homeY, job.homeZ};
  for (std::size_t i = 0; i < toolpaths.size(); ++i) {
    std::vector<Expected> expected;
    // Toolpaths that follow each other with the same tool number continue from the last position;
    // a new number brings the approach back.
    bool lost = i == 0 || toolpaths[i]->tool->toolNumber != toolpaths[i - 1]->tool->toolNumber;
    expectMoves(*pc.post, *toolpaths[i], at, expected, lost);
    checkSegment(*pc.post, expected, run.moves, starts[i], withZ, toolpaths[i]->name);
  }
}

class GcodeRs274 : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const BuiltInPost& p : builtInPosts()) {
      // The built-in posts are written out before any derive() call, because the derived texts
      // name one of them as POST_BASE and get a path in the same folder. The temporary stream
      // closes, and so flushes, at the end of the statement.
      std::ofstream(folder / std::string(p.fileName), std::ios::binary) << p.text;
      PostPtr post = buildPostFromText(p.text, std::string(p.fileName), {});
      cases.push_back({std::string(p.fileName), post, post->laserSupport});
    }
    derive(
        "feed rate change",
        "POST_BASE = Grbl_mm\nbegin FEED_RATE_CHANGE\n\"[F]\"\nbegin FEED_MOVE\n\"G1[X][Y][Z]\"");
    // Redefines all four arc blocks without any lines, so arcs must arrive as chords.
    derive("arcs linearised",
           "POST_BASE = Grbl_mm\nbegin FIRST_CW_ARC_MOVE\nbegin CW_ARC_MOVE\n"
           "begin FIRST_CCW_ARC_MOVE\nbegin CCW_ARC_MOVE");
    derive("substitute", "POST_BASE = Grbl_inch\nSUBSTITUTE = \"eEmM\"");
    derive("line numbers",
           "POST_BASE = Grbl_mm\nLINE_NUMBER_START = 100\nLINE_NUMBER_INCREMENT = 5\n"
           "LINE_NUMBER_MAXIMUM = 200\nbegin RAPID_MOVE\n\"[N]G0[X][Y][Z]\"\n"
           "begin FIRST_FEED_MOVE\n\"[N]G1[X][Y][Z][F]\"\nbegin FEED_MOVE\n\"[N]G1[X][Y][Z]\"");
  }
  void derive(std::string label, std::string text) {
    cases.push_back({label, buildPostFromText(text, (folder / "derived.pp").string(), {}), false});
  }
  // Must stay declared before folder, whose initialiser calls dir.path(): members are initialised
  // in the order of declaration.
  test::TempDir dir;
  std::filesystem::path folder = dir.path();
  std::vector<PostCase> cases;
};

TEST_F(GcodeRs274, RandomToolpathsThroughEveryPost) {
  // The fixed seed makes a failure repeatable with the same build. Another compiler or standard
  // library may draw other toolpaths, as neither the distributions nor the order of argument
  // evaluation is fixed by the language. All posts share the generator, so adding one changes the
  // toolpaths of those after it.
  std::mt19937_64 rng(2024);
  auto t1 = makeTool(1, "6 mm End Mill", 6), t2 = makeTool(2, "3 mm Ball Nose", 3, tkBallNose);
  t2->spindleSpeed = 12000, t2->feedRate = 900, t2->plungeRate = 250;
  auto beam = makeTool(3, "Diode", 0.2, tkLaser), beam2 = makeTool(4, "Diode low", 0.25, tkLaser);
  beam->power = 80, beam2->power = 30;
  for (const PostCase& pc : cases) {
    std::vector<ToolpathPtr> toolpaths;
    if (pc.laser) {
      toolpaths = {randomLaserToolpath(rng, "burn-a", beam),
                   randomLaserToolpath(rng, "burn-b", beam2),
                   randomLaserToolpath(rng, "burn-c", beam2)};
    } else {
      // Tools 1, 2, 2, 1 cover a change, a toolpath that keeps the tool, and a change back to an
      // earlier one.
      toolpaths = {randomRouterToolpath(rng, "cut-a", t1), randomRouterToolpath(rng, "cut-b", t2),
                   randomRouterToolpath(rng, "cut-c", t2), randomRouterToolpath(rng, "cut-d", t1)};
    }
    checkAgainstRs274(pc, toolpaths, {1, 2, 3, 4});
  }
}

// Names and notes from other programs and file systems: every comment stays one comment.
TEST_F(GcodeRs274, HostileNamesStayInsideComments) {
  // Brackets, line breaks, control and non-ASCII characters, and openings such as MSG, and
  // LOGOPEN, that rs274 acts on inside comments. The name with a NUL needs its length, 9, or the
  // string would end at "nul".
  const std::string names[] = {"close) M2 (",
                               "cr\r\nG0 X999",
                               std::string("nul\0G0 X9", 9),
                               "tab\tq",
                               "semi;colon",
                               "feed~hold!now?",
                               "\xC3\x84pfel \xE2\x82\xAC\x84",
                               "LOGOPEN,/tmp/x.log",
                               "MSG,hello",
                               " abort, stop",
                               "PY,import os",
                               "(nested (deep))"};
  auto tool = makeTool(1, names[0], 6), beam = makeTool(2, names[6], 0.2, tkLaser);
  tool->notes = names[1] + "\n" + names[7];
  beam->power = 50;
  OutputJob job;
  job.fileName = names[8];
  job.notes = names[2] + "\r" + names[9] + "\n" + names[10];
  for (const PostCase& pc : cases) {
    SCOPED_TRACE(pc.label);
    std::vector<ToolpathPtr> toolpaths;
    // Seeded again for each post, so posts of the same kind get the same toolpaths.
    std::mt19937_64 rng(5);
    for (std::size_t i = 0; i < std::size(names); ++i) {
      ToolpathPtr tp = pc.laser ? randomLaserToolpath(rng, names[i], beam)
                                : randomRouterToolpath(rng, names[i], tool);
      // Three moves are enough, as this test looks at comments and not at motion.
      tp->moves.resize(3);
      toolpaths.push_back(tp);
    }
    OutputOptions options;
    options.toolChangeMode = tcmManualPause;
    std::string text = generateGcode(pc.post, toolpaths, job, names[11], options);
    for (char ch : text) {
      // Where char is signed, bytes from 0x80 up would be negative; the cast makes the range test
      // and the printed code right.
      auto u = static_cast<unsigned char>(ch);
      ASSERT_TRUE((u >= 0x20 && u < 0x7F) || ch == '\r' || ch == '\n') << static_cast<int>(u);
    }
    test::Rs274Result run = test::runRs274(text, {1, 2});
    ASSERT_EQ(run.exitCode, 0) << text << run.output;
    std::size_t ours = 0;
    for (const test::CanonComment& c : run.comments) ours += !c.text.starts_with("interpreter:");
    std::size_t open = 0;
    for (char ch : text) open += ch == '(';
    // Each opening bracket in the program must start one comment of its own. A bracket kept inside
    // a comment would raise open but not ours.
    EXPECT_EQ(ours, open);
    EXPECT_EQ(run.output.find("MESSAGE("), std::string::npos);
    // The code in the names stays comment text.
    EXPECT_EQ(run.output.find("(999.0000"), std::string::npos);
    EXPECT_EQ(run.output.find("(9.0000, "), std::string::npos);
    // The first and last match are the same only if the program end is not reported twice.
    EXPECT_EQ(run.output.find("PROGRAM_END()"), run.output.rfind("PROGRAM_END()"));
  }
}

}  // namespace
}  // namespace torlen
