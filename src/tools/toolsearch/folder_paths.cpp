/*
 * Treats folders as plain path strings, so a folder exists only because some text names it.
 * normalizeFolderPath makes the clean form; the other functions cut and compare the text as it
 * stands and rely on getting that form. collectFolders ties them together: it cleans each text,
 * climbs to the outermost folder with parentFolder and sorts by compareFolderPaths.
 */
#include <algorithm>
#include <unordered_set>

#include "tools/toolsearch/toolsearch.h"

namespace torlen {

namespace {

constexpr std::string_view kFolderSpace = "\t\n\v\f\r ";

// The names are views into path, so its characters must outlive them. An empty path gives one
// empty name, not an empty list.
std::vector<std::string_view> folderNames(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    names.push_back(path.substr(start, slash == path.npos ? path.npos : slash - start));
    if (slash == path.npos) return names;
    start = slash + 1;
  }
}

unsigned char lowerByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

}  // namespace

std::string normalizeFolderPath(std::string_view text) {
  std::string flat(text);
  std::replace(flat.begin(), flat.end(), '\r', ' ');
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  std::string out;
  for (std::string_view name : folderNames(flat)) {
    const std::size_t first = name.find_first_not_of(kFolderSpace);
    // A name of blanks alone vanishes with its slash: " Wood // Oak " becomes "Wood/Oak".
    if (first == name.npos) continue;
    name = name.substr(first, name.find_last_not_of(kFolderSpace) - first + 1);
    if (!out.empty()) out += '/';
    out += name;
  }
  return out;
}

std::string parentFolder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == path.npos ? std::string() : std::string(path.substr(0, slash));
}

std::string folderName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == path.npos ? path : path.substr(slash + 1));
}

std::string joinFolder(std::string_view parent, std::string_view child) {
  if (parent.empty()) return std::string(child);
  if (child.empty()) return std::string(parent);
  return std::string(parent) + "/" + std::string(child);
}

bool folderContains(std::string_view path, std::string_view folder) {
  // The size test comes before the index, which would otherwise run past path. An empty folder
  // holds just the empty path, as a clean path has no leading "/".
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

std::string moveFolderPath(std::string_view path, std::string_view oldFolder,
                           std::string_view newFolder) {
  // Equality is settled first because the substr below would start past the end of path and throw.
  if (path == oldFolder) return std::string(newFolder);
  if (folderContains(path, oldFolder)) {
    return joinFolder(newFolder, path.substr(oldFolder.size() + 1));
  }
  return std::string(path);
}

std::int64_t countToolsInFolder(std::span<const ToolPtr> tools, std::string_view folder) {
  return std::count_if(tools.begin(), tools.end(),
                       [&](const ToolPtr& tool) { return folderContains(tool->folder, folder); });
}

int compareFolderPaths(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> left = folderNames(a), right = folderNames(b);
  // Comparing whole names keeps a subtree together: "Wood/Oak" sorts before "Wood 2", though a
  // blank is a smaller byte than "/".
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    const std::string_view x = left[i], y = right[i];
    for (std::size_t k = 0; k < x.size() && k < y.size(); ++k) {
      const int d = lowerByte(x[k]) - lowerByte(y[k]);
      if (d != 0) return d;
    }
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  }
  if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
  return 0;
}

std::vector<std::string> collectFolders(std::span<const ToolPtr> tools,
                                        std::span<const std::string> extraFolders) {
  std::vector<std::string> folders;
  std::unordered_set<std::string> seen;
  // Many tools share a folder text; each text is cleaned and walked once.
  std::unordered_set<std::string_view> texts;
  auto add = [&](std::string_view text) {
    if (!texts.insert(text).second) return;
    for (std::string path = normalizeFolderPath(text); !path.empty(); path = parentFolder(path)) {
      // A path seen before brought its ancestors along then, so the climb can stop.
      if (!seen.insert(path).second) break;
      folders.push_back(path);
    }
  };
  for (const std::string& folder : extraFolders) add(folder);
  for (const ToolPtr& tool : tools) add(tool->folder);
  // Paths that differ only in case compare equal; the stable sort leaves them in the order found,
  // extras first.
  std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
    return compareFolderPaths(a, b) < 0;
  });
  return folders;
}

}  // namespace torlen
