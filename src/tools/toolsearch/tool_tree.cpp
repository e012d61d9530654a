#include <algorithm>

#include "tools/toolsearch/toolsearch.h"

namespace torlen {

namespace {

struct TreeBuild {
  std::span<const ToolPtr> tools;
  std::vector<bool> visible;
  std::vector<std::string> folders;
  bool active = false;
  std::span<const std::string> closed;
  std::vector<ToolTreeRow> rows;
};

// Adds the rows below one parent folder. Folders nest as deep as their paths, which a tool
// file could make long, so the walk keeps its own stack.
void addFolderRows(TreeBuild& build, const std::string& root) {
  struct Level {
    std::string parent;
    std::int64_t depth;
    std::size_t next;  // the next folder of the sorted list to look at
  };
  std::vector<Level> stack{{root, 0, 0}};
  auto addTools = [&](const std::string& folder, std::int64_t depth) {
    for (std::size_t i = 0; i < build.tools.size(); ++i) {
      if (build.visible[i] && build.tools[i]->folder == folder) {
        build.rows.push_back({true, folder, static_cast<std::int64_t>(i), 0, depth});
      }
    }
  };
  while (!stack.empty()) {
    Level& level = stack.back();
    bool descended = false;
    while (level.next < build.folders.size()) {
      const std::string& folder = build.folders[level.next++];
      if (parentFolder(folder) != level.parent) continue;
      std::int64_t count = 0;
      for (std::size_t i = 0; i < build.tools.size(); ++i) {
        if (build.visible[i] && folderContains(build.tools[i]->folder, folder)) ++count;
      }
      if (build.active && count == 0) continue;
      build.rows.push_back({false, folder, -1, count, level.depth});
      const bool closed =
          std::find(build.closed.begin(), build.closed.end(), folder) != build.closed.end();
      if (closed) continue;
      stack.push_back({folder, level.depth + 1, 0});
      descended = true;
      break;
    }
    if (descended) continue;
    // This folder's subfolders are done: its own tools follow them.
    const Level done = stack.back();
    stack.pop_back();
    if (!stack.empty()) addTools(done.parent, done.depth);
  }
}

}  // namespace

std::vector<ToolTreeRow> buildToolTree(std::span<const ToolPtr> tools,
                                       std::span<const std::string> extraFolders,
                                       const ToolFilter& filter,
                                       std::span<const std::string> closedFolders,
                                       std::span<const std::string> closedWhileFiltering) {
  TreeBuild build;
  build.tools = tools;
  build.active = filterIsActive(filter);
  for (const ToolPtr& tool : tools)
    build.visible.push_back(!build.active || matchesFilter(*tool, filter));
  build.folders = collectFolders(tools, extraFolders);
  build.closed = build.active ? closedWhileFiltering : closedFolders;
  addFolderRows(build, "");
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (build.visible[i] && tools[i]->folder.empty()) {
      build.rows.push_back({true, "", static_cast<std::int64_t>(i), 0, 0});
    }
  }
  return build.rows;
}

std::vector<ToolTreeRow> buildToolTreeForSearch(std::span<const ToolPtr> tools,
                                                std::span<const std::string> extraFolders,
                                                std::string_view search,
                                                std::span<const std::string> closedFolders) {
  ToolFilter filter;
  filter.search = search;
  return buildToolTree(tools, extraFolders, filter, closedFolders, {});
}

}  // namespace torlen
