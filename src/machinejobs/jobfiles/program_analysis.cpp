/*
 * Turns G-code text into a MachineJob: the lines to send, the pauses between them and one toolpath
 * per tool. analyseProgram splits the text and fills a JobToolTable, from a saved job's tools or
 * as T words turn up, while each line is given an index into that table. A stripped copy of the
 * code, kept line for line with the job's lines, is then parsed, and a move's line number leads
 * back to its tool. For an opened program, toolpaths without moves are dropped at the end and the
 * lines renumbered to match.
 */
#include "machinejobs/jobfiles/program_analysis.h"

#include <unordered_map>

#include "base/utf8.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "post/readback/gcode_reader.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {

namespace {

// The program's lines: CR LF and lone CR both end a line; a final line feed gives a last, empty
// line.
std::vector<std::string> programLinesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(std::move(line));
  return lines;
}

}  // namespace

Move toolpathMoveOf(const GcodeMove& m) {
  Move move;
  switch (m.kind) {
    case 0:
      move.kind = mkRapid;
      break;
    case 3:
      move.kind = mkArcCW;
      break;
    case 4:
      move.kind = mkArcCCW;
      break;
    default:
      move.kind = mkFeed;
      break;
  }
  move.x = m.x, move.y = m.y, move.z = m.z;
  move.cx = m.centreX, move.cy = m.centreY;
  move.feed = m.feed;
  return move;
}

// A number is resolved once; later calls get the index stored in indexOf. The three vectors grow
// together here, and known stays false when the default tool had to stand in.
std::int64_t jobToolIndex(std::int64_t number, JobToolTable& table) {
  if (auto found = table.indexOf.find(number); found != table.indexOf.end()) return found->second;
  ToolPtr tool;
  bool known = false;
  if (auto assigned = table.toolMapIndex.find(number); assigned != table.toolMapIndex.end()) {
    tool = table.toolMap[assigned->second].second;
    known = true;
  }
  // Negative numbers skip the library, because -1 is what analyseProgram passes for lines before
  // the first T word and must not match a library entry.
  if (!tool && number >= 0) {
    if (auto first = table.libraryIndex.find(number); first != table.libraryIndex.end()) {
      tool = table.library[first->second];
      known = true;
    }
  }
  if (!tool) tool = table.defaultTool;
  const auto index = static_cast<std::int64_t>(table.jobTools.size());
  table.jobTools.push_back(tool);
  table.numbers.push_back(number);
  table.known.push_back(known);
  table.indexOf.emplace(number, index);
  return index;
}

JobToolTable newJobToolTable(const ProgramAnalysisInput& input) {
  JobToolTable table;
  table.toolMap = input.toolMap;
  table.library = input.library;
  table.defaultTool = input.defaultTool ? input.defaultTool : newTool("End Mill 6mm", tkEndMill, 6);
  table.grblHal = input.grblHal;
  // Assigning through [] lets a later entry replace an earlier one, whereas emplace below keeps
  // the first. Null tools are left out, so (1, A), (1, B), (1, null) resolves number 1 to B.
  for (std::size_t i = 0; i < table.toolMap.size(); ++i)
    if (table.toolMap[i].second) table.toolMapIndex[table.toolMap[i].first] = i;
  for (std::size_t i = 0; i < table.library.size(); ++i)
    if (table.library[i]) table.libraryIndex.emplace(table.library[i]->toolNumber, i);
  return table;
}

