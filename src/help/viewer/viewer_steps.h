#pragma once

// The viewer's drawing steps: the body's toolbar and split, the page view, and the contents and
// results lists.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"
#include "richtext/layout/layout.h"
#include "richtext/richdoc/richdoc.h"
#include "state/app_state.h"
#include "ui/core/context.h"

namespace torlen {

inline constexpr Color kHelpHighlight{1.0f, 0.82f, 0.2f, 0.45f};

void drawHelpBody(AppState& app, const UiRect& rect);
void drawHelpPage(AppState& app, const UiRect& rect);
// The 1-based link number under the point (relative to the layout's origin); 0 for none.
std::int64_t helpLinkAt(const RichDoc& doc, const RichLayout& layout, double x, double y);
// "#id" goes to a topic, "help:" pictures go nowhere, anything else to the desktop.
void followHelpLink(AppState& app, std::string_view target);
void drawTermHighlights(AppState& app, const RichDoc& doc, const RichLine& line, double ox,
                        double oy, const std::vector<std::string>& words);
void drawHelpContents(AppState& app, const UiRect& rect, std::int64_t highlight);
void drawHelpResults(AppState& app, const UiRect& rect, std::string_view query);
bool drawHelpTreeRow(AppState& app, std::string_view id, std::int64_t value, std::string_view title,
                     const UiRect& row, bool selected, bool bold, bool dimmed);
// The last topic of the current chapter whose heading lies at most 24s below the scroll.
std::int64_t helpTopicAtScroll(AppState& app, const RichLayout& layout, double scroll);
// One step of the search while the query is not empty.
void updateHelpSearch(AppState& app, std::string_view query);
// The query with Unicode white space removed at both ends.
std::string trimHelpQuery(std::string_view query);

}  // namespace torlen
