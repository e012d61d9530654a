#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "post/output_options.h"
#include "post/post.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The lines of one written toolpath, 0-based and inclusive (lastLine = firstLine - 1 when the
// segment wrote nothing), its tool-change blocks and probe lines included.
struct OutputSegment {
  std::int64_t toolpathIndex = 0;  // in the list handed in, skipped toolpaths counted
  std::int64_t firstLine = 0;
  std::int64_t lastLine = -1;
  bool toolChange = false;
};

struct GcodeOutput {
  std::string text;
  std::vector<OutputSegment> segments;
};

// A toolpath fits a post when its tool is of the post's kind: a laser through a laser post (one
// with LASER_SUPPORT), any other tool through any other post. One without a tool fits any.
bool toolpathFitsPost(const Post& post, const Toolpath& toolpath);
// "Profile 1 and Pocket 2 use a router tool but Grbl Laser (mm) (*.gcode) is a laser post: choose
// a router post or save them apart", and its laser-through-a-router-post mirror.
std::string postKindRefusal(const Post& post, std::span<const Toolpath* const> misfits);

// The program of the enabled toolpaths with moves, in order, through the post: probe lines,
// HEADER, one segment per toolpath with its tool change, FOOTER. With avoid areas, each
// toolpath's approach is planned round them from where the tool stands, and so is the way home
// when FOOTER goes home (in no segment); every rapid written and every park move of a built
// manual change is tested against them. Keeps no state; runs on any thread. ValueError (nothing
// returned) for:
//   "toolpath '<name>' has no tool assigned";
//   "toolpaths '<a>' (<tool>) and '<b>' (<tool>) use different tools with the same tool number
//    <n>: give each tool its own number";
//   the avoid-area messages of toolpaths/avoid (no way round, a rapid crossing an area, no way
//    home) and "toolpath '<name>': the MANUAL_TOOLCHANGE block moves the tool straight through
//    an avoid area. ...";
//   a token whose value is not a finite number, naming the toolpath or the job;
//   the move output's messages (no RAPID_MOVE, no cut block, no DWELL_MOVE);
//   postKindRefusal's message when a toolpath does not fit the post.
GcodeOutput generateMapped(const PostPtr& post, const std::vector<ToolpathPtr>& toolpaths,
                           const OutputJob& job, std::string_view toolpathFileName,
                           const OutputOptions& options);
std::string generateGcode(const PostPtr& post, const std::vector<ToolpathPtr>& toolpaths,
                          const OutputJob& job, std::string_view toolpathFileName,
                          const OutputOptions& options);
// generateGcode with the last part of the path as the file name, written atomically: a failed
// save leaves the old file in place (IOError).
void writeGcodeFile(const PostPtr& post, const std::vector<ToolpathPtr>& toolpaths,
                    const OutputJob& job, const std::filesystem::path& path,
                    const OutputOptions& options);

// Grouped by tool number, groups in order of first use; nil entries and toolpaths without a
// tool left out.
std::vector<std::vector<ToolpathPtr>> groupToolpathsByTool(
    const std::vector<ToolpathPtr>& toolpaths);
// A copy of the post holding a MANUAL_TOOLCHANGE block (the post's own when it has one).
PostPtr makeManualToolChangePost(const PostPtr& post, const OutputOptions& options,
                                 const OutputJob& job);
// A line of the block names X_HOME_POSITION or Y_HOME_POSITION, or their VARs' ids.
bool blockGoesHome(const Post& post, std::string_view blockName);
bool blockGoesHome(const PostPtr& post);  // of FOOTER

}  // namespace torlen
