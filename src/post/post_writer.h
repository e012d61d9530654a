#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "geometry/core/core.h"
#include "post/output_options.h"
#include "post/post.h"

namespace torlen {

struct Tool;
struct Toolpath;

// The writing state of one G-code output. Every block of the post is compiled once, when the
// writer is made, into pieces (literal text, a VAR, the bare line number, a text or list token),
// so that writing a line looks nothing up by name; the tokens' values sit in fixed tables.

// The numbers a VAR can write, by the VAR's name.
enum PostNumber : std::uint8_t {
  pnXPosition,
  pnYPosition,
  pnZPosition,
  pnFeedRate,
  pnPlungeRate,
  pnCutRate,
  pnSpindleSpeed,
  pnToolNumber,
  pnPreviousToolNumber,
  pnToolChangeX,
  pnToolChangeY,
  pnToolChangeZ,
  pnXHome,
  pnYHome,
  pnZHome,
  pnSafeZ,
  pnXLength,
  pnYLength,
  pnZLength,
  pnXOrigin,
  pnYOrigin,
  pnZOrigin,
  pnXMin,
  pnYMin,
  pnZMin,
  pnXMax,
  pnYMax,
  pnZMax,
  pnSpinupTime,
  pnDwellTime,
  pnDwell,
  pnPower,
  pnArcIInc,
  pnArcJInc,
  pnArcIAbs,
  pnArcJAbs,
  pnArcRadius,
  pnArcMidX,
  pnArcMidY,
  pnArcMidZ,
  pnArcStartX,
  pnArcStartY,
  pnArcAngle,
  pnCount,
  pnLineNumber = pnCount,  // read from the line counter
  pnNone,                  // a VAR name that is no token: writes nothing
};

enum PostText : std::uint8_t {
  ptDate,
  ptTime,
  ptTimeOfDay,
  ptFileName,
  ptToolpathFileName,
  ptPostName,
  ptZOrigin,
  ptToolName,
  ptToolpathName,
  ptToolDiameter,
  ptToolRadius,
  ptCount,
};

enum PostList : std::uint8_t {
  plFileNotes,
  plToolpathsOutput,
  plToolsUsed,
  plToolNotes,
  plToolpathNotes,
  plCount,
};

// The blocks the output writes by name.
enum PostBlockId : std::uint8_t {
  pbHeader,
  pbFooter,
  pbNewSegment,
  pbNewSegmentPreToolchange,
  pbNewSegmentPostToolchange,
  pbToolchange,
  pbManualToolchange,
  pbToolchangeDwell,
  pbRapidMove,
  pbRetractMove,
  pbPlungeMove,
  pbFirstFeedMove,
  pbFeedMove,
  pbFeedRateChange,
  pbFirstCwArcMove,
  pbCwArcMove,
  pbFirstCcwArcMove,
  pbCcwArcMove,
  pbDwellMove,
  pbJetToolOn,
  pbJetToolPower,
  pbJetToolOff,
  pbCount,
};

std::string_view postBlockName(PostBlockId block);

struct PostPiece {
  enum Kind : std::uint8_t { literal, var, lineNumber, text, list } kind = literal;
  std::uint32_t index = 0;   // VAR, text or list
  std::uint32_t offset = 0;  // literal: its bytes in CompiledBlocks::literals
  std::uint32_t length = 0;
};

struct CompiledLine {
  std::vector<PostPiece> pieces;
  int repeatList = -1;  // the list whose elements repeat the line, or -1
};

struct CompiledVar {
  PostNumber number = pnNone;
  NumberFormat format;
  double multiplier = 1;
  bool always = true;
  std::string prefix;
  std::uint32_t slot = 0;  // modal memory, one per VAR name
  std::string id;
  std::string name;
};

struct PostWriter {
  PostPtr post;
  OutputJob job;
  std::string text;  // every line written so far, each with its line ending
  std::int64_t lineCount = 0;
  std::array<double, pnCount> numbers{};
  std::array<bool, pnCount> numberSet{};
  std::array<std::string, ptCount> texts;
  std::array<std::vector<std::string>, plCount> lists;
  std::int64_t lineNumber = 0;
  double unitScale = 1;
  // Where an error is reported: "toolpath '<name>'" while a segment is written, else "the job".
  std::string context = "the job";

  // Move state, reset at every toolpath.
  std::uint8_t lastKind = 0;  // 1 straight cut, 2 clockwise arc, 3 anticlockwise arc
  double lastFeed = -1;
  bool isLaser = false;
  bool jetOn = false;
  double lastPower = -1;

  // Built from the post once.
  std::vector<CompiledVar> vars;
  std::unordered_map<std::string, int> varIndex;  // id to VAR; of two ids alike the later
  std::vector<std::string> lastValues;            // per slot; kUnset until written
  std::vector<std::vector<CompiledLine>> blocks;  // parallel to post->blocks
  std::array<int, pbCount> blockIndex{};          // into blocks; -1 when the post has none
  std::array<bool, pbCount> blockHasLines{};
  std::string literals;
  std::vector<std::uint32_t> forgetSlots;  // of X_POSITION, Y_POSITION, Z_POSITION, FEED_RATE
  std::array<bool, pnCount> numberUsed{};  // a block line writes it through a VAR
};

// A modal memory that compares unequal to every number text.
inline const std::string kUnsetValue = "\x01";

PostWriter newPostWriter(PostPtr post, const OutputJob& job);

void setNumber(PostWriter& writer, PostNumber token, double value);
void setPositionTokens(PostWriter& writer, Vec3 point);
// SPINDLE_SPEED .. TOOLPATH_NOTES of the toolpath and its tool (which must be set).
void setToolTokens(PostWriter& writer, const Toolpath& toolpath, std::int64_t previousTool);
// Forgets the last written X, Y, Z and feed so the next move writes them again.
void forgetModalPositions(PostWriter& writer);

void writeBlock(PostWriter& writer, PostBlockId block);
void writeBlock(PostWriter& writer, std::string_view name);
bool writerHasBlock(const PostWriter& writer, PostBlockId block);
void writeBlockLine(PostWriter& writer, std::string_view line);
// A line of the output as it is: no tokens, no SUBSTITUTE, no line number.
void appendRawLine(PostWriter& writer, std::string_view line);
void nextLineNumber(PostWriter& writer);

// The text of one token and of one line at a list index; usesLineNumber is set when a line
// number was written. Both change the modal memory as writing would.
std::string resolveToken(PostWriter& writer, std::string_view token, std::size_t index,
                         bool& usesLineNumber);
std::string substituteTokens(PostWriter& writer, std::string_view line, std::size_t index,
                             bool& usesLineNumber);

// "T<number> : <safe name>".
std::string toolsUsedEntry(const Tool& tool);

}  // namespace torlen
