#pragma once

// The log view: a long, growing list of read-only text lines that its owner keeps, shown in a
// scrolling view that fetches only the visible lines. It follows the newest line, keeps its
// place by line id while lines come and go, and lets the user select, copy, select all and
// clear.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/core.h"

namespace torlen {

// A place in the log: the line's id, then a byte offset in its text at a character start.
struct LinePos {
  std::int64_t line = 0;
  std::int64_t column = 0;
  friend auto operator<=>(const LinePos&, const LinePos&) = default;
};

// The view's lasting state, owned by the view's owner.
// The ids a caller's filter let through, kept from frame to frame by that caller while its lines
// only join at the end and leave at the front: the lines first..end (ids) were looked at with
// the filter `filter`.
struct LogShownIds {
  bool valid = false;
  std::uint32_t filter = 0;
  std::int64_t first = 0, end = 0;
  std::vector<std::int64_t> ids;
};

struct LogViewState {
  double scroll = 0;          // pixels of the content above the view
  bool follow = true;         // keep the newest line in view
  LinePos caret;              // the moving end of the selection
  LinePos anchor;             // the fixed end; equal to caret for no selection
  std::int64_t topLine = -1;  // id of the first visible line, -1 for none
  double topOffset = 0;       // scroll inside that line
  bool selecting = false;     // a mouse drag-selection is under way
  bool thumbDrag = false;
  double dragY = 0, grabOffset = 0;
  double lastWordTime = 0;  // UI time of the last double-click word selection, 0 for none
  std::int64_t lastWordLine = 0;
  LogShownIds shown;
};
using LogViewStateRef = std::shared_ptr<LogViewState>;

// A line's text (UTF-8) and colour by its id.
using LogLineText = std::function<std::string(std::int64_t id)>;
using LogLineColor = std::function<Color(std::int64_t id)>;

// What the view's context menu asked of its owner in this frame.
enum LogViewAction : std::uint8_t {
  lvNone = 0,
  lvClear = 1,  // "Clear" was chosen
  lvExtra = 2,  // the owner's extra item was chosen
};

LogViewStateRef newLogViewState();
// The view of the lines with these ids (strictly ascending) in rect, id from name. emptyText
// shows when there are no lines; helpTopic is the help topic of the context menu's items;
// extraItem, when not empty, is a last menu item (with the open icon) that the owner performs.
LogViewAction logView(UiContext& ctx, std::string_view name, LogViewState& state,
                      const UiRect& rect, std::span<const std::int64_t> ids,
                      const LogLineText& text, const LogLineColor& colour,
                      std::string_view emptyText, std::string_view helpTopic,
                      std::string_view extraItem);
// Follow the newest line again (after the user sent a command).
void setLogFollow(LogViewState& state);
void clearLogSelection(LogViewState& state);
// The selected text, lines joined by "\n"; columns past a line's end act on its end.
std::string logSelectedText(const LogViewState& state, std::span<const std::int64_t> ids,
                            const LogLineText& text);
std::string logAllText(std::span<const std::int64_t> ids, const LogLineText& text);
void logSelectAll(LogViewState& state, std::span<const std::int64_t> ids, const LogLineText& text);

}  // namespace torlen
