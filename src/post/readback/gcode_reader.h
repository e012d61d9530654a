#pragma once

// Reading G-code back into moves with the modal state of each. Bad lines give messages and are
// skipped; reading never stops.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

// One move: kind 0 rapid, 1 feed, 3 clockwise arc, 4 anticlockwise arc; the end point and arc
// centre in program coordinates, mm; the feed in force (mm/min); the 1-based line; the spindle
// value while the spindle is on, else 0.
struct GcodeMove {
  std::uint8_t kind = 1;
  double x = 0, y = 0, z = 0;
  double centreX = 0, centreY = 0;
  double feed = 0;
  std::int64_t line = 0;
  double spindle = 0;
};

struct ParsedGcode {
  std::vector<GcodeMove> moves;
  bool inches = false;  // the last of G20 and G21 was G20
  // One message per bad line in program order, the first kMaxGcodeMessages only.
  std::vector<std::string> errors;
  std::int64_t unreadableLines = 0;  // every line that could not be parsed, counted
};

inline constexpr std::size_t kMaxGcodeMessages = 1000;
// The farthest a position, centre offset or radius may lie from zero, in mm: far past any
// machine and any decimal a post writes, and small enough that squares of lengths and the times
// made from them stay finite.
inline constexpr double kMaxGcodeReach = 1e100;
// The most bytes of a line a message quotes.
inline constexpr std::size_t kMaxQuotedBytes = 200;

// Reads the program from the start point (mm). Raises nothing for bad program text. A line
// naming X, Y or Z is a move, and so is a G2 or G3 line with I or J alone: a full circle.
ParsedGcode parseGcode(std::string_view text, Vec3 start);
// The same for a program already split into lines, none holding a line feed.
ParsedGcode parseGcodeLines(std::span<const std::string> lines, Vec3 start);

namespace gcode_reading {
class Reader;
}

// parseGcodeLines one line at a time, keeping no moves: for a reader that wants each move once.
class GcodeLineReader {
 public:
  explicit GcodeLineReader(Vec3 start);
  ~GcodeLineReader();
  GcodeLineReader(const GcodeLineReader&) = delete;
  GcodeLineReader& operator=(const GcodeLineReader&) = delete;
  // The move the line makes (valid until the next call), or nullptr; `number` is its 1-based
  // line in messages. The line holds no line feed.
  const GcodeMove* readLine(std::string_view line, std::int64_t number);

 private:
  std::unique_ptr<gcode_reading::Reader> reader_;
};

// A line for a message: at most kMaxQuotedBytes then "...", control characters as spaces and
// bytes that are not UTF-8 as U+FFFD.
std::string quotedGcodeLine(std::string_view line);

}  // namespace torlen
