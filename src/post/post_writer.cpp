/*
 * Turns the named blocks of a post into G-code text, filling their bracketed tokens from values
 * that callers store in the writer beforehand. newPostWriter must come first, since it builds the
 * tables that the other functions index. Callers then set numbers, texts and lists and ask for a
 * block; its lines are written piece by piece onto the end of the writer's text. The writer also
 * carries state from line to line: the last text written for each VAR name, which lets an
 * unchanged value be left out, and the running line number.
 */
#include "post/post_writer.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/errors.h"
#include "base/json_fields.h"
#include "base/json_value.h"
#include "post/post_number.h"
#include "post/post_text.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {

namespace {

// Indexed by PostNumber, so the order must match that enum entry for entry. LINE_NUMBER is absent
// because its value comes from the counter and not from the numbers table.
constexpr std::array<std::string_view, pnCount> kNumberNames = {
    "X_POSITION",
    "Y_POSITION",
    "Z_POSITION",
    "FEED_RATE",
    "PLUNGE_RATE",
    "CUT_RATE",
    "SPINDLE_SPEED",
    "TOOL_NUMBER",
    "PREVIOUS_TOOL_NUMBER",
    "TOOLCHANGE_X",
    "TOOLCHANGE_Y",
    "TOOLCHANGE_Z",
    "X_HOME_POSITION",
    "Y_HOME_POSITION",
    "Z_HOME_POSITION",
    "SAFE_Z_HEIGHT",
    "X_LENGTH",
    "Y_LENGTH",
    "Z_LENGTH",
    "X_ORIGIN_POS",
    "Y_ORIGIN_POS",
    "Z_ORIGIN",
    "X_MIN",
    "Y_MIN",
    "Z_MIN",
    "X_MAX",
    "Y_MAX",
    "Z_MAX",
    "SPINUP_TIME",
    "DWELL_TIME",
    "DWELL",
    "POWER",
    "ARC_CENTRE_I_INC_POSITION",
    "ARC_CENTRE_J_INC_POSITION",
    "ARC_CENTRE_I_ABS_POSITION",
    "ARC_CENTRE_J_ABS_POSITION",
    "ARC_RADIUS",
    "ARC_MID_X",
    "ARC_MID_Y",
    "ARC_MID_Z",
    "ARC_START_X",
    "ARC_START_Y",
    "ARC_ANGLE",
};

// In the order of PostText. Z_ORIGIN is also a number name: as a bare token it gives this text,
// unless a VAR has that id.
constexpr std::array<std::string_view, ptCount> kTextNames = {
    "DATE",     "TIME",      "TIME_OF_DAY",   "FILE_NAME",     "TOOLPATH_FILE_NAME", "POST_NAME",
    "Z_ORIGIN", "TOOL_NAME", "TOOLPATH_NAME", "TOOL_DIAMETER", "TOOL_RADIUS",
};

constexpr std::array<std::string_view, plCount> kListNames = {
    "FILE_NOTES", "TOOLPATHS_OUTPUT", "TOOLS_USED", "TOOL_NOTES", "TOOLPATH_NOTES",
};

// In the order of PostBlockId. A block under another name is still compiled, but can only be
// written through the writeBlock that takes a name.
constexpr std::array<std::string_view, pbCount> kBlockNames = {
    "HEADER",
    "FOOTER",
    "NEW_SEGMENT",
    "NEW_SEGMENT_PRE_TOOLCHANGE",
    "NEW_SEGMENT_POST_TOOLCHANGE",
    "TOOLCHANGE",
    "MANUAL_TOOLCHANGE",
    "TOOLCHANGE_DWELL",
    "RAPID_MOVE",
    "RETRACT_MOVE",
    "PLUNGE_MOVE",
    "FIRST_FEED_MOVE",
    "FEED_MOVE",
    "FEED_RATE_CHANGE",
    "FIRST_CW_ARC_MOVE",
    "CW_ARC_MOVE",
    "FIRST_CCW_ARC_MOVE",
    "CCW_ARC_MOVE",
    "DWELL_MOVE",
    "JET_TOOL_ON",
    "JET_TOOL_POWER",
    "JET_TOOL_OFF",
};

template <std::size_t N>
int indexOf(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

// The VAR of an id: of two with the same id the later counts.
int varOfId(const PostWriter& w, std::string_view id) {
  auto at = w.varIndex.find(std::string(id));
  return at == w.varIndex.end() ? -1 : at->second;
}

// Text that directly follows the line's last literal in the pool extends that piece instead of
// adding one. "G1 " followed by the unknown token "[FOO]" becomes one piece of 8 bytes. The check
// on offset and length matters because a piece can only describe one unbroken run of the pool.
void addLiteral(PostWriter& w, CompiledLine& line, std::string_view text) {
  if (text.empty()) return;
  if (!line.pieces.empty() && line.pieces.back().kind == PostPiece::literal &&
      line.pieces.back().offset + line.pieces.back().length == w.literals.size()) {
    w.literals += text;
    line.pieces.back().length += static_cast<std::uint32_t>(text.size());
    return;
  }
  PostPiece piece;
  piece.offset = static_cast<std::uint32_t>(w.literals.size());
  piece.length = static_cast<std::uint32_t>(text.size());
  w.literals += text;
  line.pieces.push_back(piece);
}

// "G1 [X]" becomes the literal "G1 " and a VAR piece, if X is a VAR id. VAR ids are tried first,
// so a post can redefine N or the name of a list or text. A "[" pairs with the next "]", so
// "[A[X]" is read as the one token "A[X".
CompiledLine compileLine(PostWriter& w, std::string_view text) {
  CompiledLine line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find('[', at);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos) break;
    addLiteral(w, line, text.substr(at, open - at));
    std::string_view token = text.substr(open + 1, close - open - 1);
    at = close + 1;
    PostPiece piece;
    if (int v = varOfId(w, token); v >= 0) {
      piece.kind = PostPiece::var;
      piece.index = static_cast<std::uint32_t>(v);
      PostNumber number = w.vars[static_cast<std::size_t>(v)].number;
      // pnLineNumber and pnNone are not below pnCount and would index past the end of the array.
      if (number < pnCount) w.numberUsed[number] = true;
    } else if (token == "N") {
      piece.kind = PostPiece::lineNumber;
    } else if (int l = indexOf(kListNames, token); l >= 0) {
      piece.kind = PostPiece::list;
      piece.index = static_cast<std::uint32_t>(l);
      // The first list token decides how often the line repeats; further lists on the line only
      // follow its index.
      if (line.repeatList < 0) line.repeatList = l;
    } else if (int t = indexOf(kTextNames, token); t >= 0) {
      piece.kind = PostPiece::text;
      piece.index = static_cast<std::uint32_t>(t);
    } else {
      // An unknown token stays in the output as written, brackets included.
      addLiteral(w, line, text.substr(open, close - open + 1));
      continue;
    }
    line.pieces.push_back(piece);
  }
  // The rest of the line, including a "[" that is never closed.
  addLiteral(w, line, text.substr(at));
  return line;
}

