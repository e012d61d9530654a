/*
 * Line texts are scanned for G, M and P words to find dwells and stops, while the G-code reader
 * turns the same lines into moves starting from the origin. A move is cut into straight steps
 * whose seconds are added to the line it came from. With valid limits the steps wait in a batch
 * for the planner, which has to be flushed before the first move after a stop and once more at the
 * end; otherwise a step's time is its length over its feed. The running sums of these times are
 * what the remaining-time figure is worked out from.
 */
#include "post/readback/gcode_times.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "post/readback/gcode_reader.h"
#include "post/readback/gcode_times_steps.h"

namespace torlen {
namespace {

bool isTimesNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}

struct CompactWord {
  char letter;
  double value;  // 0 when the number does not read
  bool plain;    // digits and points only, and it reads
};

// Collects the words of an upper-case line without blanks, replacing what `words` held. A letter
// with no number character after it is skipped alone. The numbers of other letters are still
// consumed, so N10G4P1.5 gives G 4 and P 1.5.
void compactWords(std::string_view compact, std::vector<CompactWord>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < compact.size()) {
    char c = compact[i];
    if (c < 'A' || c > 'Z' || i + 1 >= compact.size() || !isTimesNumberChar(compact[i + 1])) {
      ++i;
      continue;
    }
    std::size_t first = ++i;
    bool plain = true;
    while (i < compact.size() && isTimesNumberChar(compact[i])) {
      plain = plain && compact[i] != '+' && compact[i] != '-';
      ++i;
    }
    // Dwells and stops read only the G, M and P words.
    if (c != 'G' && c != 'M' && c != 'P') continue;
    const char* begin = compact.data() + first;
    const char* end = compact.data() + i;
    // from_chars takes a leading minus but no leading plus.
    if (*begin == '+') ++begin;
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole run of number characters has to be used up: 1.2.3 stops after 1.2, so the word is
    // kept with value 0 and is not plain.
    bool reads = ec == std::errc() && ptr == end && std::isfinite(value);
    words.push_back({c, reads ? value : 0, plain && reads});
  }
}

// A semicolon inside parentheses does not end the line, an unmatched closing parenthesis is
// dropped, and an unclosed opening one hides the rest: "g1 (a;b) x2" becomes G1X2.
void compactInto(std::string_view line, std::string& out) {
  out.clear();
  int depth = 0;
  for (char c : line) {
    if (c == ';' && depth == 0) break;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (depth == 0 && c != ' ' && c != '\t') {
      out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
  }
}

bool holdsLetterP(std::string_view line) {
  return std::memchr(line.data(), 'P', line.size()) || std::memchr(line.data(), 'p', line.size());
}

bool nearValue(double v, double target) { return std::abs(v - target) <= 1e-9; }

// The words of one line, read into buffers kept from line to line.
struct LineScan {
  // Both buffers are overwritten by the next read, so dwell() and stops() answer for the last line
  // read.
  std::string compact;
  std::vector<CompactWord> words;

  void read(std::string_view line) {
    // Lines as posts write them are compact already: no blanks, comments or lower case.
    bool plainLine = true;
    for (char c : line)
      plainLine = plainLine && c != ' ' && c != '\t' && c != '(' && c != ')' && c != ';' &&
                  (c < 'a' || c > 'z');
    if (plainLine) {
      compactWords(line, words);
      return;
    }
    compactInto(line, compact);
    compactWords(compact, words);
  }
  // The order of the words does not matter, so P2G4 dwells 2 seconds as G4P2 does. With several P
  // words the last one counts, and a negative one gives 0.
  double dwell() const {
    bool dwelling = false;
    double p = 0;
    for (const CompactWord& w : words) {
      if (w.letter == 'G' && nearValue(w.value, 4)) dwelling = true;
      if (w.letter == 'P') p = w.value;
    }
    return dwelling && p > 0 ? p : 0;
  }
  bool stops() const {
    for (const CompactWord& w : words) {
      if (w.letter == 'G' && nearValue(w.value, 4)) return true;
      // An M number that does not read is stored as 0 and would pass for M0, hence the test of
      // `plain`. The G test needs none, since 0 is not near 4.
      if (w.letter == 'M' && w.plain &&
          (w.value == 0 || w.value == 1 || w.value == 2 || w.value == 3 || w.value == 4 ||
           w.value == 5 || w.value == 30))
        return true;
    }
    return false;
  }
};

}  // namespace

