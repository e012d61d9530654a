#include "post/gcode_output.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <utility>

#include "base/date_text.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "post/move_output.h"
#include "post/post_text.h"
#include "post/post_writer.h"
#include "post/probe_routine.h"
#include "toolpaths/avoid/avoid.h"
#include "toolpaths/toolpath_bounds.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {

namespace {

// Tools told apart by what they cut with: kind and dimensions, not name or rates.
bool sameCutter(const Tool& a, const Tool& b) {
  return &a == &b || (a.kind == b.kind && a.diameter == b.diameter &&
                      a.tipDiameter == b.tipDiameter && a.includedAngle == b.includedAngle &&
                      a.cornerRadius == b.cornerRadius && a.profile == b.profile);
}

// A tool change is decided by the tool number alone, so one number must mean one cutter.
void checkToolNumbers(const std::vector<const Toolpath*>& kept) {
  for (std::size_t i = 0; i < kept.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const Tool& a = *kept[j]->tool;
      const Tool& b = *kept[i]->tool;
      if (a.toolNumber != b.toolNumber || sameCutter(a, b)) continue;
      throw ValueError("toolpaths '" + kept[j]->name + "' (" + a.name + ") and '" + kept[i]->name +
                       "' (" + b.name + ") use different tools with the same tool number " +
                       std::to_string(a.toolNumber) + ": give each tool its own number");
    }
  }
}

void writeProbe(PostWriter& w, const ProbeOptions& probe, double toolDiameter) {
  ProbeOptions inFile = probe;
  inFile.slowTouch = true;
  for (const std::string& line : probeRoutine(inFile, toolDiameter, w.job, w.post->inches))
    appendRawLine(w, line);
}

// The tracked Z after a probe, which leaves the tool at a height the output does not know: the
// next move starts at its own end Z.
constexpr double kUnknownZ = -1e9;

Vec3 knownStart(Vec3 at, const Move& move) {
  if (at.z == kUnknownZ) at.z = move.z;
  return at;
}

// The avoid models of one output's tools, each built once and kept with the routes it has
// found: one per tool radius.
class ToolModels {
 public:
  explicit ToolModels(const OutputJob& job) : job_(job) {}
  AvoidModel& of(const Toolpath& tp) {
    double radius = toolRadius(*tp.tool);
    for (auto& [r, model] : built_) {
      if (r == radius) return *model;
    }
    built_.emplace_back(radius,
                        std::make_unique<AvoidModel>(buildAvoidModel(job_.avoidAreas, radius)));
    return *built_.back().second;
  }

 private:
  const OutputJob& job_;
  std::vector<std::pair<double, std::unique_ptr<AvoidModel>>> built_;
};

// A rapid that meets an avoid area fails the output: with the approach message when no way round
// exists, else as a toolpath calculated before its areas changed.
void checkRapid(AvoidModel& model, const Toolpath& tp, Vec3 from, Vec3 to) {
  if (!rapidMeetsAvoidAreas(model, tp.safeZ, from, to)) return;
  std::vector<Vec3> way;
  if (!planRapid(model, tp.safeZ, from, to, way)) throw ValueError(avoidApproachMessage(tp.name));
  throw ValueError(avoidCrossingMessage(tp.name));
}

Move rapidTo(Vec3 p) {
  Move m;
  m.kind = mkRapid;
  m.x = p.x;
  m.y = p.y;
  m.z = p.z;
  return m;
}

// The height a toolpath is approached at from an unknown position: its safe Z, or the height of
// its own leading rapids when they travel higher.
double approachHeight(const Toolpath& tp) {
  double z = tp.safeZ;
  for (const Move& m : tp.moves) {
    if (m.kind != mkRapid) break;
    z = std::max(z, m.z);
  }
  return z;
}