namespace {

bool validJobTool(const JobToolTable& table, std::int64_t i) {
  return i >= 0 && i < static_cast<std::int64_t>(table.jobTools.size());
}

// A program saved with its tools takes them in their order, each by its number; returns the
// first line's tool.
std::int64_t seedSavedTools(const ProgramAnalysisInput& input, JobToolTable& table) {
  // Each saved tool is added even when numbers repeat, so that a saved line tool serves directly
  // as an index into jobTools. Tools numbered 3 and 0 get the numbers 3 and 2, the second from its
  // position. Of two with one number, a T word finds the first.
  for (std::size_t i = 0; i < input.savedTools.size(); ++i) {
    const ToolPtr& saved = input.savedTools[i];
    const ToolPtr tool = saved ? saved : table.defaultTool;
    const std::int64_t number =
        tool->toolNumber >= 1 ? tool->toolNumber : static_cast<std::int64_t>(i) + 1;
    table.jobTools.push_back(tool);
    table.numbers.push_back(number);
    table.known.push_back(saved != nullptr);
    table.indexOf.try_emplace(number, static_cast<std::int64_t>(i));
  }
  const std::int64_t first = input.savedLineTools.front();
  return validJobTool(table, first) ? first : 0;
}

// The job's lines with their tools, pauses at tool changes and M0, and the code the reader
// parses (one line of it per job line).
struct ProgramLines {
  std::vector<std::int64_t> lineTool;
  std::string codeText;
};

// Walks the raw lines once, with t as the current tool. job.lines, lineTool and codeText gain
// their lines together, also for pauses; if they fell out of step, assignProgramMoves would give
// moves to the wrong tools.
ProgramLines readProgramLines(MachineJob& job, const std::vector<std::string>& raw,
                              const ProgramAnalysisInput& input, JobToolTable& table,
                              std::int64_t t, const ProgressFn& progress) {
  const bool lineToolsMode = !input.savedTools.empty() && !input.savedLineTools.empty();
  const auto total = static_cast<std::int64_t>(raw.size());
  ProgramLines out;
  out.lineTool.reserve(raw.size());
  std::int64_t lastT = -1;
  std::string lastComment;
  // t is captured by reference, so a pause takes the tool current when it is added. Its code line
  // is blank, which keeps the parser's line count level with job.lines.
  auto addPause = [&](std::string message) {
    job.lines.push_back({std::string(1, kPausePointByte) + message, t});
    out.lineTool.push_back(t);
    out.codeText += '\n';
  };
  for (std::int64_t j = 0; j < total; ++j) {
    if (j % 1024 == 0 && progress) progress(j, total);
    const std::string& line = raw[static_cast<std::size_t>(j)];
    std::string code = lineCode(line);
    // A valid saved line tool wins over a T word. A saved -1, or a line past the end of the list,
    // falls back to the T words.
    if (lineToolsMode && j < static_cast<std::int64_t>(input.savedLineTools.size()) &&
        validJobTool(table, input.savedLineTools[static_cast<std::size_t>(j)])) {
      t = input.savedLineTools[static_cast<std::size_t>(j)];
    } else if (const std::int64_t p = toolWordNumber(code); p >= 0 && p != lastT) {
      t = jobToolIndex(p, table);
      lastT = p;
    }
    // The line's T word has been read by now, so in an opened program "T2 M6" pauses for tool 2
    // ahead of the line itself. Only grblHal with pauseOnToolChange off goes without the pause;
    // the change is counted either way.
    if (hasWord(code, "M6")) {
      ++job.toolChanges;
      if (input.pauseOnToolChange || !input.grblHal) {
        const std::int64_t number = lineToolsMode ? table.numbers[static_cast<std::size_t>(t)]
                                                  : std::max<std::int64_t>(lastT, 0);
        addPause("Tool change: load T" + std::to_string(number) + " " +
                 table.jobTools[static_cast<std::size_t>(t)]->name);
      }
    }
    if (isProgramPause(code)) {
      std::string message = commentText(line);
      if (message.empty()) message = lastComment;
      if (message.empty()) message = "Program pause (M0)";
      addPause(std::move(message));
      continue;
    }
    if (std::string comment = commentText(line); !comment.empty()) lastComment = std::move(comment);
    std::string kept = input.stripComments ? code : std::string(trimAsciiSpace(line));
    // Without grblHal the pause point above stands for the M6, which is taken out of both the sent
    // and the parsed text. A line left empty is still added.
    if (!kept.empty() && !input.grblHal && hasWord(kept, "M6")) {
      kept = removeWord(kept, "M6");
      code = removeWord(code, "M6");
    }
    job.lines.push_back({std::move(kept), t});
    out.lineTool.push_back(t);
    out.codeText += code;
    out.codeText += '\n';
  }
  if (progress) progress(total, total);
  return out;
}

// One toolpath per job tool, named as saved or by the job and tool number, starting at home.
std::vector<ToolpathPtr> programToolpaths(const MachineJob& job, const JobToolTable& table,
                                          const ProgramAnalysisInput& input) {
  std::vector<ToolpathPtr> made;
  made.reserve(table.jobTools.size());
  for (std::size_t i = 0; i < table.jobTools.size(); ++i) {
    std::string name = i < input.savedNames.size() && !input.savedNames[i].empty()
                           ? input.savedNames[i]
                           : job.name + " T" + std::to_string(table.numbers[i]);
    ToolpathPtr toolpath = newToolpath(std::move(name), "G-code", cloneTool(*table.jobTools[i]));
    toolpath->id = static_cast<std::int64_t>(i) + 1;
    toolpath->color = toolpathPalette[i % toolpathPalette.size()];
    toolpath->homeX = toolpath->homeY = toolpath->homeZ = 0;
    made.push_back(std::move(toolpath));
  }
  return made;
}

// Each parsed move goes to its line's tool; a toolpath taking over starts where the last ended.
void assignProgramMoves(const ParsedGcode& parsed, const std::vector<std::int64_t>& lineTool,
                        const JobToolTable& table, std::vector<ToolpathPtr>& made) {
  // -1 means no move has been placed yet, so the first toolpath keeps its home at 0, 0, 0, the
  // same point the parser starts from.
  std::int64_t previous = -1;
  for (const GcodeMove& m : parsed.moves) {
    const std::int64_t k = m.line - 1;
    if (k < 0 || k >= static_cast<std::int64_t>(lineTool.size())) continue;
    const std::int64_t g = lineTool[static_cast<std::size_t>(k)];
    if (!validJobTool(table, g)) continue;
    Toolpath& toolpath = *made[static_cast<std::size_t>(g)];
    if (previous >= 0 && previous != g) {
      const Vec3 end = lastToolpathPoint(*made[static_cast<std::size_t>(previous)]);
      toolpath.homeX = end.x, toolpath.homeY = end.y, toolpath.homeZ = end.z;
    }
    toolpath.moves.push_back(toolpathMoveOf(m));
    previous = g;
  }
}

// The job keeps the toolpaths with moves (all of them for saved tools), its lines renumbered.
void keepProgramToolpaths(MachineJob& job, const std::vector<ToolpathPtr>& made,
                          const JobToolTable& table, bool lineToolsMode) {
  // -1 marks a dropped toolpath. If a program opens with comments and then calls T1, the default
  // tool at index 0 has no moves: newIndex is {-1, 0}, T1's lines go from 1 to 0 and the lines
  // before it to -1.
  std::vector<std::int64_t> newIndex(made.size(), -1);
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (!lineToolsMode && made[i]->moves.empty()) continue;
    newIndex[i] = static_cast<std::int64_t>(job.toolpaths.size());
    job.toolpaths.push_back(made[i]);
    job.programTools.push_back(table.numbers[i]);
    job.programToolKnown.push_back(table.known[i]);
  }
  for (JobLine& line : job.lines)
    if (validJobTool(table, line.toolpath))
      line.toolpath = newIndex[static_cast<std::size_t>(line.toolpath)];
}

}  // namespace

