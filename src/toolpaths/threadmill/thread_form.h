#pragma once

#include "geometry/path/path.h"
#include "toolpaths/threadmill/thread_params.h"

namespace torlen {

struct Tool;

// The small calculations the Thread Mill form shows, in mm.

// (width + height) / 2 of a closed path's exact bounds; 0 for an open or empty path.
double pathDiameter(const Path& path);

// Whether the helix climbs: anticlockwise (external with conventional, internal with climb) for
// a right-hand thread, clockwise for a left-hand one.
bool threadCutsBottomUp(const ThreadMillParams& params);

// The basic 60 degree thread's radial depth: 0.6134 pitch external, 0.5413 pitch internal.
double basicThreadDepth(double pitch, bool external);
// threadDepth when above 0, else basicThreadDepth for the record's side.
double threadDepthOf(const ThreadMillParams& params);

// Where the cut starts (the hole wall or the stud surface) and the radius at full thread depth:
// internal from r - t out to r, external from r in to r - t, r = diameter / 2.
struct ThreadRadii {
  double start = 0;
  double full = 0;
};
ThreadRadii threadRadii(const ThreadMillParams& params, double diameter);

// External threads always; internal ones when the tool goes down the prepared hole without
// touching its wall: its radius below diameter / 2 - threadDepthOf - 0.001.
bool toolFitsThread(const Tool& tool, const ThreadMillParams& params, double diameter);

// What the user prepares: the stud's diameter, or the hole's (the minor diameter), diameter - 2t.
double threadHoleDiameter(const ThreadMillParams& params, double diameter);

}  // namespace torlen