[[noreturn]] void notFinite(const PostWriter& w, const CompiledVar& var) {
  throw ValueError(w.context + ": [" + var.id + "] (" + var.name +
                   ") is not a finite number; the project may be damaged");
}

// Appends the pieces at the list index; true when a line number was written.
bool writePieces(PostWriter& w, const CompiledLine& line, std::size_t index, std::string& out) {
  bool usesLineNumber = false;
  char number[kPostNumberMax];
  for (const PostPiece& piece : line.pieces) {
    switch (piece.kind) {
      case PostPiece::literal:
        out.append(w.literals, piece.offset, piece.length);
        break;
      case PostPiece::var: {
        const CompiledVar& var = w.vars[piece.index];
        double value;
        if (var.number == pnLineNumber) {
          value = static_cast<double>(w.lineNumber);
          usesLineNumber = true;
        } else if (var.number < pnCount && w.numberSet[var.number]) {
          value = w.numbers[var.number];
        } else {
          // A number that was never set, or a VAR name that is no token, writes nothing, not even
          // its prefix.
          break;
        }
        double scaled = value * var.multiplier;
        // Checked after the multiplier, which can itself push a finite value out of range.
        if (!std::isfinite(scaled)) notFinite(w, var);
        int length = formatPostNumberTo(number, var.format, scaled);
        std::string& last = w.lastValues[var.slot];
        std::string_view written(number, static_cast<std::size_t>(length));
        // The comparison is between formatted texts, not values: a move too small to change the
        // written digits counts as no change. The memory belongs to the VAR name, so two VARs of
        // one name, even with different formats, compare against each other's last text.
        if (!var.always && last == written) break;
        last.assign(written);
        out += var.prefix;
        out += written;
        break;
      }
      case PostPiece::lineNumber: {
        usesLineNumber = true;
        // The bare [N] bypasses the modal memory, so it is written even when unchanged.
        int length =
            formatPostNumberTo(number, NumberFormat{1, 0}, static_cast<double>(w.lineNumber));
        out.append(number, static_cast<std::size_t>(length));
        break;
      }
      case PostPiece::text:
        out += w.texts[piece.index];
        break;
      case PostPiece::list: {
        const std::vector<std::string>& list = w.lists[piece.index];
        // A list shorter than the repeat count goes on giving its last element: index 5 in a list
        // of 2 gives element 1. The check for empty also keeps size() - 1 from wrapping round.
        if (!list.empty()) out += list[std::min(index, list.size() - 1)];
        break;
      }
    }
  }
  return usesLineNumber;
}

