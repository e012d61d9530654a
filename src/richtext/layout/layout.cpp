/*
 * Turns a document into stacked lines of drawable items and carets for a given width. A block is
 * first laid out on its own, then gets its gap, list marker, quote bars and box sides, and last
 * its y. With a cache, a block's bare lines are kept under a key of its content and place, and its
 * finished lines are moved out of the previous layout when their surroundings match as well. So
 * the cache's pass must start before the first block is looked up, and unused entries may go only
 * after the last one.
 */
#include "richtext/layout/layout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/utf8.h"
#include "richtext/layout/layout_steps.h"

namespace torlen {
namespace {

// A stroke is a box without height or without width: h of 0 makes it run across, w of 0 down.
RichItem lineItem(double x, double y, double w, double h, std::uint8_t colour) {
  RichItem item;
  item.kind = RichItemKind::riLine;
  item.x = x;
  item.y = y;
  item.w = w;
  item.h = h;
  item.colour = colour;
  return item;
}

RichItem rectItem(double x, double y, double w, double h, std::uint8_t colour) {
  RichItem item = lineItem(x, y, w, h, colour);
  item.kind = RichItemKind::riRect;
  return item;
}

RichItem textItem(std::string text, double x, double baseline, double w, std::uint8_t font,
                  double size, std::uint8_t colour) {
  RichItem item;
  item.kind = RichItemKind::riText;
  item.text = std::move(text);
  item.x = x;
  item.y = baseline;
  item.w = w;
  item.font = font;
  item.size = size;
  item.colour = colour;
  return item;
}

// Shifts items and carets together so that clicks still meet the text. The height stays as it is,
// so a caller that makes room at the top has to add it itself.
void moveLineDown(RichLine& line, double dy) {
  for (RichItem& item : line.items) item.y += dy;
  for (CaretLine& caret : line.carets) {
    caret.top += dy;
    caret.bottom += dy;
  }
}

RichLine fromLaid(LaidLine&& laid, std::int64_t block) {
  RichLine line;
  line.height = laid.height;
  line.block = block;
  line.items = std::move(laid.items);
  line.carets.push_back(std::move(laid.caret));
  return line;
}

double headingScale(std::int64_t level) {
  switch (level) {
    case 1:
      return 1.85;
    case 2:
      return 1.5;
    case 3:
      return 1.25;
    case 4:
      return 1.1;
    case 5:
      return 1.0;
    default:
      return 0.92;
  }
}

// Where a block's content may go: column is a width that starts at indent, not a right edge.
struct BlockPlace {
  std::int64_t index;
  double indent;
  double column;
};

void layoutTextBlock(const RichDoc& doc, const RichMetrics& metrics, const RichBlock& block,
                     const BlockPlace& place, RichLayoutCache* cache,
                     std::vector<RichLine>& lines) {
  const double e = metrics.fontSize * metrics.sizeScale;
  RichFlowStyle style{metrics.fontSize, false, 0, false};
  if (block.kind == RichBlockKind::rbHeading) {
    style.bold = true;
    style.size = metrics.fontSize * headingScale(block.level);
    if (block.level != 1 && block.level != 2 && block.level != 3 && block.level != 4 &&
        block.level != 5)
      style.colour = 1;
  }
  for (LaidLine& laid :
       layoutRichParagraph(doc, metrics, block.text, style, richPos(place.index, 0), place.indent,
                           place.column, 0, cache))
    lines.push_back(fromLaid(std::move(laid), place.index));
  if (block.kind == RichBlockKind::rbHeading && (block.level == 1 || block.level == 2)) {
    RichLine& last = lines.back();
    last.height += 0.3 * e;
    last.items.push_back(lineItem(place.indent, last.height - 0.12 * e, place.column, 0, 6));
  }
}

void layoutCodeBlock(const RichDoc& doc, const RichMetrics& metrics, const RichBlock& block,
                     const BlockPlace& place, RichLayoutCache* cache,
                     std::vector<RichLine>& lines) {
  const double e = metrics.fontSize * metrics.sizeScale;
  const bool html = block.kind == RichBlockKind::rbHtml;
  const RichFlowStyle style{0.9 * metrics.fontSize, false, static_cast<std::uint8_t>(html ? 9 : 3),
                            true};
  const double pad = 0.6 * e;
  std::vector<LaidLine> laid =
      layoutRichParagraph(doc, metrics, block.text, style, richPos(place.index, 0),
                          place.indent + pad, std::max(2 * e, place.column - 2 * pad), 0, cache);
  const std::size_t first = lines.size();
  for (std::size_t i = 0; i < laid.size(); ++i) {
    RichLine line = fromLaid(std::move(laid[i]), place.index);
    // Only the first line moves down, because the room above belongs to it; a block of one line
    // gets both rooms and grows by 0.84 * e.
    if (i == 0) moveLineDown(line, 0.42 * e);
    if (i == 0) line.height += 0.42 * e;
    if (i + 1 == laid.size()) line.height += 0.42 * e;
    // Comes after the height is final, since the rectangle covers it, and goes to the front of the
    // items so that it precedes the text.
    line.items.insert(line.items.begin(), rectItem(place.indent, 0, place.column, line.height,
                                                   static_cast<std::uint8_t>(html ? 8 : 4)));
    lines.push_back(std::move(line));
  }
  if (!block.info.empty()) {
    const double size = 0.72 * metrics.fontSize;
    const double tw = metrics.widthOf(block.info, 0, size);
    lines[first].items.push_back(textItem(block.info, place.indent + place.column - tw - 0.4 * e,
                                          metrics.ascentOf(0, size) + 0.2 * e, tw, 0, size, 1));
  }
}

void layoutTable(const RichDoc& doc, const RichMetrics& metrics, const RichBlock& block,
                 const BlockPlace& place, RichLayoutCache* cache, std::vector<RichLine>& lines) {
  const double e = metrics.fontSize * metrics.sizeScale;
  if (block.rows.empty() || block.rows.front().empty()) return;
  // The first row fixes the number of columns. A shorter row throws before any line is added, and
  // cells beyond n are not laid out.
  const std::size_t n = block.rows.front().size();
  for (const RichRow& row : block.rows)
    if (row.size() < n)
      throw IndexError("table row with " + std::to_string(row.size()) + " cells of " +
                       std::to_string(n));
  std::vector<double> widths(n, 3 * e);
  for (std::size_t r = 0; r < block.rows.size(); ++r) {
    const RichFlowStyle style{metrics.fontSize, r == 0, 0, false};
    for (std::size_t c = 0; c < n; ++c) {
      double natural = 0;
      for (RichPiece& piece :
           splitRichPieces(metrics, doc, block.rows[r][c], style, place.column)) {
        measureRichPiece(metrics, piece, cache);
        natural += piece.width;
      }
      // The extra e is the half e of padding on either side of the text; no column starts below 3
      // * e.
      widths[c] = std::max(widths[c], natural + e);
    }
  }
  double sum = 0, slack = 0;
  for (double w : widths) {
    sum += w;
    slack += std::max(0.0, w - 3 * e);
  }
  if (sum > place.column && slack > 0) {
    const double excess = sum - place.column;
    // Each column gives way in proportion to what it has above 3 * e. With e 10, widths 90 and 50
    // and a column of 100, the excess is 40 and the slack 80, so they lose 30 and 10 and end at 60
    // and 40. Columns at 3 * e keep their width, so a table of only such columns may stay wider
    // than the block.
    for (double& w : widths) w -= std::max(0.0, w - 3 * e) * excess / slack;
  }
  double total = 0;
  for (double w : widths) total += w;
  for (std::size_t r = 0; r < block.rows.size(); ++r) {
    const RichFlowStyle style{metrics.fontSize, r == 0, 0, false};
    RichLine line;
    line.block = place.index;
    // Cell items wait here until the row height is known, because the header's background must
    // come before them.
    std::vector<RichItem> cellItems;
    double x = place.indent;
    double rowHeight = 0;
    for (std::size_t c = 0; c < n; ++c) {
      const std::uint8_t align =
          c < block.aligns.size() ? static_cast<std::uint8_t>(block.aligns[c]) : 0;
      double y = 0.3 * e;
      for (LaidLine& laid : layoutRichParagraph(
               doc, metrics, block.rows[r][c], style,
               richPos(place.index, 0, static_cast<std::int64_t>(r), static_cast<std::int64_t>(c)),
               x + 0.5 * e, std::max(e, widths[c] - e), align, cache)) {
        for (RichItem& item : laid.items) {
          item.y += y;
          cellItems.push_back(std::move(item));
        }
        laid.caret.top += y;
        laid.caret.bottom += y;
        // The whole row is one line that holds the carets of all its cells; that is why the hit
        // test weighs distance across as well as down.
        line.carets.push_back(std::move(laid.caret));
        y += laid.height;
      }
      rowHeight = std::max(rowHeight, y + 0.3 * e);
      x += widths[c];
    }
    if (r == 0) line.items.push_back(rectItem(place.indent, 0, total, rowHeight, 8));
    for (RichItem& item : cellItems) line.items.push_back(std::move(item));
    line.items.push_back(lineItem(place.indent, 0, total, 0, 7));
    if (r + 1 == block.rows.size())
      line.items.push_back(lineItem(place.indent, rowHeight, total, 0, 7));
    double boundary = place.indent;
    for (std::size_t c = 0; c <= n; ++c) {
      line.items.push_back(lineItem(boundary, 0, 0, rowHeight, 7));
      if (c < n) boundary += widths[c];
    }
    line.height = rowHeight;
    lines.push_back(std::move(line));
  }
}

void layoutRule(const RichMetrics& metrics, const BlockPlace& place, std::vector<RichLine>& lines) {
  const double e = metrics.fontSize * metrics.sizeScale;
  RichLine line;
  line.block = place.index;
  line.height = 1.2 * e;
  line.items.push_back(lineItem(place.indent, 0.6 * e, place.column, 0, 6));
  CaretLine caret;
  caret.pos = richPos(place.index, 0);
  // A single stop gives the rule a place for the caret. It spans no characters, so the range test
  // in richCaretRect can match it only through the last flag.
  caret.stops = {place.indent};
  caret.top = 0.18 * e;
  caret.bottom = 1.02 * e;
  caret.last = true;
  line.carets.push_back(std::move(caret));
  lines.push_back(std::move(line));
}

bool isLabelLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void layoutBlockLines(const RichDoc& doc, const RichMetrics& metrics, const RichBlock& block,
                      const BlockPlace& place, RichLayoutCache* cache,
                      std::vector<RichLine>& lines) {
  switch (block.kind) {
    case RichBlockKind::rbParagraph:
    case RichBlockKind::rbHeading:
      layoutTextBlock(doc, metrics, block, place, cache, lines);
      break;
    case RichBlockKind::rbCodeBlock:
    case RichBlockKind::rbHtml:
      layoutCodeBlock(doc, metrics, block, place, cache, lines);
      break;
    case RichBlockKind::rbRule:
      layoutRule(metrics, place, lines);
      break;
    case RichBlockKind::rbTable:
      layoutTable(doc, metrics, block, place, cache, lines);
      break;
  }
}

// Adds the bytes as they lie in memory, so T must be a plain value without padding or pointers to
// content. Equal numbers with different bytes, such as 0.0 and -0.0, cost a cache miss but no
// wrong hit.
template <typename T>
void appendBits(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length comes first so that neighbours cannot run together: "ab" and "c" give another key
// than "a" and "bc".
void appendSized(std::string& key, std::string_view text) {
  appendBits(key, text.size());
  key.append(text);
}

// Everything of a text that its lines depend on: each character, and of each picture its
// record and the size the metrics give it now.
void appendTextKey(std::string& key, const RichDoc& doc, const RichMetrics& metrics,
                   const RichText& text) {
  // The fields are copied one by one, since a whole struct could carry padding bytes that differ
  // between equal characters.
  constexpr std::size_t kCharBytes =
      sizeof(std::int32_t) + sizeof(RichStyle) + sizeof(std::int64_t);
  appendBits(key, text.size());
  std::size_t at = key.size();
  key.resize(at + text.size() * kCharBytes);
  for (const RichChar& c : text) {
    std::memcpy(&key[at], &c.rune, sizeof c.rune);
    std::memcpy(&key[at + sizeof c.rune], &c.style, sizeof c.style);
    std::memcpy(&key[at + sizeof c.rune + sizeof c.style], &c.link, sizeof c.link);
    at += kCharBytes;
  }
  for (const RichChar& c : text) {
    if (c.rune != richImageRune || c.link < 1 ||
        c.link > static_cast<std::int64_t>(doc.links.size()))
      continue;
    const RichLink& record = doc.links[static_cast<std::size_t>(c.link - 1)];
    appendBits(key, record.kind);
    if (record.kind != 1) continue;
    appendSized(key, record.url);
    appendSized(key, record.alt);
    // A picture whose size becomes known or changes gives a new key and so a new layout, though
    // the text is the same.
    const auto [w, h] = metrics.imageSizeOf(record.url);
    appendBits(key, w);
    appendBits(key, h);
  }
}

// A block's key: its place, kind and content, but not its index, which the lines are given
// when they are copied out.
void blockKey(const RichDoc& doc, const RichMetrics& metrics, const RichBlock& block,
              const BlockPlace& place, std::string& key) {
  // Font size, scale and identity are left out because startCachePass empties the cache when one
  // of them changes.
  key.clear();
  appendBits(key, place.indent);
  appendBits(key, place.column);
  appendBits(key, block.kind);
  appendBits(key, block.level);
  appendSized(key, block.info);
  appendTextKey(key, doc, metrics, block.text);
  appendBits(key, block.rows.size());
  for (const RichRow& row : block.rows) {
    appendBits(key, row.size());
    for (const RichText& cell : row) appendTextKey(key, doc, metrics, cell);
  }
  appendBits(key, block.aligns.size());
  for (const MdAlign align : block.aligns) appendBits(key, align);
}

// The caret positions carry the block number too. A task box's number is set apart in
// takePlacedLines, as bare lines have no marker yet.
void setLineBlock(RichLine& line, std::int64_t block) {
  line.block = block;
  for (CaretLine& caret : line.carets) caret.pos.block = block;
}

// The cache's entry of the block's own lines, made when the same block was not laid out at the
// same place before; none without a cache or at a new width.
RichLayoutCache::Lines* cachedBlockEntry(const RichDoc& doc, const RichMetrics& metrics,
                                         const RichBlock& block, const BlockPlace& place,
                                         RichLayoutCache* cache) {
  if (!cache || !cache->keepLines) return nullptr;
  blockKey(doc, metrics, block, place, cache->key);
  auto found = cache->blocks.find(cache->key);
  if (found == cache->blocks.end()) {
    // A copy, because cache->key is a buffer shared by all blocks and the layout below is handed
    // the same cache.
    std::string key = cache->key;
    std::vector<RichLine> made;
    layoutBlockLines(doc, metrics, block, place, cache, made);
    found =
        cache->blocks.emplace(std::move(key), RichLayoutCache::Lines{std::move(made), 0, {}, {}})
            .first;
  }
  RichLayoutCache::Lines& entry = found->second;
  // Equal blocks at the same place share one entry. Only the first of them in a pass turns the
  // lists over; later ones take what is left in placed and add to placing.
  if (entry.pass != cache->pass) {
    // The first use in this pass: where the block stood in the last layout, if it was in it.
    entry.placed.clear();
    // The places are line indexes into the layout just before this one, so older ones mean
    // nothing.
    if (entry.pass + 1 == cache->pass) entry.placed.swap(entry.placing);
    entry.placing.clear();
    entry.pass = cache->pass;
  }
  return &entry;
}

// Moves the block's finished lines out of the last layout when it had the block in the same
// surroundings; false when it did not.
bool takePlacedLines(RichLayoutCache::Lines& entry, const std::string& around,
                     std::vector<RichLine>& previous, std::int64_t block,
                     std::vector<RichLine>& lines) {
  for (auto it = entry.placed.begin(); it != entry.placed.end(); ++it) {
    // When there is no earlier layout to take from, previous is empty and this bound turns every
    // place down.
    if (it->around != around || it->first + it->count > previous.size()) continue;
    for (std::size_t k = 0; k < it->count; ++k) {
      lines.push_back(std::move(previous[it->first + k]));
      setLineBlock(lines.back(), block);
      // Task boxes name the block they tick.
      for (RichItem& item : lines.back().items)
        if (item.kind == RichItemKind::riCheckbox) item.block = block;
    }
    // The lines have been moved from, so an equal block further on must not find this place again.
    entry.placed.erase(it);
    return true;
  }
  return false;
}

// The unique number of a new layout made through a cache.
std::uint64_t newLayoutNumber() {
  static std::atomic<std::uint64_t> next{0};
  // Counts from 1, which leaves 0 to mean a layout that belongs to no cache; atomic, so layouts in
  // several threads get different numbers.
  return ++next;
}

// The bottom of a box, below its last block.
void boxFooter(const RichBox& box, double width, double e, double& y, std::int64_t block,
               RichLayout& out) {
  RichLine footer;
  footer.y = y;
  footer.height = 0.7 * e;
  footer.block = block;
  footer.items.push_back(lineItem(0, 0, 0, 0.7 * e, box.colour));
  footer.items.push_back(lineItem(width, 0, 0, 0.7 * e, box.colour));
  footer.items.push_back(lineItem(0, 0.7 * e, width, 0, box.colour));
  out.lines.push_back(std::move(footer));
  y += 0.7 * e;
}

// Empties a cache made for other metrics, and starts its next pass.
void startCachePass(const RichMetrics& metrics, double width, RichLayoutCache& cache) {
  if (cache.fontSize != metrics.fontSize || cache.sizeScale != metrics.sizeScale ||
      cache.identity != metrics.identity) {
    cache.blocks.clear();
    cache.pieces.clear();
    cache.fontSize = metrics.fontSize;
    cache.sizeScale = metrics.sizeScale;
    cache.identity = metrics.identity;
  }
  // Lines are kept only when the width repeats. With widths 300, 400 and 400 in turn, the second
  // pass keeps none and the third does, so a steadily changing width does not fill the cache,
  // while measured pieces stay.
  cache.keepLines = cache.width == width;
  if (!cache.keepLines) cache.blocks.clear();
  cache.width = width;
  ++cache.pass;
}

// Runs after the last block, when each block entry in use bears the current pass number; whatever
// is older goes.
void dropUnusedEntries(RichLayoutCache& cache) {
  std::erase_if(cache.blocks, [&](const auto& entry) { return entry.second.pass != cache.pass; });
  std::erase_if(cache.pieces, [&](const auto& entry) { return entry.second.pass != cache.pass; });
}

}  // namespace

// Reads the bold run at the start of a block as a label: 0 for none, 2 to 4 for the words it
// knows, 1 for any other. "Warning:" gives 3 and "Note:" gives 1, while "Step 2:" gives 0 because
// of the digit.
std::uint8_t richCalloutKind(const RichBlock& block) {
  std::string label;
  for (const RichChar& c : block.text) {
    if (!(c.style & rsBold)) break;
    appendUtf8(label, static_cast<char32_t>(c.rune));
  }
  const std::string_view trimmed = trimUnicodeSpace(label);
  if (trimmed.size() < 2 || trimmed.size() > 22 || trimmed.back() != ':') return 0;
  if (!isLabelLetter(trimmed.front())) return 0;
  std::string lower;
  for (std::size_t i = 0; i + 1 < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (!isLabelLetter(c) && c != ' ') return 0;
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (lower == "tip") return 2;
  if (lower == "warning" || lower == "caution") return 3;
  if (lower == "danger") return 4;
  return 1;
}

namespace {

// One pass of a layout over a document's blocks: what every block reads, and where the next
// line goes.
struct LayoutPass {
  const RichDoc& doc;
  const RichMetrics& metrics;
  double width;
  double e;
  std::vector<std::int64_t> numbers;
  RichLayoutCache* cache;
  // The last layout of this cache, whose lines may be taken over.
  std::vector<RichLine> lastLines;
  RichLayout& out;
  double y = 0;
  // Set where a quote starts and kept for the blocks after it, so the whole quote has the colours
  // of its first label.
  std::uint8_t callout = 0;
};

// One block's place in the pass: its neighbours, its box, and the room it is given.
struct PassBlock {
  const RichBlock& block;
  std::size_t index;
  std::int64_t p;
  const RichBlock* previous;
  const RichBlock* next;
  const RichBox* box;
  double gap;
  double indent;
  bool quoteStarts;
  bool quoteEnds;
};

// The space above a block: none at the top, less between the items of one list, more above
// headings.
double richBlockGap(const RichBlock& block, const RichBlock* previous, double e) {
  if (!previous) return 0;
  if (!block.listPath.empty() && !previous->listPath.empty() && !block.listPath.back().continued &&
      block.kind == RichBlockKind::rbParagraph && previous->kind == RichBlockKind::rbParagraph)
    return 0.18 * e;
  if (block.kind == RichBlockKind::rbHeading) return block.level <= 2 ? 1.0 * e : 0.8 * e;
  return 0.55 * e;
}

// Both ends of a box's range belong to it. Where boxes overlap, the later one in the list wins.
const RichBox* richBoxOf(const std::vector<RichBox>& boxes, std::int64_t p) {
  const RichBox* box = nullptr;
  for (const RichBox& candidate : boxes)
    if (candidate.first <= p && p <= candidate.last) box = &candidate;
  return box;
}

// The line that opens a box: its title between two strokes of the frame.
void boxHeader(const LayoutPass& pass, const RichBox& box, std::int64_t block, double& y) {
  const RichMetrics& metrics = pass.metrics;
  const double e = pass.e, width = pass.width;
  const double top = block == 0 ? 0 : 0.9 * e;
  const double a = metrics.ascentOf(0, metrics.fontSize);
  const double d = metrics.descentOf(0, metrics.fontSize);
  const double height = top + a + d;
  const double middle = top + (a + d) / 2;
  const double tw = metrics.widthOf(box.title, 0, metrics.fontSize);
  RichLine header;
  header.y = y;
  header.height = height;
  header.block = block;
  header.items.push_back(lineItem(0, middle, 0.6 * e, 0, box.colour));
  header.items.push_back(
      textItem(box.title, 0.9 * e, top + a, tw, 0, metrics.fontSize, box.colour));
  // Starts 0.3 * e after the title and runs to the right edge: with width 200, e 10 and a title of
  // 50 it goes from 62 to 200. A title that is too long leaves a stroke of no length.
  header.items.push_back(
      lineItem(tw + 1.2 * e, middle, std::max(0.0, width - 1.2 * e - tw), 0, box.colour));
  header.items.push_back(lineItem(0, middle, 0, height - middle, box.colour));
  header.items.push_back(lineItem(width, middle, 0, height - middle, box.colour));
  pass.out.lines.push_back(std::move(header));
  y += height;
}

// With e 10, two list levels in a quote of depth 1 inside a box come to 32 + 10 + 10 = 52.
double richBlockIndent(const RichBlock& block, const RichBox* box, double e) {
  const double levels = static_cast<double>(block.listPath.size());
  double indent = 1.6 * e * levels;
  if (block.quoteDepth > 0) indent += 1.0 * e + 1.1 * e * static_cast<double>(block.quoteDepth - 1);
  if (box) indent += e;
  return indent;
}

// Everything that shapes the finished lines besides the block itself.
void describeAround(const LayoutPass& pass, const PassBlock& at, std::string& around) {
  const RichBlock& block = at.block;
  around.clear();
  // Whatever shapeBlockLines and its helpers read has to be described here, or stale lines would
  // be taken over. The indent is left out since the entry's own key holds it.
  appendBits(around, at.gap);
  appendBits(around, pass.width);
  appendBits(around, at.box ? static_cast<int>(at.box->colour) : -1);
  appendBits(around, block.listPath.size());
  if (!block.listPath.empty() && !block.listPath.back().continued) {
    appendBits(around, block.listPath.back().kind);
    appendBits(around, block.listPath.back().checked);
    // An item inserted higher up changes this number, and the old marker must not be reused then.
    appendBits(around, pass.numbers[at.index]);
  }
  appendBits(around, block.quoteDepth);
  if (block.quoteDepth > 0) {
    appendBits(around, at.quoteStarts);
    appendBits(around, at.quoteEnds);
    appendBits(around, pass.callout);
    appendBits(around, at.previous ? at.previous->quoteDepth : std::int64_t{-1});
  }
}

// The number, task box or bullet in front of a list item's first line.
void addListMarker(const LayoutPass& pass, const PassBlock& at, RichLine& head) {
  const RichMetrics& metrics = pass.metrics;
  const double e = pass.e;
  const ListLevel& level = at.block.listPath.back();
  const double mx = at.indent - 1.6 * e;
  // Serves a first line without text, such as a rule; otherwise the baseline is read from the
  // first text item, which the gap has already moved.
  double baseline = 0.16 * e + metrics.ascentOf(0, metrics.fontSize) + at.gap;
  if (!head.items.empty() && !head.carets.empty()) {
    for (const RichItem& item : head.items) {
      if (item.kind == RichItemKind::riText) {
        baseline = item.y;
        break;
      }
    }
  }
  if (level.kind == ListKind::lkOrdered) {
    std::string number = std::to_string(pass.numbers[at.index]) + ".";
    const double tw = metrics.widthOf(number, 0, metrics.fontSize);
    // The right edge is fixed at mx + 1.3 * e, so the dots of "9." and "10." stand under each
    // other.
    head.items.push_back(
        textItem(std::move(number), mx + 1.3 * e - tw, baseline, tw, 0, metrics.fontSize, 10));
  } else if (level.kind == ListKind::lkTask) {
    RichItem item = rectItem(mx + 0.3 * e, baseline - 0.72 * e, 0.85 * e, 0.85 * e, 10);
    item.kind = RichItemKind::riCheckbox;
    item.checked = level.checked;
    item.block = at.p;
    head.items.push_back(std::move(item));
  } else {
    RichItem item =
        rectItem(mx + 0.75 * e - 0.17 * e, baseline - 0.32 * e - 0.17 * e, 0.34 * e, 0.34 * e, 10);
    item.kind = RichItemKind::riBullet;
    // Three styles in turn by depth: levels 1, 2 and 3 give 0, 1 and 2, and level 4 gives 0 again.
    item.bulletStyle = static_cast<std::int64_t>(at.block.listPath.size() - 1) % 3;
    head.items.push_back(std::move(item));
  }
}

struct QuoteColours {
  std::uint8_t bar = 5, background = 12;
};

QuoteColours calloutColours(std::uint8_t callout) {
  if (callout == 3) return {14, 15};
  if (callout == 4) return {11, 17};
  if (callout == 2) return {13, 12};
  return {};
}

// A callout's bold label takes the colour of its kind.
void colourCalloutLabel(RichLine& head, std::uint8_t callout) {
  for (RichItem& item : head.items) {
    if (item.kind != RichItemKind::riText) continue;
    if (item.font == 1 || item.font == 3)
      item.colour = callout == 2 ? 13 : callout == 3 ? 16 : callout == 4 ? 11 : 2;
    break;
  }
}

// A quote's lines get room above and below, its background and a bar per level in front.
void shapeQuoteLines(const LayoutPass& pass, const PassBlock& at, std::size_t first) {
  std::vector<RichLine>& lines = pass.out.lines;
  const double e = pass.e, gap = at.gap;
  const std::uint8_t callout = pass.callout;
  RichLine& head = lines[first];
  if (at.quoteStarts) {
    head.height += 0.55 * e;
    moveLineDown(head, 0.55 * e);
  }
  if (at.quoteEnds) lines.back().height += 0.55 * e;
  const QuoteColours colours = calloutColours(callout);
  if (at.quoteStarts && callout != 0) colourCalloutLabel(head, callout);
  for (std::size_t l = first; l < lines.size(); ++l) {
    RichLine& line = lines[l];
    const bool firstLine = l == first;
    // The background leaves the gap free only where the quote starts. In later blocks it covers
    // the gap, so the quote shows as one area.
    const double t = firstLine && at.quoteStarts ? gap : 0;
    std::vector<RichItem> front;
    front.push_back(rectItem(0, t, pass.width, line.height - t, colours.background));
    front.push_back(rectItem(0, t, 0.25 * e, line.height - t, colours.bar));
    for (std::int64_t i = 1; i < at.block.quoteDepth; ++i) {
      // Level i starts here when the block before was not that deep. After a block of depth 2, a
      // block of depth 3 runs bar 1 through the gap and starts bar 2 below it.
      const bool levelStarts = !at.previous || i >= at.previous->quoteDepth;
      const double tn = firstLine && levelStarts ? gap : 0;
      front.push_back(
          rectItem(1.1 * e * static_cast<double>(i) + 0.15 * e, tn, 0.22 * e, line.height - tn, 5));
    }
    line.items.insert(line.items.begin(), std::make_move_iterator(front.begin()),
                      std::make_move_iterator(front.end()));
  }
}

void addBoxSides(LayoutPass& pass, const RichBox& box, std::size_t first) {
  for (std::size_t l = first; l < pass.out.lines.size(); ++l) {
    RichLine& line = pass.out.lines[l];
    line.items.push_back(lineItem(0, 0, 0, line.height, box.colour));
    line.items.push_back(lineItem(pass.width, 0, 0, line.height, box.colour));
  }
}

// Sets the tops of a block's lines one under the other, and closes its box after its last
// block.
void stackBlockLines(LayoutPass& pass, const PassBlock& at, std::size_t first) {
  // Lines taken over from the last layout come through here too: their heights still hold, but
  // changes in the blocks above may have moved them.
  for (std::size_t l = first; l < pass.out.lines.size(); ++l) {
    pass.out.lines[l].y = pass.y;
    pass.y += pass.out.lines[l].height;
  }
  if (at.box && at.box->last == at.p)
    boxFooter(*at.box, pass.width, pass.e, pass.y, at.p, pass.out);
}

// A block's lines made afresh (or copied from the cache's unplaced lines), then given the gap
// above them, the list marker, the quote and the box around them.
void shapeBlockLines(LayoutPass& pass, const PassBlock& at, RichLayoutCache::Lines* entry,
                     std::size_t first) {
  const RichBlock& block = at.block;
  // The reference stays good because the helpers add items to lines, not lines to the layout,
  // until stackBlockLines may add a footer.
  RichLine& head = pass.out.lines[first];
  head.height += at.gap;
  moveLineDown(head, at.gap);
  // Follows the shift, since the marker copies the baseline of the first text.
  if (!block.listPath.empty() && !block.listPath.back().continued) addListMarker(pass, at, head);
  if (block.quoteDepth > 0) shapeQuoteLines(pass, at, first);
  if (at.box) addBoxSides(pass, *at.box, first);
  // Recorded before stackBlockLines, so that a box's footer is not counted among the block's
  // lines.
  if (entry) entry->placing.push_back({first, pass.out.lines.size() - first, pass.cache->around});
  stackBlockLines(pass, at, first);
}

PassBlock passBlockAt(LayoutPass& pass, const std::vector<RichBox>& boxes, std::size_t index) {
  const RichDoc& doc = pass.doc;
  const std::size_t count = doc.blocks.size();
  const std::int64_t p = static_cast<std::int64_t>(index);
  const RichBlock& block = *doc.blocks[index];
  const RichBlock* previous = index > 0 ? doc.blocks[index - 1].get() : nullptr;
  const RichBlock* next = index + 1 < count ? doc.blocks[index + 1].get() : nullptr;
  double gap = richBlockGap(block, previous, pass.e);
  const RichBox* box = richBoxOf(boxes, p);
  if (box && box->first == p) {
    // Adds a line and moves pass.y, so layOutBlock may take its first index only after this call.
    boxHeader(pass, *box, p, pass.y);
    gap = 0.35 * pass.e;
  }
  const bool quoteStarts = block.quoteDepth > 0 && (!previous || previous->quoteDepth == 0);
  const bool quoteEnds = block.quoteDepth > 0 && (!next || next->quoteDepth == 0);
  return PassBlock{block,       index,    p,   previous,
                   next,        box,      gap, richBlockIndent(block, box, pass.e),
                   quoteStarts, quoteEnds};
}

void layOutBlock(LayoutPass& pass, const std::vector<RichBox>& boxes, std::size_t index) {
  const PassBlock at = passBlockAt(pass, boxes, index);
  const RichBlock& block = at.block;
  double column = pass.width - at.indent - (at.box ? pass.e : 0);
  // Written as a negation so that a column that is not a number also ends at the minimum. With e
  // 10, a width of 50 and an indent of 32 leave 18, which becomes 40 and runs past the edge.
  if (!(column >= 4 * pass.e)) column = 4 * pass.e;
  const BlockPlace place{at.p, at.indent, column};
  // Has to precede describeAround, which writes the callout into the description.
  if (at.quoteStarts) pass.callout = richCalloutKind(block);
  std::vector<RichLine>& lines = pass.out.lines;
  const std::size_t first = lines.size();
  RichLayoutCache::Lines* entry =
      cachedBlockEntry(pass.doc, pass.metrics, block, place, pass.cache);
  if (entry) describeAround(pass, at, pass.cache->around);
  if (entry && takePlacedLines(*entry, pass.cache->around, pass.lastLines, at.p, lines)) {
    entry->placing.push_back({first, lines.size() - first, pass.cache->around});
    stackBlockLines(pass, at, first);
    return;
  }
  if (entry) {
    for (const RichLine& kept : entry->lines) {
      // A copy: the entry keeps its bare lines for equal blocks and for later changes of
      // surroundings.
      lines.push_back(kept);
      setLineBlock(lines.back(), at.p);
    }
  } else {
    layoutBlockLines(pass.doc, pass.metrics, block, place, pass.cache, lines);
  }
  if (lines.size() == first) return;
  shapeBlockLines(pass, at, entry, first);
}

}  // namespace

// The out argument is read as well as written: when it holds the last layout made through this
// cache, its finished lines are moved out and reused.
void layoutRichText(const RichDoc& doc, const RichMetrics& metrics, double width,
                    const std::vector<RichBox>& boxes, RichLayout& out, RichLayoutCache* cache) {
  // A width that is not a number counts as 0 everywhere, so every coordinate stays finite.
  if (!std::isfinite(width)) width = 0;
  LayoutPass pass{doc, metrics, width, metrics.fontSize * metrics.sizeScale, {}, cache, {}, out};
  // Line indexes in the cache fit only the layout that carries its number. If another layout was
  // made through the same cache since then, the numbers differ and nothing is taken from this one.
  if (cache && out.made != 0 && out.made == cache->made) {
    pass.lastLines = std::move(out.lines);
    out.lines.clear();
    out.lines.reserve(pass.lastLines.size());
  }
  // Cleared first, so that a layout cut short by an exception is not taken for the cache's latest
  // one.
  out.made = 0;
  if (cache) startCachePass(metrics, width, *cache);
  if (cache && !cache->keepLines) pass.lastLines.clear();
  out.width = width;
  pass.numbers = orderedListNumbers(doc.blocks);
  for (std::size_t index = 0; index < doc.blocks.size(); ++index) layOutBlock(pass, boxes, index);
  out.height = pass.y;
  if (cache) {
    dropUnusedEntries(*cache);
    out.made = cache->made = newLayoutNumber();
  }
}

}  // namespace torlen
