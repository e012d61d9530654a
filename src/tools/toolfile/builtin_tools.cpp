/*
 * Builds the built-in tool set from three constant tables: basic cutters, form tools and thread
 * mills. A converter per table starts from newTool and overwrites the fields its rows carry, so
 * whatever a table leaves out keeps the value newTool gave it. Form tools also pass through
 * setProfile, which derives their diameter and flute length. builtinTools joins the groups in that
 * order and only then assigns ids, so tools taken straight from builtinFormTools or
 * builtinThreadMills have not been given these ids.
 */
#include <array>

#include "tools/tool_profile.h"
#include "tools/toolfile/toolfile.h"

namespace torlen {

namespace {

// One row of the first table of the built-in set: lengths in mm, rates in mm/min.
struct BasicTool {
  const char* name;
  ToolKind kind;
  // The rows are filled by position and these are all doubles, so two swapped values would still
  // compile. The angle is the full included angle in degrees: 10.8 for a taper of 5.4 per side.
  double diameter, tip, angle, flute, pass, step, feed, plunge;
  std::int64_t toolNumber;
  // A shank of 0 counts as unset, and shankRadius then falls back on the top of the profile; an
  // overall length of 0 leads overallLengthEstimate to work one out.
  double shank, overall;
};

// Row order decides the ids, so a row inserted here shifts the id of every later tool, form tools
// and thread mills included. The tool number is separate: the laser has id 13 but number 20. Keep
// the array size in step, since a size too large would leave an empty row with a null name.
constexpr std::array<BasicTool, 13> kBasicTools{{
    {"End Mill 6mm", tkEndMill, 6, 0, 90, 22, 3, 2.4, 1500, 500, 1, 6, 57},
    {"End Mill 3.175mm (1/8\")", tkEndMill, 3.175, 0, 90, 12.7, 1.5, 1.2, 1500, 500, 2, 3.175, 38},
    {"End Mill 1.5mm", tkEndMill, 1.5, 0, 90, 4.5, 0.75, 0.6, 800, 300, 3, 3.175, 38},
    {"Ball Nose 6mm", tkBallNose, 6, 0, 90, 22, 3, 0.6, 1500, 500, 4, 6, 57},
    {"Ball Nose 3.175mm (1/8\")", tkBallNose, 3.175, 0, 90, 3 * 3.175, 1.5, 0.3, 1500, 500, 5,
     3.175, 38},
    {"Ball Nose 1.5mm", tkBallNose, 1.5, 0, 90, 4.5, 0.75, 0.15, 1000, 500, 6, 3.175, 38},
    {"V-Bit 90deg 12.7mm", tkVBit, 12.7, 0, 90, 12.7, 3, 1, 1200, 400, 7, 6.35, 50},
    {"V-Bit 60deg 12.7mm", tkVBit, 12.7, 0, 60, 19, 3, 1, 1200, 400, 8, 6.35, 50},
    {"V-Bit 30deg 6.35mm", tkVBit, 6.35, 0, 30, 15, 2, 0.5, 1000, 300, 9, 6.35, 50},
    {"Tapered Ball Nose 1mm 5.4deg", tkTaperedBallNose, 6, 1, 10.8, 25, 2, 0.1, 1500, 500, 10, 6.35,
     75},
    {"Engraving 0.2mm 20deg", tkEngraving, 3.175, 0.2, 20, 10, 0.5, 0.1, 600, 200, 11, 3.175, 38},
    {"Drill 3mm", tkDrill, 3, 0, 118, 33, 3, 1, 300, 300, 12, 3, 61},
    {"Laser 0.1mm", tkLaser, 0.1, 0, 90, 0, 0, 0.1, 1000, 1000, 20, 0, 0},
}};

// A form tool: its profile from formProfile (angle 14), or the points of the moulding.
struct FormToolRow {
  const char* name;
  FormProfileKind profile;
  // Used to generate the profile, not copied into the finished tool. The moulding has zeros here
  // because its listed points already hold its size.
  double width, height, neckDiameter;
  double pass, step, feed, plunge;
  std::int64_t toolNumber;
  // The neck here is a length, unlike neckDiameter above.
  double shank, neck;
  const char* notes;
};

// A zero-based index into kFormTools that must follow the row when rows are added or moved.
// Otherwise the moulding would be generated as a tiny T-slot from its zero sizes, and another tool
// would get the moulding's points.
constexpr std::size_t kMoulding = 6;  // the row whose profile is the listed points

constexpr std::array<FormToolRow, 8> kFormTools{{
    {"T-Slot Cutter 20mm", fpTSlot, 20, 5, 8, 5, 2, 1200, 300, 21, 8, 20,
     "Blade 20 x 5 mm on an 8 mm neck. Slots from an open edge (Edge Form, on the line) after a "
     "straight slot for the neck."},
    {"Keyhole Cutter 9.5mm (3/8\")", fpKeyhole, 9.5, 3.5, 4.8, 3.5, 1, 900, 250, 22, 6.35, 6,
     "Blade 9.5 x 3.5 mm on a 4.8 mm neck: keyhole hangers."},
    {"Dovetail 12.7mm 14deg", fpDovetail, 12.7, 12.7, 6.35, 12.7, 2, 1000, 300, 23, 6.35, 5,
     "14 degree dovetail, 12.7 mm at the tip, 12.7 mm high: sliding dovetails from an open edge."},
    {"Undercut Cove 16mm (barrel)", fpBarrel, 16, 16, 6, 4, 2, 1000, 300, 24, 6, 10,
     "A 16 mm barrel on a 6 mm neck: a cove under an edge, or a hidden groove at any height."},
    {"Half-Round Edge 19mm", fpBullnose, 19, 12.7, 8, 4, 2, 1000, 300, 25, 8, 8,
     "A 12.7 mm half-round groove between two full-width flanges: a bullnose on a 12.7 mm edge."},
    {"Round-Over 6.35mm radius", fpEdgeRound, 25.4, 6.35, 0, 6, 3, 1200, 300, 26, 0, 0,
     "Rounds an edge to a 6.35 mm radius. No undercut: it can plunge and run in any toolpath."},
    {"Classical Moulding 25mm (two beads)", fpTSlot, 0, 0, 0, 4, 2, 900, 250, 27, 12.7, 6,
     "Two beads with a cove between them: run along an edge it leaves a pocket under each bead "
     "with the cove's rib between."},
    {"Undercut Ball 12mm (lollipop)", fpBarrel, 12, 12, 4, 3, 1, 900, 250, 28, 6.35, 14,
     "A 12 mm ball on a 4 mm neck: undercut edges, grooves inside a hole."},
}};

// Already in normal form: it starts at height 0 and runs upwards. The widest x of 12.5 makes the
// diameter 25, the last y of 16.5 becomes the flute length, and the last x of 8 is the radius the
// neck continues. The beads lie at heights 3 to 6 and 12 to 15, with the cove 4.5 mm deeper
// between them.
constexpr std::array<Vec2, 9> kMouldingPoints{
    {{0, 0}, {7, 0}, {12.5, 3}, {12.5, 6}, {8, 8}, {8, 10}, {12.5, 12}, {12.5, 15}, {8, 16.5}}};

// The diameter is measured over the tooth tips. A pitch of 0 marks a single-point cutter, for
// which threadMillTeeth answers 1 whatever the count says.
struct ThreadMillRow {
  const char* name;
  double diameter, flute, step;
  std::int64_t toolNumber;
  double shank, neck, pitch;
  std::int64_t teeth;
  const char* notes;
};

// In the rows with a pitch the flute length equals pitch × teeth, as in 1.27 × 8 = 10.16. Change
// them together: a stored tooth count takes precedence, so a new flute length alone would not
// alter the number of rows.
constexpr std::array<ThreadMillRow, 4> kThreadMills{{
    {"Thread Mill M6 x 1.0", 4.8, 12, 0.3, 13, 6, 0, 1.0, 12,
     "60 degree teeth at 1 mm pitch: M6 x 1 inside a 5 mm hole, and fine M8 x 1 to M12 x 1 "
     "threads inside or out."},
    {"Thread Mill M8 x 1.25", 6, 15, 0.35, 14, 6, 0, 1.25, 12,
     "60 degree teeth at 1.25 mm pitch: M8 x 1.25 inside a 6.8 mm hole, and M10 x 1.25 or M12 x "
     "1.25."},
    {"Thread Mill 1/4\"-20 UNC", 4.8, 10.16, 0.35, 15, 6.35, 0, 1.27, 8,
     "60 degree teeth at 20 threads per inch: 1/4\"-20 UNC inside a 5.1 mm (#7) hole, and other "
     "20 TPI threads."},
    {"Single-Point Thread Mill 60deg 4.8mm", 4.8, 1.5, 0.3, 16, 6, 12, 0, 1,
     "One row of 60 degree teeth: any pitch from 0.5 to 2 mm (or 48 to 13 TPI), in holes from 6 "
     "mm up and on studs, one turn of thread per turn round."},
}};

ToolPtr basicTool(const BasicTool& row) {
  ToolPtr tool = newTool(row.name, row.kind, row.diameter);
  tool->tipDiameter = row.tip;
  tool->includedAngle = row.angle;
  tool->fluteLength = row.flute;
  tool->passDepth = row.pass;
  tool->stepover = row.step;
  tool->feedRate = row.feed;
  tool->plungeRate = row.plunge;
  tool->toolNumber = row.toolNumber;
  tool->shankDiameter = row.shank;
  tool->overallLength = row.overall;
  // A beam has no flutes or spindle, so both are zeroed and power is set in their place. The notes
  // tell the user how diameter and stepover are to be read for it.
  if (row.kind == tkLaser) {
    tool->numFlutes = 0;
    tool->spindleSpeed = 0;
    tool->power = 100;
    tool->notes = "Diameter = beam width (kerf), stepover = line interval";
  }
  return tool;
}

ToolPtr formTool(const FormToolRow& row, bool moulding) {
  // The width is provisional: setProfile replaces the diameter with twice the widest radius, so
  // the moulding goes from 0 to 25. Setting the diameter or flute length by hand afterwards would
  // put them out of step with the stored points.
  ToolPtr tool = newTool(row.name, tkFormTool, row.width);
  if (moulding) {
    setProfile(*tool, kMouldingPoints);
  } else {
    // The 14 is the dovetail's angle in degrees; the other kinds ignore it.
    setProfile(*tool, formProfile(row.profile, row.width, row.height, row.neckDiameter, 14));
  }
  tool->passDepth = row.pass;
  tool->stepover = row.step;
  tool->feedRate = row.feed;
  tool->plungeRate = row.plunge;
  tool->toolNumber = row.toolNumber;
  tool->shankDiameter = row.shank;
  tool->neckLength = row.neck;
  tool->notes = row.notes;
  return tool;
}

ToolPtr threadMill(const ThreadMillRow& row) {
  ToolPtr tool = newTool(row.name, tkThreadMill, row.diameter);
  // Values shared by all the thread mills, which is why the table has no columns for them.
  tool->includedAngle = 60;
  tool->numFlutes = 3;
  tool->feedRate = 600;
  tool->plungeRate = 300;
  tool->overallLength = 57;
  tool->fluteLength = row.flute;
  // One pass covers the full toothed length, so 10.16 mm of flutes are cut at a single depth.
  tool->passDepth = row.flute;
  tool->stepover = row.step;
  tool->toolNumber = row.toolNumber;
  tool->shankDiameter = row.shank;
  tool->neckLength = row.neck;
  // No profile is stored for a thread mill: toolProfile generates the teeth from the pitch, count,
  // angle and diameter when asked.
  tool->threadPitch = row.pitch;
  tool->threadTeeth = row.teeth;
  tool->notes = row.notes;
  return tool;
}

}  // namespace

std::vector<ToolPtr> builtinFormTools() {
  std::vector<ToolPtr> tools;
  // Goes by index rather than by row because the moulding is recognised by its position alone.
  for (std::size_t i = 0; i < kFormTools.size(); ++i) {
    tools.push_back(formTool(kFormTools[i], i == kMoulding));
  }
  return tools;
}

std::vector<ToolPtr> builtinThreadMills() {
  std::vector<ToolPtr> tools;
  for (const ThreadMillRow& row : kThreadMills) tools.push_back(threadMill(row));
  return tools;
}

std::vector<ToolPtr> builtinTools() {
  std::vector<ToolPtr> tools;
  for (const BasicTool& row : kBasicTools) tools.push_back(basicTool(row));
  // The temporary vector lives until the loop ends, so its pointers can be moved out instead of
  // copied.
  for (ToolPtr& tool : builtinFormTools()) tools.push_back(std::move(tool));
  for (ToolPtr& tool : builtinThreadMills()) tools.push_back(std::move(tool));
  // Runs last so that the numbering is continuous over the three groups: 1 to 13 basic, 14 to 21
  // form tools, 22 to 25 thread mills.
  for (std::size_t i = 0; i < tools.size(); ++i) tools[i]->id = static_cast<std::int64_t>(i + 1);
  return tools;
}

}  // namespace torlen
