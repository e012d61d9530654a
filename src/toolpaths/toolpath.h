#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {

// The cutting tool; the tool library defines it.
struct Tool;

enum MoveKind : std::uint8_t {
  mkRapid = 0,
  mkFeed = 1,
  mkPlunge = 2,
  mkArcCW = 3,   // clockwise about (cx, cy)
  mkArcCCW = 4,  // anticlockwise about (cx, cy)
};

// One move; it starts where the move before it ends, the first at home.
struct Move {
  MoveKind kind = mkRapid;
  double x = 0, y = 0, z = 0;  // end point, mm
  double cx = 0, cy = 0;       // arc centre of mkArcCW and mkArcCCW, else 0
  double feed = 0;             // mm/min; 0 is the tool's own rate
  double power = 0;            // laser power
  double dwell = 0;            // pause after the move, seconds

  friend bool operator==(const Move&, const Move&) = default;
};

// Where a tool's shank meets material that a toolpath leaves standing: the result of the shank
// clearance check, kept with the toolpath while the program runs.
struct ShankCheck {
  std::int64_t key = 0;        // the check that produced it; 0 as the check returns it
  std::int64_t rubCount = 0;   // sample positions at which some shank point meets material
  double worstDepth = 0;       // highest material above the flute top at a rubbing point, mm
  double x = 0, y = 0, z = 0;  // the tool tip where worstDepth was found
  bool narrowShank = false;    // the shank is narrower than the first ring tested: it rubs
};

// What to do where a toolpath reaches below the material into the spoil board.
enum SpoilBoardAction : std::uint8_t {
  sbAsk = 0,
  sbCut = 1,
  sbStop = 2,
};

// One toolpath: its operation, tool, heights, display state, form values and
// moves. A shared object; fields named after the project file's keys, and
// defaults those of newToolpath.
struct Toolpath {
  std::int64_t id = 0;
  std::string name;
  std::string opKind;          // the operation's name ("Profile", "Pocket" ...)
  std::shared_ptr<Tool> tool;  // may be missing
  std::vector<Move> moves;     // in machine order
  double safeZ = 5.0;
  double homeX = 0, homeY = 0, homeZ = 20.0;  // where the first move starts
  bool visible = true;
  bool enabled = true;
  std::array<float, 3> color{0.2f, 0.5f, 1.0f};  // red, green, blue in 0..1
  bool colorSet = false;                         // the user chose the colour
  JsonValue params;                              // the operation form's values, normally an object
  std::vector<std::int64_t> sourceIds;           // design objects it was made from
  bool projected = false;
  bool rested = false;
  bool restEmptied = false;
  // For a projected or rested toolpath, the document value it depended on when it was calculated
  // (0 for the others); the calculation mixes it into sourceHash. Not saved.
  std::uint64_t dependencyHash = 0;
  double seconds = 0;  // machining time estimate
  std::int64_t side = 0;
  std::int64_t sheet = 0;  // index of the stock sheet it belongs to
  std::int64_t sourceHash = 0;
  // Out of date: its sources changed, it depends on an out-of-date toolpath, or params holds
  // "needsCalc"; cleared before each calculation. Not saved as a field.
  std::int64_t needsCalc = 0;
  double burnDepth = 0;
  // Area the operation worked in, where links may lift low; emptied once the cut order has been
  // optimised. Not saved.
  std::vector<Polyline> linkRegion;
  double avoidLeftOut = 0;
  std::int64_t avoidBlocked = 0;
  std::int64_t liftsInMaterial = 0;
  // The cut-order pass keeps back-and-forth points and vertical links and does not reorder
  // parts. Not saved.
  bool keepReversals = false;
  bool keepCutOrder = false;  // the cut-order pass does not reorder parts (not saved)
  // Rest machining limits the cut; the calculation skips its per-toolpath planning (not saved).
  bool restLimited = false;
  std::int64_t plannedCount = 0;  // run-time count set by the planning step (not saved)
  std::int64_t tabsDropped = 0;
  ShankCheck shankCheck;         // not saved
  std::int64_t tabsCutPast = 0;  // model tabs past whose end it cuts below their top (not saved)
  std::int64_t leadsDropped = 0;
  SpoilBoardAction spoilBoard = sbAsk;
  bool movesStale = false;  // the project held no usable moves for it
  // Run-time total by which moving sheet contents has moved it (not saved);
  // undo and redo move it back by the difference.
  Vec2 sheetOffset;
  // Taken from a process-wide counter whenever the moves are replaced or changed in place, so
  // caches of the moves see every change (not saved).
  std::uint64_t movesRevision = 0;
  // The lowest point of the cuts as recordLowestCut found it, for the moves of that revision and
  // count and that home height (not saved).
  struct LowestCut {
    std::uint64_t movesRevision = 0;
    std::size_t moveCount = 0;
    double homeZ = 0;
    double z = 0;
  } lowestCut;
};

using ToolpathPtr = std::shared_ptr<Toolpath>;

// A toolpath holding a reference to the tool: safe Z 5, home (0, 0, 20),
// visible and enabled, colour (0.2, 0.5, 1.0), empty params, no moves, every
// other field zero.
ToolpathPtr newToolpath(std::string name, std::string opKind, std::shared_ptr<Tool> tool);

// A new value of the process-wide moves counter, from any thread.
std::uint64_t nextMovesRevision();
// Marks the toolpath's moves as changed.
inline void touchToolpathMoves(Toolpath& toolpath) { toolpath.movesRevision = nextMovesRevision(); }

// dst becomes a copy of src: strings, moves, source ids and link region copied, the tool shared,
// params a value of its own.
void copyToolpathObj(Toolpath& dst, const Toolpath& src);

// "ask", "cut", "stop"; the empty text for any other value.
std::string_view spoilBoardName(std::uint8_t value);

// Moves every move's end point, the centres of arcs and every point of
// linkRegion by the offset.
void translateToolpath(Toolpath& toolpath, Vec2 offset);

}  // namespace torlen
