/*
 * Inline helpers that build posts from text with no base folders, make numbered tools and split
 * written output into lines.
 */
#pragma once

// Posts, tools and toolpaths for the output tests.

#include <string>
#include <string_view>
#include <vector>

#include "post/builtin_posts.h"
#include "post/post_loading.h"
#include "toolpaths/toolpath.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen::test {

inline PostPtr builtInPost(std::string_view fileName) {
  for (const BuiltInPost& p : builtInPosts())
    if (p.fileName == fileName) return buildPostFromText(p.text, std::string(p.fileName), {});
  // Null when no built-in post has this file name, so a misspelt name shows up at the caller.
  return nullptr;
}

inline PostPtr postFromText(std::string_view text) {
  return buildPostFromText(text, "test.pp", {});
}

inline ToolPtr makeTool(std::int64_t number, std::string name, double diameter,
                        ToolKind kind = tkEndMill) {
  ToolPtr tool = newTool(std::move(name), kind, diameter);
  tool->toolNumber = number;
  return tool;
}

// The lines of a text, without their line endings.
inline std::vector<std::string> textLines(std::string_view text, std::string_view ending = "\r\n") {
  // A line ending at the very end adds no empty line: "a\r\nb\r\n" gives a and b. The ending must
  // not be empty, or the loop would not move on.
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(ending, at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + ending.size();
  }
  return lines;
}

}  // namespace torlen::test