std::string compactGcodeLine(std::string_view line) {
  std::string out;
  compactInto(line, out);
  return out;
}

double dwellSeconds(std::string_view line) {
  LineScan scan;
  scan.read(line);
  return scan.dwell();
}

bool isStopLine(std::string_view line) {
  LineScan scan;
  scan.read(line);
  return scan.stops();
}

namespace {

// arcToPoints into a buffer kept from arc to arc.
void arcPointsInto(Vec3 start, Vec3 end, Vec2 centre, bool clockwise, std::vector<Vec3>& points) {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  // The difference of two atan2 angles may have the wrong sign for the direction, so a full turn
  // is added or taken off. From 0 to 90 degrees clockwise, +90 becomes -270. A sweep within 1e-9
  // of zero becomes a full turn either way.
  double a0 = std::atan2(start.y - centre.y, start.x - centre.x);
  double sweep = std::atan2(end.y - centre.y, end.x - centre.x) - a0;
  if (clockwise && sweep >= -1e-9) sweep -= kTwoPi;
  if (!clockwise && sweep <= 1e-9) sweep += kTwoPi;
  double r = std::hypot(start.x - centre.x, start.y - centre.y);
  // A chord over angle s strays r(1 - cos(s/2)) from its arc; setting that to 0.01 mm gives this
  // step. At r = 10 it is about 0.0894 rad, so a quarter turn takes 18 pieces. The floor of 0.001
  // keeps the step above zero where 0.01 / r vanishes in rounding, and tiny radii use half turns.
  double step = r > 0.01 ? std::max(2 * std::acos(1 - 0.01 / r), 0.001) : std::numbers::pi;
  double count = std::ceil(std::abs(sweep) / step);
  // Clamp would let a NaN through, and converting one to int is undefined; a single piece goes
  // straight to the end. An infinite count becomes 1000.
  int pieces = std::isnan(count) ? 1 : static_cast<int>(std::clamp(count, 1.0, 1000.0));
  points.clear();
  points.reserve(static_cast<std::size_t>(pieces));
  for (int i = 1; i < pieces; ++i) {
    double t = static_cast<double>(i) / pieces;
    double a = a0 + sweep * t;
    points.push_back(
        {centre.x + r * std::cos(a), centre.y + r * std::sin(a), start.z + (end.z - start.z) * t});
  }
  // The end is taken as given rather than computed from the start's radius, so rounding does not
  // build up from move to move and any difference in radius falls into the last chord.
  points.push_back(end);
}

}  // namespace

std::vector<Vec3> arcToPoints(Vec3 start, Vec3 end, Vec2 centre, bool clockwise) {
  std::vector<Vec3> points;
  arcPointsInto(start, end, centre, clockwise, points);
  return points;
}

// batch[i] belongs to lines[i], so the two are filled and cleared together. Times are added, not
// assigned, because the pieces of an arc share one line.
void flushPlanBatch(TimeEstimator& estimator, LineTimes& times) {
  std::vector<double> seconds = segmentTimes(estimator.batch, estimator.limits);
  for (std::size_t i = 0; i < seconds.size(); ++i) times.moveTime[estimator.lines[i]] += seconds[i];
  estimator.batch.clear();
  estimator.lines.clear();
}