// A rapid that writes only the named axes: the others' tokens are left unset for the one block,
// so no word of theirs is written whatever the post's modal memory holds.
void writeRapidAxes(PostWriter& w, Vec3 p, bool xy, bool z) {
  if (!writerHasBlock(w, pbRapidMove))
    throw ValueError("post-processor '" + w.post->name + "' has no RAPID_MOVE block");
  jetToolOff(w);
  setPositionTokens(w, p);
  auto saved = w.numberSet;
  if (!xy) w.numberSet[pnXPosition] = w.numberSet[pnYPosition] = false;
  if (!z) w.numberSet[pnZPosition] = false;
  writeBlock(w, pbRapidMove);
  w.numberSet = saved;
  w.lastKind = 0;
}

// Where the machine stands after a block that may move it (a tool change, a pause, a probe, the
// start of a file) is not known, so no word may be left out as unchanged: first a rapid in Z
// alone to the approach height, and the first move in X and Y after it is written in full.
struct Approach {
  bool xyPending = false;  // X and Y have not been written since the position was lost
};

void startApproach(PostWriter& w, Vec3& at, const Toolpath& tp, Approach& approach) {
  double z = approachHeight(tp);
  // A post whose rapids write no Z (a laser without a Z axis) has no height to go to.
  if (w.numberUsed[pnZPosition]) writeRapidAxes(w, {at.x, at.y, z}, false, true);
  at.z = z;
  approach.xyPending = true;
}

// Writes one move; the first after the position was lost writes X and Y whatever the tracked
// point says, and a cut is never the first: a rapid across at the present height comes first.
void emitTracked(PostWriter& w, Vec3& at, const Move& m, const Toolpath& tp, Approach& approach) {
  Vec3 from = knownStart(at, m);
  if (approach.xyPending) {
    approach.xyPending = false;
    if (m.kind != mkRapid) {
      writeRapidAxes(w, {from.x, from.y, from.z}, true, false);
    } else {
      from.x = from.y = std::numeric_limits<double>::quiet_NaN();
    }
  }
  emitMove(w, from, m, tp);
  at = moveEnd(m);
}

// The first move of a toolpath approached from an unknown position: the leading rapids that
// travel in X and Y end in a single rapid across at the approach height to the start, so the
// ones before it are left out; the start is where the toolpath's first cut begins.
std::size_t approachStart(const Toolpath& tp, Vec3& at, Approach& approach, PostWriter& w) {
  const std::vector<Move>& moves = tp.moves;
  std::size_t cut = 0;
  while (cut < moves.size() && moves[cut].kind == mkRapid) ++cut;
  if (cut == 0) return 0;
  Vec3 start = moveEnd(moves[cut - 1]);
  std::size_t keep = 0;
  for (std::size_t i = 0; i < cut; ++i) {
    if (std::abs(moves[i].x - start.x) > 1e-9 || std::abs(moves[i].y - start.y) > 1e-9)
      keep = i + 1;
  }
  approach.xyPending = false;
  at = {start.x, start.y, at.z};
  writeRapidAxes(w, at, true, false);
  return keep;
}

// Writes the toolpath's moves from the tracked position. With avoid areas in reach of its tool,
// the leading approach rapids give way to a planned one, rapids up to the first cut are routed,
// and every rapid written is tested against the areas. After a block that may have moved the
// machine (lost), the approach is written in full first.
void writeMoves(PostWriter& w, Vec3& at, const Toolpath& tp, const OutputJob& job,
                ToolModels& models, bool lost) {
  Approach approach;
  if (lost) startApproach(w, at, tp, approach);
  if (job.avoidAreas.empty()) {
    std::size_t first = lost ? approachStart(tp, at, approach, w) : 0;
    for (std::size_t i = first; i < tp.moves.size(); ++i)
      emitTracked(w, at, tp.moves[i], tp, approach);
    return;
  }
  AvoidModel& model = models.of(tp);
  bool guarded = !avoidModelIsEmpty(model);
  std::size_t first =
      guarded ? static_cast<std::size_t>(firstKeptApproachMove(tp.moves, at.z, tp.safeZ)) : 0;
  bool routing = guarded;
  std::vector<Vec3> way;
  for (std::size_t i = first; i < tp.moves.size(); ++i) {
    const Move& m = tp.moves[i];
    Vec3 end = moveEnd(m);
    if (m.kind != mkRapid) routing = false;
    if (routing) {
      Vec3 from = knownStart(at, m);
      if (!planRapid(model, tp.safeZ, from, end, way))
        throw ValueError(avoidApproachMessage(tp.name));
      for (Vec3 p : way) {
        checkRapid(model, tp, from, p);
        emitTracked(w, at, rapidTo(p), tp, approach);
        from = p;
      }
    }
    Vec3 from = knownStart(at, m);
    if (guarded && m.kind == mkRapid) checkRapid(model, tp, from, end);
    emitTracked(w, at, m, tp, approach);
  }
}

