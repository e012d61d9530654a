#pragma once

// The layout of a rich-text document into lines of drawing items with their caret geometry,
// measured through the caller's metrics (pixels on screen, millimetres on pages), and the hit
// testing that turns points into positions and positions into carets. The layout keeps no state
// of its own: any thread may lay out with its own metrics, its own layout and its own cache.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "richtext/richdoc/richdoc.h"

namespace torlen {

// How text is measured for one output device. Lengths come back in layout units; sizes go in
// in font-size units, and sizeScale turns the second into the first. Fonts: 0 regular, 1 bold,
// 2 italic, 3 bold italic, 4 monospaced. widthOf never sees a tab.
struct RichMetrics {
  std::function<double(std::string_view text, std::uint8_t font, double size)> widthOf;
  std::function<double(std::uint8_t font, double size)> ascentOf;
  std::function<double(std::uint8_t font, double size)> descentOf;
  // Width and height of a picture; 0 or less means no usable size.
  std::function<std::pair<double, double>(std::string_view url)> imageSizeOf;
  double fontSize = 14;
  double sizeScale = 1;
  // What the functions measure with (their fonts, for example): a layout cache made with one
  // identity is emptied before it serves another.
  std::uint64_t identity = 0;
};

enum class RichItemKind : std::uint8_t {
  riText = 0,      // text at (x, y) on its baseline, w its advance
  riRect = 1,      // filled rectangle
  riLine = 2,      // thin line from (x, y) to (x + w, y + h)
  riImage = 3,     // picture, text its description
  riCheckbox = 4,  // task box
  riBullet = 5,    // bulletStyle 0 disc, 1 ring, 2 square
};

// One drawing item: x from the layout's left edge, y from the top of its line. colour is a
// colour role 0..17 that the drawer maps to its palette.
struct RichItem {
  RichItemKind kind = RichItemKind::riText;
  double x = 0, y = 0, w = 0, h = 0;
  std::string text;
  std::uint8_t font = 0;
  double size = 0;
  std::uint8_t colour = 0;
  std::string image;
  bool checked = false;
  std::int64_t block = 0;
  std::int64_t bulletStyle = 0;
};

// Where a caret can stand on one visual line of one text: stops holds the x of every
// character boundary from pos.offset on; top and bottom are relative to the line's top.
struct CaretLine {
  RichPos pos;
  std::vector<double> stops;
  double top = 0, bottom = 0;
  bool last = false;
};

struct RichLine {
  double y = 0;
  double height = 0;
  std::int64_t block = 0;
  std::vector<RichItem> items;
  std::vector<CaretLine> carets;
};

// Lines tile the layout from y 0 without gaps.
struct RichLayout {
  std::vector<RichLine> lines;
  double width = 0;
  double height = 0;
  std::uint64_t made = 0;  // the cache's layout that this is; 0 for one made without a cache
};

// A frame drawn around blocks first..last with a title in its top border.
struct RichBox {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::string title;
  std::uint8_t colour = 0;
};

struct CaretRect {
  bool found = false;
  std::int64_t line = -1;
  double x = 0, top = 0, bottom = 0;
};

// What a layout keeps for the next one: the caret stops of every text piece it measured (they do
// not depend on the width), and each block's lines by the block's content and place, before the
// gaps, markers and frames that its neighbours decide. A block that did not change is copied,
// not laid out again. Lines are kept only while the width stays: a layout at another width than
// the one before drops them and keeps none, as a window being resized would only fill the cache
// with lines of widths never seen again. Entries that the last layout did not use are dropped.
// One cache serves one set of measuring functions (fontSize, sizeScale and identity) at a time;
// their measuring and picture sizes must depend only on their arguments.
struct RichLayoutCache {
  // Where a block's finished lines (with the gaps, markers and frames of their surroundings)
  // stand in a layout, and what those surroundings were.
  struct Placed {
    std::size_t first = 0, count = 0;
    std::string around;
  };
  struct Lines {
    std::vector<RichLine> lines;
    std::uint64_t pass = 0;
    std::vector<Placed> placed;   // in the layout the cache made last
    std::vector<Placed> placing;  // in the layout being made
  };
  struct Stops {
    std::vector<double> stops;
    std::uint64_t pass = 0;
  };
  std::unordered_map<std::string, Lines> blocks;
  std::unordered_map<std::string, Stops> pieces;
  std::uint64_t pass = 0;
  double width = -1;       // of the last layout
  bool keepLines = false;  // this layout's width is the last one's
  double fontSize = 0, sizeScale = 0;
  std::uint64_t identity = 0;
  std::string key;         // the key being looked up, kept to reuse its buffer
  std::string around;      // the surroundings of the block being laid out, likewise
  std::uint64_t made = 0;  // the number of the layout it made last, unique in the program
};

// Lays the document out for the width (layout units) into out, which the caller passes empty.
// With a cache, what it holds is reused and it is brought up to date; the lines are the same as
// without one. With a cache, out may also hold the layout that the cache made last: the lines of
// blocks that did not change, in the same surroundings, are then taken over rather than copied,
// so that a keystroke costs little more than its own paragraph. A failing measuring function
// stops the layout and its error is passed on.
void layoutRichText(const RichDoc& doc, const RichMetrics& metrics, double width,
                    const std::vector<RichBox>& boxes, RichLayout& out,
                    RichLayoutCache* cache = nullptr);
// 0 plain, 1 another bold label, 2 tip, 3 warning or caution, 4 danger.
std::uint8_t richCalloutKind(const RichBlock& block);

// The position under a point.
RichPos richHitTest(const std::vector<RichLine>& lines, double x, double y);
// Where the caret for a position is drawn, in layout coordinates.
CaretRect richCaretRect(const std::vector<RichLine>& lines, const RichPos& pos);
// The position one visual line up or down, nearest goalX; false on the first or last line.
std::pair<bool, RichPos> richCaretVertical(const std::vector<RichLine>& lines, const RichPos& pos,
                                           double goalX, bool down);

inline void destroyRichMetrics(RichMetrics& metrics) { metrics = RichMetrics{}; }
inline void sinkRichLayout(RichLayout& target, RichLayout&& source) { target = std::move(source); }

}  // namespace torlen