namespace {

// The time of one move read from line k, added to its line or to the planner's batch.
struct MoveTimer {
  // `limits` and `times` are references and must outlive the timer; the estimator keeps its own
  // copy of the limits.
  const MotionLimits& limits;
  double defaultFeed;
  bool planner;
  LineTimes& times;
  TimeEstimator estimator;
  // Where the last move ended. It has to begin at the same point as the reader's start, here the
  // origin, or the first move gets a wrong length.
  Vec3 previous{0, 0, 0};
  std::vector<Vec3> points;

  MoveTimer(const MotionLimits& l, double feed, LineTimes& t)
      : limits(l), defaultFeed(feed), planner(motionLimitsValid(l)), times(t) {
    estimator.limits = limits;
  }

  // Here k is the zero-based index of the line, one less than the number the reader uses.
  void add(const GcodeMove& move, std::size_t k) {
    Vec3 end{move.x, move.y, move.z};
    if (move.kind == 3 || move.kind == 4) {
      arcPointsInto(previous, end, {move.centreX, move.centreY}, move.kind == 3, points);
    } else {
      points.assign(1, end);
    }
    double feed = move.feed > 0 ? move.feed : defaultFeed;
    for (const Vec3& p : points) {
      Vec3 step{p.x - previous.x, p.y - previous.y, p.z - previous.z};
      double d = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
      if (!std::isfinite(d)) d = std::hypot(step.x, step.y, step.z);  // squares past float64
      // Steps of no real length take no time, but the position below still moves on to their end.
      if (d > 1e-9) {
        if (planner) {
          // A rapid sets no feed cap of its own, which leaves its speed to the limits.
          double rate = move.kind == 0 ? std::numeric_limits<double>::infinity() : feed;
          estimator.batch.push_back(planSegment(step, d, rate, limits));
          estimator.lines.push_back(k);
        } else {
          // Feeds are per minute and times in seconds: 50 mm at 600 mm/min is 5 s.
          times.moveTime[k] += d / (move.kind == 0 ? defaultFeed : feed) * 60;
        }
      }
      previous = p;
    }
  }
};

template <class Lines>
LineTimes estimateTimesOf(const Lines& lines, double defaultFeed, const MotionLimits& limits) {
  // Written as a negation so that NaN also becomes 1; the feed is a divisor later.
  if (!(defaultFeed > 1)) defaultFeed = 1;
  const std::size_t n = lines.size();
  LineTimes times;
  times.moveTime.assign(n, 0.0);
  times.dwellTime.assign(n, 0.0);
  MoveTimer timer(limits, defaultFeed, times);
  const bool planner = timer.planner;
  LineScan scan;
  bool lineBreaks = false;  // a line holding a line feed counts as more than one when read
  // The line reader accepts no line feed within a line, so a single one sends the whole program
  // down the joined-text path below.
  for (std::size_t i = 0; i < n && !lineBreaks; ++i) {
    const std::string_view line = lines[i];
    lineBreaks = std::memchr(line.data(), '\n', line.size()) != nullptr;
  }
  if (!lineBreaks) {
    // Each line read once: its dwell, its stop and its move.
    GcodeLineReader reader({0, 0, 0});
    bool stopBefore = false;  // a line since the last move stops the machine
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view line = lines[i];
      bool stop = false;
      // A dwell needs a P word; without the planner nothing else of the line's words is wanted.
      if (planner || holdsLetterP(line)) {
        scan.read(line);
        times.dwellTime[i] = scan.dwell();
        stop = planner && scan.stops();
      }
      // Lines without a move go to the reader too, in program order, since they can change the
      // modal state that later moves depend on.
      if (const GcodeMove* move = reader.readLine(line, static_cast<std::int64_t>(i) + 1)) {
        if (stopBefore) flushPlanBatch(timer.estimator, times);
        stopBefore = false;
        timer.add(*move, i);
      }
      // Set after the move is added, so a stop on a move's own line, as in G1X10M5, splits the
      // batch behind that move and not before it.
      stopBefore = stopBefore || stop;
    }
    // Moves after the last stop get their time only here.
    if (planner) flushPlanBatch(timer.estimator, times);
    return times;
  }

