#pragma once

// Oracle: LinuxCNC's stand-alone G-code interpreter, rs274. It reads a program and prints the
// canonical machine calls it would make; these are parsed into motions with the feed rate and
// dwells in force.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace torlen::test {

enum class CanonKind { traverse, feed, arc, dwell };

// One canonical call: the end point (4 decimals, as rs274 prints them), for arcs the centre and
// the rotation (negative clockwise, its size the number of turns begun), the feed rate in force
// (mm/min) and a dwell's seconds.
struct CanonMove {
  CanonKind kind = CanonKind::traverse;
  double x = 0, y = 0, z = 0;
  double cx = 0, cy = 0;
  int rotation = 0;
  double feed = 0;
  double seconds = 0;
};

struct Rs274Result {
  int exitCode = -1;
  std::string output;  // the interpreter's own output: canonical lines and any message
  std::vector<CanonMove> moves;
};

// Runs rs274 on the program with a one-tool table (T1, 6 mm) and parses its canonical lines.
// Two rs274 processes at once crash with a bus error in the interpreter's shared state, so runs
// from parallel test processes take turns on a lock file.
inline Rs274Result runRs274(const std::string& program) {
  TempDir dir;
  std::ofstream(dir / "tool.tbl") << "T1 P1 D6 Z0\n";
  std::ofstream(dir / "prog.ngc") << program;
  Rs274Result result;
  CommandResult run = runCommand(
      "cd " + shellQuote(dir.path().string()) +
      " && flock /tmp/torlen-rs274.lock timeout 60 rs274 -t tool.tbl -g prog.ngc canon.txt "
      "< /dev/null 2>&1; status=$?; "
      "cat canon.txt 2>/dev/null; exit $status");
  result.exitCode = run.exitCode;
  result.output = run.output;
  std::istringstream in(run.output);
  std::string line;
  double feed = 0;
  while (std::getline(in, line)) {
    std::size_t open = line.find('(');
    if (open == std::string::npos) continue;
    std::string name = line.substr(0, open);
    name = name.substr(name.find_last_of(' ') + 1);
    const char* args = line.c_str() + open + 1;
    CanonMove m;
    m.feed = feed;
    if (name == "SET_FEED_RATE") {
      std::sscanf(args, "%lf", &feed);
    } else if (name == "STRAIGHT_TRAVERSE" || name == "STRAIGHT_FEED") {
      m.kind = name == "STRAIGHT_FEED" ? CanonKind::feed : CanonKind::traverse;
      if (std::sscanf(args, "%lf, %lf, %lf", &m.x, &m.y, &m.z) == 3) result.moves.push_back(m);
    } else if (name == "ARC_FEED") {
      m.kind = CanonKind::arc;
      if (std::sscanf(args, "%lf, %lf, %lf, %lf, %d, %lf", &m.x, &m.y, &m.cx, &m.cy, &m.rotation,
                      &m.z) == 6)
        result.moves.push_back(m);
    } else if (name == "DWELL") {
      m.kind = CanonKind::dwell;
      if (std::sscanf(args, "%lf", &m.seconds) == 1) result.moves.push_back(m);
    }
  }
  return result;
}

// The XY sweep of a canonical arc from (x0, y0), radians: negative clockwise; an end on the start
// (at rs274's 4 decimals) is a full turn.
inline double canonSweep(double x0, double y0, const CanonMove& arc) {
  constexpr double kTwoPi = 6.283185307179586;
  double a0 = std::atan2(y0 - arc.cy, x0 - arc.cx);
  double a1 = std::atan2(arc.y - arc.cy, arc.x - arc.cx);
  double turn = arc.rotation > 0 ? std::fmod(a1 - a0 + 2 * kTwoPi, kTwoPi)
                                 : -std::fmod(a0 - a1 + 2 * kTwoPi, kTwoPi);
  if (std::abs(arc.x - x0) < 1e-9 && std::abs(arc.y - y0) < 1e-9)
    turn = arc.rotation > 0 ? kTwoPi : -kTwoPi;
  int extra = std::abs(arc.rotation) - 1;
  return turn + (arc.rotation > 0 ? extra : -extra) * kTwoPi;
}

}  // namespace torlen::test