// The move a block makes itself between two known points, tested like a toolpath's rapid.
void checkBlockMove(AvoidModel& model, const Toolpath& tp, Vec3 from, Vec3 to,
                    const std::string& block) {
  if (avoidModelIsEmpty(model) || !rapidMeetsAvoidAreas(model, tp.safeZ, from, to)) return;
  throw ValueError("toolpath '" + tp.name + "': the " + block +
                   " block moves the tool straight through an avoid area. Move the position it "
                   "goes to, or the area.");
}

// True when a line of the block holds, outside comments, a word that pauses the program, changes
// the tool, probes or goes to a stored position (M0, M1, M6, G28, G30, G38.x): the machine may
// stand anywhere after it.
bool blockMayMoveMachine(const Post& post, std::string_view name) {
  const PostBlock* block = findBlock(post, name);
  if (!block) return false;
  for (const std::string& line : block->lines) {
    int depth = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '(' || c == '[') ++depth;
      if ((c == ')' || c == ']') && depth > 0) --depth;
      if (depth > 0 || (c != 'M' && c != 'm' && c != 'G' && c != 'g')) continue;
      if (i > 0 && std::isalpha(static_cast<unsigned char>(line[i - 1]))) continue;
      std::size_t j = i + 1;
      while (j < line.size() && line[j] == '0' && j + 1 < line.size() &&
             std::isdigit(static_cast<unsigned char>(line[j + 1])))
        ++j;
      std::size_t k = j;
      while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) ++k;
      if (k == j) continue;
      std::string number = line.substr(j, k - j);
      bool m = c == 'M' || c == 'm';
      if (m ? (number == "0" || number == "1" || number == "6")
            : (number == "28" || number == "30" || number == "38"))
        return true;
    }
  }
  return false;
}

}  // namespace

PostPtr makeManualToolChangePost(const PostPtr& post, const OutputOptions& options,
                                 const OutputJob& job) {
  auto copy = std::make_shared<Post>(*post);
  if (findBlock(*copy, "MANUAL_TOOLCHANGE")) return copy;
  std::vector<std::string> lines{"M5"};
  std::string zId = varId(*copy, "Z_HOME_POSITION");
  double reference = job.homeZ;
  if (zId.empty()) {
    zId = varId(*copy, "SAFE_Z_HEIGHT");
    reference = job.safeZ;
  }
  if (!zId.empty()) lines.push_back("G0[" + zId + "]");
  if (options.toolChangePark) {
    const char* axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
      PostVar var;
      var.name = std::string("TOOLCHANGE_") + axes[i];
      var.id = std::string("TC") + axes[i];
      var.always = true;
      if (const PostVar* position = findVar(*copy, std::string(axes[i]) + "_POSITION")) {
        var.prefix = position->prefix;
        var.format = position->format;
        var.multiplier = position->multiplier;
      } else {
        var.prefix = axes[i];
        var.format = "1.3";
      }
      copy->vars.push_back(var);
    }
    if (options.toolChangeZ > reference + 1e-9) lines.push_back("G0[TCZ]");
    lines.push_back("G0[TCX][TCY]");
  }
  std::string toolId = varId(*copy, "TOOL_NUMBER");
  lines.push_back(toolId.empty() ? "(Change tool to [TOOL_NAME])"
                                 : "(Change tool to T[" + toolId + "] : [TOOL_NAME])");
  lines.push_back("M0");
  for (const std::string& extra : options.toolChangeExtra) {
    std::string_view line = trimPostSpace(extra);
    if (!line.empty()) lines.emplace_back(line);
  }
  copy->blocks.push_back({"MANUAL_TOOLCHANGE", std::move(lines)});
  return copy;
}