  std::vector<bool> stops(planner ? n : 0);
  std::size_t size = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view line = lines[i];
    if (planner || holdsLetterP(line)) {
      scan.read(line);
      times.dwellTime[i] = scan.dwell();
      if (planner) stops[i] = scan.stops();
    }
    size += line.size() + 1;
  }
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < n; ++i) (text += lines[i]) += '\n';
  const ParsedGcode parsed = parseGcode(text, {0, 0, 0});
  std::size_t checked = 0;  // lines before this one have been looked at for stops
  for (const GcodeMove& move : parsed.moves) {
    // A line number outside 1 to n has no slot in the times.
    if (move.line < 1 || static_cast<std::uint64_t>(move.line) > n) continue;
    std::size_t k = static_cast<std::size_t>(move.line - 1);
    bool stop = false;
    if (planner)
      for (; checked < k; ++checked) stop = stops[checked] || stop;
    if (stop) flushPlanBatch(timer.estimator, times);
    timer.add(move, k);
    checked = k;  // the move's own line is looked at before the next move
  }
  if (planner) flushPlanBatch(timer.estimator, times);
  return times;
}

template <class Lines>
std::vector<double> cumulativeTimesOf(const Lines& lines, double defaultFeed,
                                      const MotionLimits& limits) {
  // Move times 2, 0, 3 with dwells 0, 1, 0 give the sums 2, 3, 6.
  LineTimes times = estimateTimesOf(lines, defaultFeed, limits);
  std::vector<double> sums(lines.size());
  double total = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    total += times.moveTime[i] + times.dwellTime[i];
    sums[i] = total;
  }
  return sums;
}

}  // namespace

LineTimes estimateLineTimes(const std::vector<std::string>& lines, double defaultFeed,
                            const MotionLimits& limits) {
  return estimateTimesOf(lines, defaultFeed, limits);
}

std::vector<double> cumulativeLineTimes(const std::vector<std::string>& lines, double defaultFeed,
                                        const MotionLimits& limits) {
  return cumulativeTimesOf(lines, defaultFeed, limits);
}

std::vector<double> cumulativeLineTimes(std::span<const std::string_view> lines, double defaultFeed,
                                        const MotionLimits& limits) {
  return cumulativeTimesOf(lines, defaultFeed, limits);
}

// Example: sums 10, 30, 60, index 1, 5 s into the line and 30 s elapsed. Done is 10 + 5 = 15, the
// stretch is (30 + 15) / (15 + 15) = 1.5, and 1.5 * (60 - 15) = 67.5 s are left.
double remainingSeconds(const std::vector<double>& cumulative, std::int64_t index,
                        double lineSeconds, double elapsed, bool skipPartial) {
  if (cumulative.empty()) return -1;
  const auto n = static_cast<std::int64_t>(cumulative.size());
  std::int64_t i = std::clamp<std::int64_t>(index, 0, n);
  double total = cumulative.back();
  double done = i > 0 ? cumulative[static_cast<std::size_t>(i - 1)] : 0;
  if (!skipPartial && i < n) {
    double own = cumulative[static_cast<std::size_t>(i)] - done;
    // Time spent on the current line counts only up to its own estimate, so a line that overruns
    // does not eat into later ones.
    done += std::min(lineSeconds > 0 ? lineSeconds : 0.0, own);
  }
  if (elapsed < 0) return total;
  // When the job is ahead of the estimate, the elapsed time is what comes off the total, with no
  // stretch.
  double l = std::min(elapsed, done);
  // The 15 s on both sides damp the ratio early on: with nothing done after 15 s it is 2 rather
  // than infinite.
  double m = elapsed <= done ? 1 : std::clamp((elapsed + 15) / (done + 15), 1.0, 4.0);
  double left = m * (total - l);
  return left > 0 ? left : 0;
}

}  // namespace torlen