void writeCompiledLine(PostWriter& w, const CompiledLine& line) {
  std::size_t copies = 1;
  // An empty list gives zero copies, so a line such as one for notes disappears altogether when
  // there are none.
  if (line.repeatList >= 0) copies = w.lists[static_cast<std::size_t>(line.repeatList)].size();
  const std::string& pairs = w.post->substitute;
  for (std::size_t i = 0; i < copies; ++i) {
    std::size_t start = w.text.size();
    bool usesLineNumber = writePieces(w, line, i, w.text);
    // Only the bytes of this copy are mapped, and before the line ending is added, so SUBSTITUTE
    // can change neither earlier lines nor the ending.
    if (pairs.size() >= 2)
      mapCharactersInPlace(w.text.data() + start, w.text.data() + w.text.size(), pairs);
    w.text += w.post->lineEnding;
    ++w.lineCount;
    // The counter moves on after the whole line, so several line numbers on one line agree, while
    // each copy of a repeated line gets its own.
    if (usesLineNumber) nextLineNumber(w);
  }
}

void writeCompiledBlock(PostWriter& w, std::size_t index) {
  for (const CompiledLine& line : w.blocks[index]) writeCompiledLine(w, line);
}

}  // namespace

std::string_view postBlockName(PostBlockId block) { return kBlockNames[block]; }

// The post must not be null. The VARs are built before the blocks because compileLine resolves
// tokens through varIndex.
PostWriter newPostWriter(PostPtr post, const OutputJob& job) {
  PostWriter w;
  w.post = std::move(post);
  w.job = job;
  w.lineNumber = w.post->lineNumberStart;
  // Lengths are held in mm; an inch post gets 25.4 mm as 1.
  w.unitScale = w.post->inches ? 1 / 25.4 : 1.0;
  std::vector<std::string> slotNames;
  std::unordered_map<std::string, std::uint32_t> slotOfName;
  for (const PostVar& v : w.post->vars) {
    CompiledVar var;
    var.id = v.id;
    var.name = v.name;
    var.always = v.always;
    var.prefix = v.prefix;
    var.multiplier = v.multiplier;
    var.format = parseFormat(v.format);
    if (v.name == "LINE_NUMBER") {
      var.number = pnLineNumber;
    } else {
      int n = indexOf(kNumberNames, v.name);
      var.number = n >= 0 ? static_cast<PostNumber>(n) : pnNone;
    }
    // VARs named X_POSITION, Y_POSITION and X_POSITION get slots 0, 1 and 0.
    auto [slot, added] =
        slotOfName.try_emplace(v.name, static_cast<std::uint32_t>(slotNames.size()));
    if (added) slotNames.push_back(v.name);
    var.slot = slot->second;
    w.varIndex[v.id] = static_cast<int>(w.vars.size());
    w.vars.push_back(std::move(var));
  }
  w.lastValues.assign(slotNames.size(), kUnsetValue);
  for (std::size_t slot = 0; slot < slotNames.size(); ++slot) {
    const std::string& name = slotNames[slot];
    if (name == "X_POSITION" || name == "Y_POSITION" || name == "Z_POSITION" || name == "FEED_RATE")
      w.forgetSlots.push_back(static_cast<std::uint32_t>(slot));
  }
  // Zero would mean the first block, so a block the post lacks needs -1.
  w.blockIndex.fill(-1);
  // Blocks with unknown names are compiled too, which keeps the indexes equal to those of
  // post->blocks. Of two blocks with the same known name, the later one is reached by id.
  for (const PostBlock& block : w.post->blocks) {
    std::vector<CompiledLine> lines;
    for (const std::string& line : block.lines) lines.push_back(compileLine(w, line));
    int id = indexOf(kBlockNames, block.name);
    if (id >= 0) {
      w.blockIndex[static_cast<std::size_t>(id)] = static_cast<int>(w.blocks.size());
      w.blockHasLines[static_cast<std::size_t>(id)] = !block.lines.empty();
    }
    w.blocks.push_back(std::move(lines));
  }
  return w;
}

// The token must be below pnCount. The value is stored in the output's units; a VAR's multiplier
// is applied only on writing.
void setNumber(PostWriter& w, PostNumber token, double value) {
  w.numbers[token] = value;
  w.numberSet[token] = true;
}