bool blockGoesHome(const Post& post, std::string_view blockName) {
  const PostBlock* block = findBlock(post, blockName);
  if (!block) return false;
  std::string xId = varId(post, "X_HOME_POSITION"), yId = varId(post, "Y_HOME_POSITION");
  for (const std::string& line : block->lines) {
    std::size_t at = 0;
    while (true) {
      std::size_t open = line.find('[', at);
      if (open == std::string::npos) break;
      std::size_t close = line.find(']', open + 1);
      if (close == std::string::npos) break;
      std::string_view token(line.data() + open + 1, close - open - 1);
      if (token == "X_HOME_POSITION" || token == "Y_HOME_POSITION" ||
          (!xId.empty() && token == xId) || (!yId.empty() && token == yId))
        return true;
      at = close + 1;
    }
  }
  return false;
}

bool blockGoesHome(const PostPtr& post) { return post && blockGoesHome(*post, "FOOTER"); }

std::vector<std::vector<ToolpathPtr>> groupToolpathsByTool(
    const std::vector<ToolpathPtr>& toolpaths) {
  std::vector<std::vector<ToolpathPtr>> groups;
  std::vector<std::int64_t> numbers;
  for (const ToolpathPtr& tp : toolpaths) {
    if (!tp || !tp->tool) continue;
    auto at = std::find(numbers.begin(), numbers.end(), tp->tool->toolNumber);
    if (at == numbers.end()) {
      numbers.push_back(tp->tool->toolNumber);
      groups.push_back({tp});
    } else {
      groups[static_cast<std::size_t>(at - numbers.begin())].push_back(tp);
    }
  }
  return groups;
}

bool toolpathFitsPost(const Post& post, const Toolpath& toolpath) {
  return !toolpath.tool || isLaserToolpath(toolpath) == post.laserSupport;
}

std::string postKindRefusal(const Post& post, std::span<const Toolpath* const> misfits) {
  std::string names;
  for (std::size_t i = 0; i < misfits.size(); ++i) {
    if (i > 0) names += i + 1 == misfits.size() ? " and " : ", ";
    names += misfits[i]->name;
  }
  const bool one = misfits.size() == 1;
  const bool laserPost = post.laserSupport;
  return names + (one ? " uses " : " use ") + (laserPost ? "a router tool" : "a laser") + " but " +
         post.name + " is a " + (laserPost ? "laser" : "router") + " post: choose a " +
         (laserPost ? "router" : "laser") + " post or save " + (one ? "it" : "them") + " apart";
}

