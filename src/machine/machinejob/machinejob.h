#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/rect.h"
#include "machine/machinejob/program_lines.h"
#include "toolpaths/avoid/avoid_area.h"
#include "toolpaths/avoid/machine_moves.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The one record that carries a program to the machine: what the controller link streams, what
// the 3D view draws while the machine runs and what a saved job stores.

enum JobSource : std::int64_t { jsrToolpaths = 0, jsrProgramFile = 1 };

// A pause point is a line whose first byte is this, followed by the message shown while the
// machine waits.
inline constexpr char kPausePointByte = '\x01';

struct JobLine {
  std::string text;            // as it goes to the controller; may be empty
  std::int64_t toolpath = -1;  // index into the job's toolpaths; -1 header and footer
};

struct MachineJob {
  std::string name;
  JobSource source = jsrToolpaths;
  std::string path;  // the program file of a jsrProgramFile job
  std::vector<JobLine> lines;
  std::vector<std::string> program;        // the non-empty texts of lines, pause points too
  std::vector<std::int64_t> programLines;  // index in lines of each non-pause program entry
  std::vector<ToolpathPtr> toolpaths;      // in output order
  std::vector<std::int64_t> toolpathIds;   // built jobs only
  std::vector<std::int64_t> programTools;  // program files only; negative: the loaded tool
  std::vector<bool> programToolKnown;      // program files only
  Box3 bounds = emptyBox3();               // every position the moves reach
  Box3 cutBounds = emptyBox3();            // both ends of every move that is not rapid
  std::int64_t toolChanges = 0;
  double seconds = 0;                      // estimated run time
  std::vector<double> lineSeconds;         // time to the end of each programLines entry
  std::vector<std::string> notUnderstood;  // program files only
  bool inches = false;
  bool keepM6 = false;  // the lines were made for a grblHAL controller
  std::vector<AvoidArea> avoidAreas;
  FramePlan frameOutline;  // traced by the frame job; made on first use
  bool frameOutlineReady = false;
};

// The simulated stock a job starts from; empty (no cells) means no stock.
struct StockSnapshot {
  std::int64_t width = 0, height = 0;  // cells
  std::vector<float> heights;          // one per cell
  std::vector<std::uint8_t> colours;   // RGBA per cell
  double cell = 0, zTop = 0, zBottom = 0;
  std::vector<float> underside;  // the bottom z everywhere without an underside grid
};

inline bool isPausePoint(std::string_view text) {
  return !text.empty() && text.front() == kPausePointByte;
}

// The job's total estimate for display: the last entry of lineSeconds, else seconds.
double jobSeconds(const MachineJob& job);

// A file-name-safe form of a job name: letters A to Z and a to z, digits, blank, "-", "." and
// "_" kept, others dropped, blanks at both ends removed; "job" when nothing is left.
std::string safeJobName(std::string_view name);

// The 1-based entry of program that the count of acknowledged program lines has reached (pause
// points counted in); 0 when nothing was acknowledged.
std::int64_t programLineOfEntry(const MachineJob& job, std::int64_t acked);

// The distance, units and motion words in force after the first `sent` program lines of the job
// (pause points not counted), as "G91 G21 G1": G90 or G91, G20 or G21 (the job's units when no
// line sets them), and G0 or G1; under an arc mode G1, so that a bare coordinate line that
// follows never runs as a rapid.
std::string modalWordsAfter(const MachineJob& job, std::int64_t sent);

}  // namespace torlen
