#include <algorithm>
#include <unordered_map>

#include "tools/toolsearch/toolsearch.h"

namespace torlen {

namespace {

constexpr std::size_t kNoFolder = static_cast<std::size_t>(-1);

// The tools that share one folder text, as it is stored (it need not be a clean path).
struct FolderTextGroup {
  std::string_view text;
  std::vector<std::int64_t> visibleTools;  // ascending
};

struct TreeFolder {
  std::int64_t count = 0;             // visible tools in and below it
  std::size_t ownTools = kNoFolder;   // the group whose text is this path
  std::vector<std::size_t> children;  // in sorted order
};

struct TreeBuild {
  std::vector<std::string> folders;
  std::vector<TreeFolder> nodes;
  std::vector<std::size_t> rootChildren;
  std::vector<FolderTextGroup> groups;
  bool active = false;
  std::span<const std::string> closed;
  std::vector<ToolTreeRow> rows;
};

// Lays out the folders and which visible tools each holds. A tool lies in every folder whose
// path is its folder text or a prefix of it ending before a "/", as folderContains says, and
// is listed under the folder whose path is its text exactly.
void indexTreeFolders(TreeBuild& build, std::span<const ToolPtr> tools,
                      const std::vector<bool>& visible) {
  std::unordered_map<std::string_view, std::size_t> folderAt;
  folderAt.reserve(build.folders.size());
  for (std::size_t f = 0; f < build.folders.size(); ++f) folderAt.emplace(build.folders[f], f);
  build.nodes.resize(build.folders.size());
  for (std::size_t f = 0; f < build.folders.size(); ++f) {
    const std::string_view path = build.folders[f];
    const std::size_t slash = path.rfind('/');
    const auto parent = slash == path.npos ? folderAt.end() : folderAt.find(path.substr(0, slash));
    (parent == folderAt.end() ? build.rootChildren : build.nodes[parent->second].children)
        .push_back(f);
  }

  std::unordered_map<std::string_view, std::size_t> groupAt;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (!visible[i] || tools[i]->folder.empty()) continue;
    const std::string_view text = tools[i]->folder;
    const auto [at, added] = groupAt.emplace(text, build.groups.size());
    if (added) build.groups.push_back({text, {}});
    build.groups[at->second].visibleTools.push_back(static_cast<std::int64_t>(i));
  }
  for (std::size_t g = 0; g < build.groups.size(); ++g) {
    const FolderTextGroup& group = build.groups[g];
    const auto count = static_cast<std::int64_t>(group.visibleTools.size());
    for (std::size_t end = group.text.find('/'); end != group.text.npos;
         end = group.text.find('/', end + 1)) {
      if (const auto f = folderAt.find(group.text.substr(0, end)); f != folderAt.end())
        build.nodes[f->second].count += count;
    }
    if (const auto f = folderAt.find(group.text); f != folderAt.end()) {
      build.nodes[f->second].count += count;
      build.nodes[f->second].ownTools = g;
    }
  }
}

void addFolderTools(TreeBuild& build, std::size_t folder, std::int64_t depth) {
  const std::size_t g = build.nodes[folder].ownTools;
  if (g == kNoFolder) return;
  for (const std::int64_t i : build.groups[g].visibleTools)
    build.rows.push_back({true, build.folders[folder], i, 0, depth});
}

// Adds the rows below the root: each folder, its subfolders, then its own tools. Folders nest
// as deep as their paths, which a tool file could make long, so the walk keeps its own stack.
void addFolderRows(TreeBuild& build) {
  struct Level {
    std::size_t folder;  // kNoFolder for the root
    std::int64_t depth;
    std::size_t next;  // the next child to look at
  };
  std::vector<Level> stack{{kNoFolder, 0, 0}};
  while (!stack.empty()) {
    Level& level = stack.back();
    const std::vector<std::size_t>& children =
        level.folder == kNoFolder ? build.rootChildren : build.nodes[level.folder].children;
    bool descended = false;
    while (level.next < children.size()) {
      const std::size_t folder = children[level.next++];
      const std::int64_t count = build.nodes[folder].count;
      if (build.active && count == 0) continue;
      const std::string& path = build.folders[folder];
      build.rows.push_back({false, path, -1, count, level.depth});
      if (std::find(build.closed.begin(), build.closed.end(), path) != build.closed.end()) continue;
      stack.push_back({folder, level.depth + 1, 0});
      descended = true;
      break;
    }
    if (descended) continue;
    // This folder's subfolders are done: its own tools follow them.
    const Level done = stack.back();
    stack.pop_back();
    if (done.folder != kNoFolder) addFolderTools(build, done.folder, done.depth);
  }
}

}  // namespace

std::vector<ToolTreeRow> buildToolTree(std::span<const ToolPtr> tools,
                                       std::span<const std::string> extraFolders,
                                       const ToolFilter& filter,
                                       std::span<const std::string> closedFolders,
                                       std::span<const std::string> closedWhileFiltering,
                                       ToolSearchTextCache* texts) {
  TreeBuild build;
  build.active = filterIsActive(filter);
  std::vector<bool> visible(tools.size(), true);
  if (build.active) {
    const std::vector<std::string> words = searchWords(filter.search);
    ToolFilter rest = filter;
    rest.search.clear();
    ToolSearchTextCache local;
    ToolSearchTextCache& cache = texts ? *texts : local;
    if (!words.empty()) cache.entries.resize(tools.size());
    for (std::size_t i = 0; i < tools.size(); ++i) {
      const Tool& tool = *tools[i];
      visible[i] = (words.empty() || textHasWords(cachedToolSearchText(cache, i, tool), words)) &&
                   matchesFilter(tool, rest);
    }
  }
  build.folders = collectFolders(tools, extraFolders);
  build.closed = build.active ? closedWhileFiltering : closedFolders;
  indexTreeFolders(build, tools, visible);
  addFolderRows(build);
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (visible[i] && tools[i]->folder.empty()) {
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