namespace {

// The enabled toolpaths with moves, each with its index among those given; one without a tool
// is an error.
struct KeptToolpaths {
  std::vector<const Toolpath*> toolpaths;
  std::vector<std::int64_t> index;
};

KeptToolpaths keptToolpaths(const std::vector<ToolpathPtr>& toolpaths) {
  KeptToolpaths kept;
  for (std::size_t i = 0; i < toolpaths.size(); ++i) {
    const Toolpath* tp = toolpaths[i].get();
    if (!tp || !tp->enabled || tp->moves.empty()) continue;
    if (!tp->tool) throw ValueError("toolpath '" + tp->name + "' has no tool assigned");
    kept.toolpaths.push_back(tp);
    kept.index.push_back(static_cast<std::int64_t>(i));
  }
  checkToolNumbers(kept.toolpaths);
  return kept;
}

// A router path through a laser post would burn along every cut, a laser path through a router
// post would run the spindle along the burns: neither is written.
void checkPostKind(const Post& post, const std::vector<const Toolpath*>& kept) {
  std::vector<const Toolpath*> misfits;
  for (const Toolpath* tp : kept)
    if (!toolpathFitsPost(post, *tp)) misfits.push_back(tp);
  if (!misfits.empty()) throw ValueError(postKindRefusal(post, misfits));
}

// The job's positions and sizes in the post's units, the post's times, and the power of the
// first laser toolpath with one.
void setJobNumbers(PostWriter& w, const Post& post, const OutputJob& job,
                   const OutputOptions& options, const std::vector<const Toolpath*>& kept) {
  const double k = w.unitScale;
  setNumber(w, pnToolChangeX, options.toolChangeX * k);
  setNumber(w, pnToolChangeY, options.toolChangeY * k);
  setNumber(w, pnToolChangeZ, options.toolChangeZ * k);
  setNumber(w, pnXHome, job.homeX * k);
  setNumber(w, pnYHome, job.homeY * k);
  setNumber(w, pnZHome, job.homeZ * k);
  setNumber(w, pnSafeZ, job.safeZ * k);
  setNumber(w, pnXLength, job.width * k);
  setNumber(w, pnYLength, job.height * k);
  setNumber(w, pnZLength, job.thickness * k);
  setNumber(w, pnXOrigin, job.originX * k);
  setNumber(w, pnYOrigin, job.originY * k);
  setNumber(w, pnZOrigin, job.zZeroTop ? job.thickness * k : 0);
  setNumber(w, pnSpinupTime, post.spinupTime);
  setNumber(w, pnDwellTime, post.spinupTime);
  setNumber(w, pnDwell, 0);
  setNumber(w, pnPower, 0);
  for (const Toolpath* tp : kept) {
    if (isLaserToolpath(*tp) && tp->tool->power > 0) {
      setNumber(w, pnPower, std::min(tp->tool->power, 100.0));
      break;
    }
  }
}

// The box of every kept move, all zero for none.
void setJobBounds(PostWriter& w, const std::vector<const Toolpath*>& kept) {
  const double k = w.unitScale;
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  for (const Toolpath* tp : kept) {
    for (const Move& m : tp->moves) {
      double p[3] = {m.x, m.y, m.z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = any ? std::min(lo[a], p[a]) : p[a];
        hi[a] = any ? std::max(hi[a], p[a]) : p[a];
      }
      any = true;
    }
  }
  setNumber(w, pnXMin, lo[0] * k);
  setNumber(w, pnYMin, lo[1] * k);
  setNumber(w, pnZMin, lo[2] * k);
  setNumber(w, pnXMax, hi[0] * k);
  setNumber(w, pnYMax, hi[1] * k);
  setNumber(w, pnZMax, hi[2] * k);
}

// The date, time, file and post names, the notes, the toolpaths written and the tools used.
void setJobTexts(PostWriter& w, const Post& post, const OutputJob& job,
                 std::string_view toolpathFileName, const std::vector<const Toolpath*>& kept) {
  const DateTime now = dateTimeNow();
  w.texts[ptDate] = formatPostDate(now);
  w.texts[ptTime] = formatPostTime(now);
  w.texts[ptTimeOfDay] = w.texts[ptTime];
  w.texts[ptFileName] = safeText(job.fileName);
  w.texts[ptToolpathFileName] =
      safeText(toolpathFileName.empty() ? job.fileName : toolpathFileName);
  w.texts[ptPostName] = safeText(post.name);
  w.texts[ptZOrigin] = job.zZeroTop ? "Top" : "Bottom";

  w.lists[plFileNotes] = notesLines(job.notes);
  std::vector<std::int64_t> numbers;
  for (const Toolpath* tp : kept) {
    w.lists[plToolpathsOutput].push_back(safeText(tp->name));
    if (std::find(numbers.begin(), numbers.end(), tp->tool->toolNumber) == numbers.end()) {
      numbers.push_back(tp->tool->toolNumber);
      w.lists[plToolsUsed].push_back(toolsUsedEntry(*tp->tool));
    }
  }
}

// The first tool's tokens for the header, all zero without toolpaths.
void setFirstToolTokens(PostWriter& w, const std::vector<const Toolpath*>& kept) {
  if (!kept.empty()) {
    setToolTokens(w, *kept[0], kept[0]->tool->toolNumber);
    return;
  }
  for (PostNumber n :
       {pnSpindleSpeed, pnToolNumber, pnPreviousToolNumber, pnPlungeRate, pnCutRate, pnFeedRate})
    setNumber(w, n, 0);
}

// What the segments of one program share.
struct ProgramRun {
  const Post& post;
  const OutputJob& job;
  const OutputOptions& options;
  ToolModels& models;
  bool manual = false;       // the tool changes pause for a manual change
  bool builtManual = false;  // through the block made for it, not the post's own
  bool avoiding = false;
};

bool probesSomething(const ProbeOptions& probe) {
  return probe.probeX || probe.probeY || probe.probeZ;
}

// The tool change before toolpath tp, the previous being done: the change blocks, the park and
// the probe; returns where the machine is after them as far as the avoid areas need it.
Vec3 writeToolChange(PostWriter& w, const ProgramRun& run, const Toolpath& done, const Toolpath& tp,
                     Vec3 at) {
  const OutputJob& job = run.job;
  const OutputOptions& options = run.options;
  writeBlock(w, pbNewSegmentPreToolchange);
  writeBlock(w, run.manual ? pbManualToolchange : pbToolchange);
  if (run.avoiding && run.builtManual) {
    // The built block rises to the home Z (or safe Z) when the post names it, then parks.
    if (!varId(run.post, "Z_HOME_POSITION").empty()) {
      at.z = std::max(at.z, job.homeZ);
    } else if (!varId(run.post, "SAFE_Z_HEIGHT").empty()) {
      at.z = std::max(at.z, job.safeZ);
    }
    if (options.toolChangePark) {
      at.z = std::max(at.z, options.toolChangeZ);
      Vec3 park{options.toolChangeX, options.toolChangeY, at.z};
      checkBlockMove(run.models.of(done), done, at, park, "MANUAL_TOOLCHANGE");
      at = park;
    }
  }
  const ProbeOptions& probe = options.probe;
  if (probe.probeAtChanges && probesSomething(probe)) {
    ProbeOptions again = probe;
    if (probe.probeChangesZOnly) {
      again.probeX = again.probeY = false;
      again.probeZ = true;
    }
    writeProbe(w, again, tp.tool->diameter);
    if (run.avoiding && !probe.probeChangesZOnly && probe.probeX && probe.probeY) {
      if (probe.centreMode == cmMark) {
        at.x = at.y = 0;
      } else {
        at.x = (cornerIsRight(probe.corner) ? job.width : 0) - job.originX;
        at.y = (cornerIsBack(probe.corner) ? job.height : 0) - job.originY;
      }
      at.z = kUnknownZ;
    }
  }
  writeBlock(w, pbNewSegmentPostToolchange);
  return at;
}

// The modal state a segment starts from: nothing known of the position, feed, power or jet.
void startSegmentState(PostWriter& w, const Toolpath& tp) {
  forgetModalPositions(w);
  w.lastKind = 0;
  w.lastFeed = -1;
  w.isLaser = isLaserToolpath(tp);
  w.jetOn = false;
  w.lastPower = -1;
}

// The way home round the areas for the last tool, when the footer goes home; FOOTER then goes
// straight home.
void writeWayHome(PostWriter& w, const ProgramRun& run, const Toolpath& last, Vec3& at) {
  const OutputJob& job = run.job;
  AvoidModel& model = run.models.of(last);
  if (avoidModelIsEmpty(model)) return;
  Vec3 from = at.z == kUnknownZ ? Vec3{at.x, at.y, job.homeZ} : at;
  Vec3 home{job.homeX, job.homeY, std::max(job.homeZ, from.z)};
  std::vector<Vec3> way;
  if (!planRapid(model, last.safeZ, from, home, way)) throw ValueError(avoidHomeMessage());
  for (Vec3 p : way) {
    if (rapidMeetsAvoidAreas(model, last.safeZ, from, p)) throw ValueError(avoidHomeMessage());
    emitMove(w, from, rapidTo(p), last);
    from = p;
  }
  if (rapidMeetsAvoidAreas(model, last.safeZ, from, home)) throw ValueError(avoidHomeMessage());
  at = from;
}

}  // namespace

