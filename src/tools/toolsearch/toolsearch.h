#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tool.h"

namespace torlen {

// The tool library as a folder tree narrowed by search words and a filter. A folder path is
// folder names joined by "/", outermost first; "" is the root.

// "/"-separated names trimmed, empty names dropped, line breaks made spaces.
std::string normalizeFolderPath(std::string_view text);
std::string parentFolder(std::string_view path);
std::string folderName(std::string_view path);
std::string joinFolder(std::string_view parent, std::string_view child);
// path is folder or lies below it (Wood/Oak is in Wood, Woodwork is not).
bool folderContains(std::string_view path, std::string_view folder);
// path with the old folder's prefix replaced by the new folder.
std::string moveFolderPath(std::string_view path, std::string_view oldFolder,
                           std::string_view newFolder);
std::int64_t countToolsInFolder(std::span<const ToolPtr> tools, std::string_view folder);
// Name by name ignoring ASCII case; a path before those below it. Negative, 0 or positive.
int compareFolderPaths(std::string_view a, std::string_view b);
// Every folder of the extras and the tools with its ancestors, sorted.
std::vector<std::string> collectFolders(std::span<const ToolPtr> tools,
                                        std::span<const std::string> extraFolders);

// A length in 64ths of an inch as 1/4", 1", 1-1/2"; empty when it is not one within 0.001 mm.
std::string inchFraction(double mm);
// What search words are matched against, in lower case.
std::string toolSearchText(const Tool& tool);
bool matchesSearch(const Tool& tool, std::string_view search);
// The search's words in lower case, split at blanks.
std::vector<std::string> searchWords(std::string_view search);
// Every word is in the text.
bool textHasWords(std::string_view text, std::span<const std::string> words);

// The search texts of a tool list, kept between frames. Each entry holds the fields its text
// was made from and is made again when any of them differs, so a changed, inserted or removed
// tool is never matched against an old text.
struct ToolSearchTextCache {
  struct Entry {
    std::string name, folder, notes, text;
    double diameter = 0;
    std::int64_t toolNumber = 0;
    ToolKind kind = tkEndMill;
    bool inchUnits = false;
    bool made = false;
  };
  std::vector<Entry> entries;  // by the tool's position in the list
};
// toolSearchText of the tool at index, from the cache when its entry still holds the tool.
const std::string& cachedToolSearchText(ToolSearchTextCache& cache, std::size_t index,
                                        const Tool& tool);

struct FilterRange {
  bool useMin = false, useMax = false;
  double min = 0, max = 0;  // 0 when not in use
};

inline constexpr std::size_t kFilterFieldCount = 7;

struct ToolFilter {
  std::string search;
  std::uint16_t kinds = 0;  // bit k for ToolKind k; none set is every kind
  std::uint8_t units = 0;   // 0 any, 1 millimetre tools, 2 inch tools
  std::array<FilterRange, kFilterFieldCount> ranges{};
};

// A NaN bound is no bound.
FilterRange makeFilterRange(double min, double max);
// "Diameter", "Flute length", "Shank diameter", "Overall length", "Included angle",
// "Number of flutes", "Tool number"; "" for any other index.
std::string_view filterFieldLabel(std::int64_t index);
// Fields 0 to 3 are lengths in mm.
bool isLengthField(std::int64_t index);
// The field's value for the tool, NaN when it has none.
double filterFieldValue(const Tool& tool, std::int64_t index);
bool matchesFilter(const Tool& tool, const ToolFilter& filter);
bool filterHasSettings(const ToolFilter& filter);
bool filterIsActive(const ToolFilter& filter);

struct ToolTreeRow {
  bool isTool = false;
  std::string folder;           // the folder's path, or the tool's folder
  std::int64_t toolIndex = -1;  // position in the tool list; -1 for a folder
  std::int64_t count = 0;       // tools passing the filter in and below a folder
  std::int64_t depth = 0;
};

std::vector<ToolTreeRow> buildToolTree(std::span<const ToolPtr> tools,
                                       std::span<const std::string> extraFolders,
                                       const ToolFilter& filter,
                                       std::span<const std::string> closedFolders,
                                       std::span<const std::string> closedWhileFiltering,
                                       ToolSearchTextCache* texts = nullptr);
// Every folder open while a search is typed.
std::vector<ToolTreeRow> buildToolTreeForSearch(std::span<const ToolPtr> tools,
                                                std::span<const std::string> extraFolders,
                                                std::string_view search,
                                                std::span<const std::string> closedFolders);

}  // namespace torlen
