/*
 * Turns the results of a tool import into text and shows them in a closing pane. Three functions
 * build notices from lists in the window state, each returning a summary sentence first and a
 * capped list of names after it, or nothing when there is nothing to tell. importFinishedPane
 * rebuilds them on every call, so they follow changes made to the library while the pane is open.
 */
#include <algorithm>

#include "dialogs/tooldb/tooldb.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr std::size_t kNoticeNames = 8;
constexpr std::size_t kDuplicateNames = 12;

}  // namespace

// Indents up to max names and sums up the rest in one extra line: 10 names with a max of 8 give 8
// names and "and 2 more", so the result can be max + 1 lines long.
std::vector<std::string> nameListLines(std::span<const std::string> names, std::size_t max) {
  std::vector<std::string> lines;
  const std::size_t shown = std::min(max, names.size());
  for (std::size_t i = 0; i < shown; ++i) lines.push_back("  " + names[i]);
  if (names.size() > shown)
    lines.push_back("  \u2026 and " + std::to_string(names.size() - shown) + " more");
  return lines;
}

std::vector<std::string> leftOutNoticeLines(const AppState& app) {
  const std::vector<std::string>& names = app.toolDbWindow.leftOutTools;
  if (names.empty()) return {};
  const bool one = names.size() == 1;
  std::vector<std::string> lines{std::to_string(names.size()) +
                                 (one ? " tool in the file is" : " tools in the file are") +
                                 " left out, as Torlen cannot cut with " + (one ? "it:" : "them:")};
  // The loop keeps the returned list alive until it ends, so its strings can be moved out.
  for (std::string& line : nameListLines(names, kNoticeNames)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> shankNoticeLines(const AppState& app) {
  std::vector<std::string> names;
  // A tool counts only while its shank is still marked as guessed and the same object is still in
  // the library. Confirming a shank or deleting the tool therefore shortens the notice, and the
  // last one makes it vanish.
  for (const ToolPtr& tool : app.toolDbWindow.shankGuessedTools)
    if (tool && tool->shankGuessed &&
        std::find(app.tools.begin(), app.tools.end(), tool) != app.tools.end())
      names.push_back(tool->name);
  if (names.empty()) return {};
  const bool one = names.size() == 1;
  std::vector<std::string> lines{
      std::to_string(names.size()) + (one ? " tool has" : " tools have") +
      " no shank size in the library, in its name, in its folder or in the file's name. Wider "
      "than 1/2\" cutters were given a 1/2\" shank (12 mm when metric), the rest one as wide as "
      "the cut. Check " +
      (one ? "it" : "each one") + ": the Tool Database marks " + (one ? "it" : "them") +
      " until you do."};
  for (std::string& line : nameListLines(names, kNoticeNames)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> duplicateReportLines(const AppState& app) {
  const std::vector<ToolPtr>& dups = app.toolDbWindow.importDuplicates;
  if (dups.empty()) return {};
  const bool one = dups.size() == 1;
  std::vector<std::string> lines{std::to_string(dups.size()) + (one ? " tool was" : " tools were") +
                                 " not added again: the Tool Database already has " +
                                 (one ? "it" : "them") + ", with the same values."};
  std::vector<std::string> names;
  // Names the folder the tool already sits in, so that the user can find it.
  for (const ToolPtr& tool : dups)
    names.push_back(tool->name + "  (in " + (tool->folder.empty() ? "no folder" : tool->folder) +
                    ")");
  for (std::string& line : nameListLines(names, kDuplicateNames)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace torlen

namespace torlen {

namespace {

// A notice's first line as a paragraph (with the icon when given), the names below it.
void noticeBlock(UiContext& ctx, const std::vector<std::string>& lines, Icon icon) {
  // Leaves before the gap is added, so an empty notice takes no room.
  if (lines.empty()) return;
  space(ctx, 4 * ctx.scale);
  if (icon != icNone)
    iconParagraph(ctx, lines.front(), icon);
  else
    paragraph(ctx, lines.front(), false, 0, {});
  for (std::size_t i = 1; i < lines.size(); ++i) paragraph(ctx, lines[i], true, 0, {});
}

}  // namespace

void importFinishedPane(AppState& app) {
  UiContext& ctx = *app.ui;
  ToolDbWindowState& db = app.toolDbWindow;
  const double s = ctx.scale;
  heading(ctx, "Import Finished");
  for (const std::string& line : db.importReportLines) paragraph(ctx, line, false, 0, {});
  noticeBlock(ctx, duplicateReportLines(app), icNone);
  // Offered only with a target folder and at least one duplicate left to move, so the row goes
  // away once the move is done.
  if (!db.importMoveFolder.empty() && duplicatesToMove(app) >= 1) {
    space(ctx, 4 * s);
    row(ctx, rowPx(ctx) + 4 * s, {220 * s, -1});
    if (button(ctx, "Move Them into the Folder", bkNormal, icFolder, 220 * s))
      moveDuplicatesIntoFolder(app);
    label(ctx, "into " + db.importMoveFolder, 0, 0, true, false, {});
    endRow(ctx);
  }
  noticeBlock(ctx, leftOutNoticeLines(app), icNone);
  noticeBlock(ctx, shankNoticeLines(app), icWarning);
  space(ctx, 6 * s);
  row(ctx, rowPx(ctx) + 4 * s, {110 * s, -1});
  // Closes the report alone; the lists it was built from stay in the window state.
  if (button(ctx, "Done", bkPrimary, icNone, 110 * s)) db.importReportOpen = false;
  endRow(ctx);
}

}  // namespace torlen
