#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"
#include "post/post_writer.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// One move of a toolpath through the post's move blocks. The toolpath's tool must be set.
// ValueError "post-processor '<name>' has no RAPID_MOVE block", "... defines neither <first> nor
// <plain>", and the DWELL_MOVE message for a dwell the post cannot write.

// The move and its dwell.
void emitMove(PostWriter& writer, Vec3 start, const Move& move, const Toolpath& toolpath);
// The move without its dwell.
void emitMotion(PostWriter& writer, Vec3 start, const Move& move, const Toolpath& toolpath);
// A cut through the pair of blocks; kind 1 straight, 2 clockwise, 3 anticlockwise.
void emitCut(PostWriter& writer, double feed, std::uint8_t kind, PostBlockId first,
             PostBlockId plain);
void laserPower(PostWriter& writer, const Move& move, const Toolpath& toolpath);
void jetToolOff(PostWriter& writer);
void setArcTokens(PostWriter& writer, Vec3 start, const Move& move);
// The arc as feed moves within the tolerance of its helix; the last ends on the arc's end.
std::vector<Move> linearizeArc(Vec3 start, const Move& move, double tolerance);

}  // namespace torlen