GcodeOutput generateMapped(const PostPtr& givenPost, const std::vector<ToolpathPtr>& toolpaths,
                           const OutputJob& job, std::string_view toolpathFileName,
                           const OutputOptions& options) {
  if (!givenPost) throw ValueError("no post-processor chosen");
  PostPtr post = givenPost;
  const bool manual = options.toolChangeMode == tcmManualPause;
  if (manual) post = makeManualToolChangePost(givenPost, options, job);

  const KeptToolpaths keptPaths = keptToolpaths(toolpaths);
  const std::vector<const Toolpath*>& kept = keptPaths.toolpaths;
  checkPostKind(*givenPost, kept);
  ToolModels models(job);
  const ProgramRun run{*post,
                       job,
                       options,
                       models,
                       manual,
                       manual && !findBlock(*givenPost, "MANUAL_TOOLCHANGE"),
                       !job.avoidAreas.empty()};

  PostWriter w = newPostWriter(post, job);
  std::size_t moveCount = 0;
  for (const Toolpath* tp : kept) moveCount += tp->moves.size();
  w.text.reserve(moveCount * 24 + 4096);
  setJobNumbers(w, *post, job, options, kept);
  setJobBounds(w, kept);
  setJobTexts(w, *post, job, toolpathFileName, kept);
  setFirstToolTokens(w, kept);
  setPositionTokens(w, {job.homeX, job.homeY, job.homeZ});
  Vec3 at{job.homeX, job.homeY, job.homeZ};

  const ProbeOptions& probe = options.probe;
  if (probe.probeAtStart && probesSomething(probe) && !kept.empty())
    writeProbe(w, probe, kept[0]->tool->diameter);
  writeBlock(w, pbHeader);

  // A segment start that pauses or changes the tool loses the position like a change does.
  const bool segmentMovesMachine = blockMayMoveMachine(*post, "NEW_SEGMENT");
  GcodeOutput result;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Toolpath& tp = *kept[i];
    w.context = "toolpath '" + tp.name + "'";
    const std::int64_t previous = i > 0 ? kept[i - 1]->tool->toolNumber : tp.tool->toolNumber;
    setToolTokens(w, tp, previous);
    OutputSegment segment;
    segment.toolpathIndex = keptPaths.index[i];
    segment.firstLine = w.lineCount;
    const bool change = i > 0 && previous != tp.tool->toolNumber;
    if (change) {
      segment.toolChange = true;
      at = writeToolChange(w, run, *kept[i - 1], tp, at);
    }
    writeBlock(w, pbNewSegment);
    if (change) writeBlock(w, pbToolchangeDwell);
    startSegmentState(w, tp);
    writeMoves(w, at, tp, job, models, i == 0 || change || segmentMovesMachine);
    jetToolOff(w);
    segment.lastLine = w.lineCount - 1;
    result.segments.push_back(segment);
  }
  w.context = "the job";
  if (run.avoiding && !kept.empty() && blockGoesHome(post)) writeWayHome(w, run, *kept.back(), at);
  writeBlock(w, pbFooter);
  result.text = std::move(w.text);
  return result;
}

std::string generateGcode(const PostPtr& post, const std::vector<ToolpathPtr>& toolpaths,
                          const OutputJob& job, std::string_view toolpathFileName,
                          const OutputOptions& options) {
  return generateMapped(post, toolpaths, job, toolpathFileName, options).text;
}

void writeGcodeFile(const PostPtr& post, const std::vector<ToolpathPtr>& toolpaths,
                    const OutputJob& job, const std::filesystem::path& path,
                    const OutputOptions& options) {
  std::string text = path.string();
  std::size_t slash = text.find_last_of("/\\");
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  writeFileAtomic(path, generateGcode(post, toolpaths, job, name, options));
}

}  // namespace torlen
