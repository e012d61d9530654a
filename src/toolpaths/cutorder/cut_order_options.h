#pragma once

namespace torlen {

// The switches of the cut-order pass, all on by default, with the clearance above the material
// that the link heights keep.
struct CutOrderOptions {
  bool stayDown = true;    // links between cuts that meet stay at depth
  bool lowLifts = true;    // links lift only to the material under them plus gap
  bool areaFirst = true;   // pocket areas are cut to full depth one by one (read by operations)
  bool partsFirst = true;  // chains of cuts are reordered part by part
  bool rapidDown = true;   // the descent before a plunge rapids down to the material plus gap
  bool mergeLines = true;  // straight runs become single moves
  bool fitArcs = true;     // runs of short moves become arcs
  double gap = 2.0;        // mm
};

CutOrderOptions defaultCutOrderOptions();

}  // namespace torlen
