#pragma once

// Steps of the toolpaths page's forms and windows that tests call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/toolpaths/toolpath_commands.h"
#include "post/output_options.h"
#include "post/post.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct AppState;

// The paragraph under the total: what the times of the source key are worked out from.
std::string machiningTimeSourceText(const AppState& app, const std::string& key);

// The last calculation's most important problem as the list shows it after the tool's name
// ("  - out of date", "  - shank hits" ...); "" when there is none. spoilboardDepth is how far
// the toolpath cuts below the material bottom.
std::string_view toolpathWarningSuffix(const Toolpath& toolpath, double spoilboardDepth);
// Out of date, or any problem but "nothing left to cut".
bool toolpathNeedsAttention(const Toolpath& toolpath, double spoilboardDepth);
// name + "  (" + tool + ")" + the suffix.
std::string toolpathRowText(const Toolpath& toolpath, double spoilboardDepth);
// The same text written over out, which keeps its storage.
void toolpathRowText(const Toolpath& toolpath, double spoilboardDepth, std::string& out);

// The toolpath palette: automatic colours by list position mod 8, then the eight further
// swatches.
inline constexpr std::array<std::array<float, 3>, 16> kToolpathSwatches = [] {
  std::array<std::array<float, 3>, 16> swatches{};
  for (std::size_t i = 0; i < toolpathPalette.size(); ++i) swatches[i] = toolpathPalette[i];
  const std::array<std::array<float, 3>, 8> further{{{0.1f, 0.1f, 0.1f},
                                                     {0.55f, 0.55f, 0.55f},
                                                     {0.55f, 0.35f, 0.2f},
                                                     {0.95f, 0.55f, 0.7f},
                                                     {0.6f, 0.85f, 0.2f},
                                                     {0.1f, 0.25f, 0.6f},
                                                     {0.55f, 0.1f, 0.2f},
                                                     {0.95f, 0.85f, 0.55f}}};
  for (std::size_t i = 0; i < further.size(); ++i)
    swatches[toolpathPalette.size() + i] = further[i];
  return swatches;
}();
// The bar's caption: label + two spaces + the whole percentage + "%".
std::string calculationBarText(const std::string& label, double fraction);

// Save Toolpaths' words, computed from the toolpaths to write.
struct ToolUse {
  std::int64_t number = 0;
  std::string name;
};
// Distinct tools by number, in order of first appearance.
std::vector<ToolUse> distinctTools(const std::vector<ToolpathPtr>& toolpaths);
// Neighbouring pairs whose tool numbers differ.
std::int64_t toolChangeCount(const std::vector<ToolpathPtr>& toolpaths);
// "Tools: T1 End Mill, T2 V-Bit (2 tool changes)".
std::string toolsLine(const std::vector<ToolpathPtr>& toolpaths);
// The tool-change mode as the form shows it: the stored value, nearest of 0 and 2.
std::int64_t shownToolChangeMode(std::int64_t stored);
// Mode 0's paragraph for the number of distinct tools.
std::string filePerToolText(std::int64_t tools);
// "Start each probe with the tool ..." for options after adjustProbeOptions.
std::string probeExplanation(const ProbeOptions& options);
// The warning over Save when some of the toolpaths a save writes do not suit the post (the
// save refuses them); "" when all do.
std::string postKindWarning(const Post& post, const std::vector<ToolpathPtr>& written);
// "16 toolpath(s) will be written", and how many of those chosen are left out: "; 3 left out
// (nothing to cut, not calculated or switched off)".
std::string writtenCountText(std::size_t chosen, std::size_t written);
// The proposed G-code file name: the project's name (or "toolpaths") + "." + extension.
std::string proposedGcodeName(const std::string& projectPath, const std::string& extension);
// "Writing Sheet 2, top side; switch sheet or side for the others."; "" for one sheet, one side.
std::string writingLine(const AppState& app);

}  // namespace torlen
