/*
 * Turns a build request into a finished MachineJob without touching the application state.
 * buildJobFromRequest leads: it remakes the toolpaths from their copies, runs the post, and cuts
 * the text into lines. makeJobLines then ties each line to its toolpath and sets the pause points,
 * and indexMachineJob derives the program, the boxes and the times. The order matters, because
 * indexing reads the job's lines and toolpaths, and the post's segments refer to lines by number.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "machine/grblprotocol/grblprotocol.h"
#include "machine/number_text.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "post/post_loading.h"
#include "post/readback/gcode_times.h"
#include "toolpaths/machining_time.h"
#include "tools/tool_json.h"

namespace torlen {

namespace {

// A coordinate that is not finite (a hostile "X1e400") never reaches the box: the soft-limit
// check and the envelope read it.
void extendJobBox(Box3& box, double x, double y, double z) {
  // Each axis is tested by itself, so a move with an infinite X and Y 5 still widens the box in Y.
  if (std::isfinite(x)) box.minX = std::min(box.minX, x), box.maxX = std::max(box.maxX, x);
  if (std::isfinite(y)) box.minY = std::min(box.minY, y), box.maxY = std::max(box.maxY, y);
  if (std::isfinite(z)) box.minZ = std::min(box.minZ, z), box.maxZ = std::max(box.maxZ, z);
}

std::int64_t segmentEnd(const OutputSegment& segment, std::int64_t n) {
  return std::min(segment.lastLine, n - 1);
}

// A program pause and the M6 word both need an M: most lines of a program have none, and skip
// the code's copy.
bool mayHoldMWord(std::string_view line) {
  // One pass: find_first_of searches the set once for every byte.
  for (char c : line)
    if (c == 'M' || c == 'm') return true;
  return false;
}

}  // namespace

ToolpathCopy copyToolpathForWorker(const Toolpath& toolpath) {
  ToolpathCopy copy;
  copy.id = toolpath.id;
  copy.name = toolpath.name;
  copy.opKind = toolpath.opKind;
  if (toolpath.tool) copy.toolJson = toolJsonText(*toolpath.tool);
  copy.moves = toolpath.moves;
  copy.safeZ = toolpath.safeZ;
  copy.homeX = toolpath.homeX;
  copy.homeY = toolpath.homeY;
  copy.homeZ = toolpath.homeZ;
  const nlohmann::ordered_json& params = toolpath.params.get();
  // Null and an empty object both become empty text, which toolpathFromCopy turns into a default
  // JsonValue. Bytes that are not valid UTF-8 are replaced in the dump, which would otherwise
  // throw.
  if (!params.is_null() && !(params.is_object() && params.empty()))
    copy.paramsJson = params.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  copy.seconds = toolpath.seconds;
  return copy;
}

ToolpathPtr toolpathFromCopy(const ToolpathCopy& copy) {
  auto toolpath = std::make_shared<Toolpath>();
  toolpath->id = copy.id;
  toolpath->name = copy.name;
  toolpath->opKind = copy.opKind;
  // Empty text stands for no tool and must not reach the parser, which throws on it.
  if (!copy.toolJson.empty())
    toolpath->tool = toolFromJson(nlohmann::ordered_json::parse(copy.toolJson));
  toolpath->moves = copy.moves;
  toolpath->safeZ = copy.safeZ;
  toolpath->homeX = copy.homeX;
  toolpath->homeY = copy.homeY;
  toolpath->homeZ = copy.homeZ;
  toolpath->seconds = copy.seconds;
  // The copy carries neither flag, so both are set here for a toolpath that was already chosen to
  // run.
  toolpath->visible = true;
  toolpath->enabled = true;
  toolpath->params = copy.paramsJson.empty()
                         ? JsonValue()
                         : JsonValue(nlohmann::ordered_json::parse(copy.paramsJson));
  return toolpath;
}

OutputOptions machineJobOptions(OutputOptions options) {
  // A job is one program, so the change of file turns into a pause within it. Other modes pass
  // through with their probe settings untouched.
  if (options.toolChangeMode == tcmFilePerTool) {
    options.toolChangeMode = tcmManualPause;
    // Overwrites the setting in both directions: without a probe at the start, probing at changes
    // is switched off too.
    options.probe.probeAtChanges = options.probe.probeAtStart;
  }
  return options;
}

std::int64_t holdLineFor(const std::vector<std::string>& lines, const OutputSegment& segment,
                         bool pauseOnToolChange, bool keepM6) {
  const auto n = static_cast<std::int64_t>(lines.size());
  const std::int64_t last = segmentEnd(segment, n);
  for (std::int64_t j = std::max<std::int64_t>(segment.firstLine, 0); j <= last; ++j) {
    const std::string& line = lines[static_cast<std::size_t>(j)];
    if (mayHoldMWord(line) && isProgramPause(lineCode(line))) return j;
  }
  // A change without its own pause still stops the machine unless the controller acts on M6.
  if (!pauseOnToolChange && keepM6) return -1;
  for (std::int64_t j = std::max<std::int64_t>(segment.firstLine, 0); j <= last; ++j) {
    const std::string& line = lines[static_cast<std::size_t>(j)];
    if (mayHoldMWord(line) && hasWord(lineCode(line), "M6")) return j;
  }
  // makeJobLines has checked that this line lies within the program before it calls.
  return segment.firstLine;
}

// Works in two passes. The first notes the toolpath of each line and the message for each tool
// change; the second writes the job's lines, putting pause points in as it goes. The line numbers
// in both passes are those of the post's text, so no line may be added to or dropped from the
// input beforehand.
void makeJobLines(MachineJob& job, std::vector<std::string> lines,
                  const std::vector<OutputSegment>& segments,
                  const std::vector<ToolpathPtr>& toolpaths, bool stripComments,
                  bool pauseOnToolChange, bool keepM6) {
  const auto n = static_cast<std::int64_t>(lines.size());
  // Lines that no segment covers keep -1, no toolpath. Where segments overlap, the later one wins.
  std::vector<std::int64_t> owner(lines.size(), -1);
  std::map<std::int64_t, std::string> pending;
  for (const OutputSegment& segment : segments) {
    for (std::int64_t j = std::max<std::int64_t>(segment.firstLine, 0); j <= segmentEnd(segment, n);
         ++j)
      owner[static_cast<std::size_t>(j)] = segment.toolpathIndex;
    if (!segment.toolChange || segment.firstLine < 0 || segment.firstLine >= n) continue;
    const Toolpath* toolpath =
        segment.toolpathIndex >= 0 &&
                segment.toolpathIndex < static_cast<std::int64_t>(toolpaths.size())
            ? toolpaths[static_cast<std::size_t>(segment.toolpathIndex)].get()
            : nullptr;
    const Tool* tool = toolpath ? toolpath->tool.get() : nullptr;
    const std::string message =
        toolChangeMessage(tool ? tool->toolNumber : 0, tool ? tool->name : std::string(),
                          toolpath ? toolpath->name : std::string());
    // Adds to the count the job came with. A change left to the controller's own M6 is counted
    // too, though it gets no pause point.
    ++job.toolChanges;
    const std::int64_t at = holdLineFor(lines, segment, pauseOnToolChange, keepM6);
    if (at >= 0) pending[at] = message;
  }

  job.lines.clear();
  job.lines.reserve(lines.size() + pending.size());
  job.keepM6 = keepM6;
  std::string lastComment;
  for (std::int64_t j = 0; j < n; ++j) {
    std::string& line = lines[static_cast<std::size_t>(j)];
    const std::int64_t tp = owner[static_cast<std::size_t>(j)];
    // Worked out now, because the line may be moved from below.
    const bool mWord = mayHoldMWord(line);
    // A line with no blanks at its ends is kept as it is: moved, not copied.
    std::string text;
    const bool keptWhole = !stripComments && stripSpace(line).size() == line.size();
    if (stripComments) {
      text = lineCode(line);
    } else if (keptWhole) {
      text = std::move(line);
    } else {
      text = std::string(stripSpace(line));
    }
    // After the move the original text is in text; otherwise line still holds it, with the comment
    // that stripping took out of text.
    const std::string& source = keptWhole ? text : line;
    const std::string comment = commentText(source);
    const bool pause = mWord && isProgramPause(stripComments ? text : lineCode(source));
    // The emptied line keeps its entry in job.lines, and indexMachineJob leaves it out of the
    // program.
    if (!text.empty() && text.front() == '%') text.clear();
    const auto message = pending.find(j);
    if (pause) {
      // The label is the tool change message, else the line's own comment, else the last comment
      // before it, else a fixed text. The entry takes the place of the M0 line, so the stop is the
      // pause point's alone.
      std::string shown = message != pending.end() ? message->second : comment;
      if (shown.empty()) shown = lastComment;
      if (shown.empty()) shown = "Program pause (M0)";
      job.lines.push_back({kPausePointByte + shown, tp});
      continue;
    }
    // The pause point goes ahead of the line it belongs to. Without keepM6, a hold at "T2 M6"
    // gives two entries, the pause and then the line with its M6 taken out, both owned by the same
    // toolpath.
    if (message != pending.end()) job.lines.push_back({kPausePointByte + message->second, tp});
    if (!comment.empty()) lastComment = comment;
    if (mWord && !text.empty() && !keepM6 && hasWord(text, "M6")) text = removeWord(text, "M6");
    job.lines.push_back({std::move(text), tp});
  }
}

void indexMachineJob(MachineJob& job, double rapidRate, const MotionLimits& limits) {
  // Two views of the lines are made. The program holds the texts that are not empty, pause points
  // included; programLines holds the indexes of those that are not pause points. For G0, an empty
  // line, a pause and G1, the program has three entries and programLines is 0 and 3.
  job.programLines.clear();
  job.programLines.reserve(job.lines.size());
  std::size_t programSize = 0;
  for (std::size_t i = 0; i < job.lines.size(); ++i) {
    const std::string& text = job.lines[i].text;
    if (text.empty()) continue;
    ++programSize;
    if (!isPausePoint(text)) job.programLines.push_back(static_cast<std::int64_t>(i));
  }
  job.program.clear();
  job.program.reserve(programSize);
  for (const JobLine& line : job.lines)
    if (!line.text.empty()) job.program.push_back(line.text);
  // The boxes and the time start over, so the job can be indexed again.
  job.bounds = emptyBox3();
  job.cutBounds = emptyBox3();
  job.seconds = 0;
  // Without usable motion limits the time comes from the rapid rate alone instead of planned
  // motion.
  const bool planned = motionLimitsValid(limits);
  for (const ToolpathPtr& toolpath : job.toolpaths) {
    if (!toolpath) continue;
    double px = toolpath->homeX, py = toolpath->homeY, pz = toolpath->homeZ;
    for (const Move& move : toolpath->moves) {
      extendJobBox(job.bounds, move.x, move.y, move.z);
      if (move.kind != mkRapid) {
        // A cut covers its start as well as its end. Rapids to X50 and X10 followed by a cut to
        // X30 give bounds of X 10 to 50 but cutBounds of X 10 to 30.
        extendJobBox(job.cutBounds, px, py, pz);
        extendJobBox(job.cutBounds, move.x, move.y, move.z);
      }
      px = move.x, py = move.y, pz = move.z;
    }
    job.seconds += planned ? plannedToolpathSeconds(*toolpath, limits)
                           : updateToolpathSeconds(*toolpath, rapidRate);
  }
  // The estimate reads the texts where they stand.
  std::vector<std::string_view> texts;
  texts.reserve(job.programLines.size());
  for (std::int64_t at : job.programLines)
    texts.emplace_back(job.lines[static_cast<std::size_t>(at)].text);
  // The times follow programLines, not job.lines, so an index into one is not an index into the
  // other.
  job.lineSeconds =
      cumulativeLineTimes(std::span<const std::string_view>(texts), rapidRate, limits);
}

// "G0", CR LF, "G1", LF gives three lines: G0, G1 and an empty one. Empty lines are kept because
// the segments count them, and empty text still gives one line.
std::vector<std::string> splitProgramText(std::string_view text) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for (;;) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

void buildJobFromRequest(const JobBuildRequest& request, MachineJob& job,
                         std::atomic<JobBuildPhase>* phase) {
  if (phase) phase->store(jbPosting);
  const PostPtr post = loadPostFile(request.postPath, {request.postsFolder});
  std::vector<ToolpathPtr> toolpaths;
  toolpaths.reserve(request.toolpaths.size());
  for (const ToolpathCopy& copy : request.toolpaths) toolpaths.push_back(toolpathFromCopy(copy));
  // The text and the segments belong together: the line numbers in the segments count the lines of
  // this very text.
  const GcodeOutput output =
      generateMapped(post, toolpaths, request.outputJob, "", request.options);
  if (phase) phase->store(jbPreparingLines);
  job.inches = post->inches;
  makeJobLines(job, splitProgramText(output.text), output.segments, toolpaths,
               request.stripComments, request.pauseOnToolChange, request.keepM6);
  job.toolpaths = toolpaths;
  job.toolpathIds.clear();
  // Kept in step with job.toolpaths. None is null here, as each was made by toolpathFromCopy.
  for (const ToolpathPtr& toolpath : toolpaths) job.toolpathIds.push_back(toolpath->id);
  job.avoidAreas = request.avoidAreas;
  job.name = request.name;
  if (phase) phase->store(jbEstimating);
  indexMachineJob(job, request.rapidRate, request.limits);
}

}  // namespace torlen