MachineJob analyseProgram(std::string_view text, const ProgramAnalysisInput& input,
                          const ProgressFn& progress) {
  MachineJob job;
  job.name = input.displayName;
  job.source = jsrProgramFile;
  job.path = input.path;
  JobToolTable table = newJobToolTable(input);
  const std::vector<std::string> raw = programLinesOf(text);
  const bool lineToolsMode = !input.savedTools.empty() && !input.savedLineTools.empty();
  // Lines need a tool before any T word: the first saved line's tool, or the entry for number -1,
  // which is the default tool unless -1 is assigned.
  const std::int64_t t = lineToolsMode ? seedSavedTools(input, table) : jobToolIndex(-1, table);
  // Has to run before programToolpaths, since T words may still add tools to the table.
  const ProgramLines lines = readProgramLines(job, raw, input, table, t, progress);

  ParsedGcode parsed = parseGcode(lines.codeText, Vec3{0, 0, 0});
  job.inches = parsed.inches;
  job.notUnderstood = std::move(parsed.errors);

  std::vector<ToolpathPtr> made = programToolpaths(job, table, input);
  assignProgramMoves(parsed, lines.lineTool, table, made);
  keepProgramToolpaths(job, made, table, lineToolsMode);
  indexMachineJob(job, input.rapidRate, input.limits);
  return job;
}

}  // namespace torlen