void setPositionTokens(PostWriter& w, Vec3 point) {
  setNumber(w, pnXPosition, point.x * w.unitScale);
  setNumber(w, pnYPosition, point.y * w.unitScale);
  setNumber(w, pnZPosition, point.z * w.unitScale);
}

std::string toolsUsedEntry(const Tool& tool) {
  return "T" + std::to_string(tool.toolNumber) + " : " + safeText(tool.name);
}

void setToolTokens(PostWriter& w, const Toolpath& toolpath, std::int64_t previousTool) {
  const Tool& tool = *toolpath.tool;
  setNumber(w, pnSpindleSpeed, tool.spindleSpeed);
  setNumber(w, pnToolNumber, static_cast<double>(tool.toolNumber));
  setNumber(w, pnPreviousToolNumber, static_cast<double>(previousTool));
  setNumber(w, pnPlungeRate, plungeRateMmMin(tool) * w.unitScale);
  setNumber(w, pnCutRate, feedRateMmMin(tool) * w.unitScale);
  setNumber(w, pnFeedRate, feedRateMmMin(tool) * w.unitScale);
  w.texts[ptToolName] = safeText(tool.name);
  w.texts[ptToolpathName] = safeText(toolpath.name);
  // Diameter and radius are stored as finished text, so no VAR format, multiplier or modal check
  // applies to them.
  w.texts[ptToolDiameter] = formatPostNumber(NumberFormat{1, 4}, tool.diameter * w.unitScale);
  w.texts[ptToolRadius] = formatPostNumber(NumberFormat{1, 4}, toolRadius(tool) * w.unitScale);
  w.lists[plToolNotes] = notesLines(tool.notes);
  w.lists[plToolpathNotes] = notesLines(jsonString(toolpath.params.get(), "notes"));
}

// Only the memory of written texts is cleared; the numbers themselves stay set.
void forgetModalPositions(PostWriter& w) {
  for (std::uint32_t slot : w.forgetSlots) w.lastValues[slot] = kUnsetValue;
}

// A block that is present but has no lines counts as absent.
bool writerHasBlock(const PostWriter& w, PostBlockId block) { return w.blockHasLines[block]; }

void writeBlock(PostWriter& w, PostBlockId block) {
  int index = w.blockIndex[block];
  if (index >= 0) writeCompiledBlock(w, static_cast<std::size_t>(index));
}

// Unlike the overload by id, this writes every block of that name, in the post's order.
void writeBlock(PostWriter& w, std::string_view name) {
  for (std::size_t i = 0; i < w.post->blocks.size(); ++i)
    if (w.post->blocks[i].name == name) writeCompiledBlock(w, i);
}

void writeBlockLine(PostWriter& w, std::string_view line) {
  std::size_t literals = w.literals.size();
  CompiledLine compiled = compileLine(w, line);
  writeCompiledLine(w, compiled);
  // The line's literal text is only needed until it is written. Cutting the pool back keeps it
  // from growing with each call, and must come after the write because the pieces point into it.
  w.literals.resize(literals);
}

void appendRawLine(PostWriter& w, std::string_view line) {
  w.text += line;
  w.text += w.post->lineEnding;
  ++w.lineCount;
}

void nextLineNumber(PostWriter& w) {
  // A sum past the int64 range lies above every maximum: the count starts again.
  const Post& post = *w.post;
  // With start 10, increment 10 and maximum 9999, the number after 9990 is 10 again, since 10000
  // is too large.
  std::int64_t next = 0;
  if (__builtin_add_overflow(w.lineNumber, post.lineNumberIncrement, &next) ||
      next > post.lineNumberMaximum)
    w.lineNumber = post.lineNumberStart;
  else
    w.lineNumber = next;
}

// The result has no SUBSTITUTE mapping and no line ending, and a list token does not repeat it.
// The line counter is not advanced either: a caller that sees usesLineNumber set has to call
// nextLineNumber itself.
std::string substituteTokens(PostWriter& w, std::string_view line, std::size_t index,
                             bool& usesLineNumber) {
  std::size_t literals = w.literals.size();
  CompiledLine compiled = compileLine(w, line);
  std::string out;
  usesLineNumber = writePieces(w, compiled, index, out);
  w.literals.resize(literals);
  return out;
}

// A token that is not known comes back in its brackets, as "[FOO]".
std::string resolveToken(PostWriter& w, std::string_view token, std::size_t index,
                         bool& usesLineNumber) {
  return substituteTokens(w, "[" + std::string(token) + "]", index, usesLineNumber);
}

}  // namespace torlen
