/*
 * Lays out one paragraph: cuts its text into pieces, measures them, breaks them into lines and
 * places drawing items and caret stops. Each piece keeps the range of characters it came from, and
 * its stops hold the running width before and after each character. Pieces are measured before
 * breaking because a word may span several of them; tabs get their width only once their place on
 * a line is known. layoutRichParagraph runs the whole sequence, and an optional cache lets equal
 * pieces share one measurement.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "richtext/layout/layout_steps.h"

namespace torlen {
namespace {

bool isRunSpace(std::int32_t rune, bool code) { return rune == ' ' || (code && rune == '\t'); }

// The font size after scaling, the unit for picture limits and for the padding behind inline code.
double em(const RichMetrics& metrics) { return metrics.fontSize * metrics.sizeScale; }

// The byte offset after count code points from byte offset from.
std::size_t advanceCodePoints(std::string_view text, std::size_t from, std::size_t count) {
  std::size_t pos = from;
  for (std::size_t i = 0; i < count && pos < text.size(); ++i) nextLenientCodePoint(text, pos);
  return pos;
}

// Stops include the edge at 0, so there is one more of them than characters; an unmeasured piece
// counts as 0.
std::size_t characterCount(const RichPiece& piece) {
  return piece.stops.empty() ? 0 : piece.stops.size() - 1;
}

// Characters a..b of a measured piece, its stops shifted to start at 0.
RichPiece subPiece(const RichPiece& piece, std::size_t a, std::size_t byteA, std::size_t b,
                   std::size_t byteB) {
  // Characters and bytes are passed separately because UTF-8 characters differ in length; both
  // pairs must mark the same cuts. With stops 0, 5, 9, 14 the characters 1 to 3 get stops 0, 4, 9.
  // Picture, tab and break marks are not carried over, so such pieces must not be cut here.
  RichPiece out;
  out.start = piece.start + static_cast<std::int64_t>(a);
  out.stop = piece.start + static_cast<std::int64_t>(b);
  out.text = piece.text.substr(byteA, byteB - byteA);
  out.font = piece.font;
  out.size = piece.size;
  out.colour = piece.colour;
  out.style = piece.style;
  out.link = piece.link;
  out.isSpace = piece.isSpace;
  out.stops.reserve(b - a + 1);
  const double base = piece.stops[a];
  for (std::size_t i = a; i <= b; ++i) out.stops.push_back(piece.stops[i] - base);
  out.width = out.stops.back();
  return out;
}

void newLine(std::vector<FlowLine>& lines) { lines.emplace_back(); }

// Puts the pieces of one word that does not fit the line, cutting them where they must.
void cutWord(const RichMetrics& metrics, std::vector<RichPiece>& pieces, std::size_t from,
             std::size_t to, std::vector<FlowLine>& lines, double width, double tabWidth,
             RichLayoutCache* cache) {
  // The pieces are moved from, so the caller must not use them again. Each starts on the line
  // where the one before it ended.
  for (std::size_t c = from; c < to; ++c) {
    RichPiece current = std::move(pieces[c]);
    // A long piece is cut by moving a cursor through its one measurement; a short one is
    // measured again after every cut, so that its stops keep the kerning at the cut.
    const bool longPiece = characterCount(current) > richMeasureWindow;
    // The same place counted in characters and in bytes; the two have to advance together.
    std::size_t a = 0, byteA = 0;
    for (;;) {
      // The small allowance keeps rounding in the summed widths from forcing a cut.
      const double r = width - lines.back().width + 0.01;
      const std::size_t n = characterCount(current);
      const double rest =
          current.stops.empty() ? current.width : current.stops[n] - current.stops[a];
      if (rest <= r || current.isImage) {
        // A picture is not cut: if it does not fit it gets a line of its own, and on an empty line
        // it may stick out.
        if (current.isImage && !lines.back().pieces.empty() && rest > r) newLine(lines);
        if (a == 0)
          appendRichPiece(std::move(current), lines, tabWidth);
        else
          appendRichPiece(subPiece(current, a, byteA, n, current.text.size()), lines, tabWidth);
        break;
      }
      // The largest k with stops[a + k] - stops[a] <= r.
      const double limit = current.stops[a] + r;
      // The search relies on stops that do not decrease. With stops 0, 5, 10, 15 and room for 11,
      // the first stop beyond is 15, so k is 2.
      const auto first = current.stops.begin() + static_cast<std::ptrdiff_t>(a) + 1;
      std::size_t k =
          static_cast<std::size_t>(std::upper_bound(first, current.stops.end(), limit) - first);
      // Not even one character fits behind what is already there, so the same piece is tried again
      // on an empty line.
      if (k == 0 && !lines.back().pieces.empty()) {
        newLine(lines);
        continue;
      }
      // An empty line takes at least one character however narrow it is; without this the loop
      // would not end.
      if (k == 0) k = 1;
      if (a + k >= n) {
        // One character wider than an empty line: it stands alone.
        appendRichPiece(subPiece(current, a, byteA, n, current.text.size()), lines, tabWidth);
        break;
      }
      const std::size_t byteB = advanceCodePoints(current.text, byteA, k);
      appendRichPiece(subPiece(current, a, byteA, a + k, byteB), lines, tabWidth);
      newLine(lines);
      if (longPiece) {
        a += k;
        byteA = byteB;
      } else {
        RichPiece tail = subPiece(current, a + k, byteB, n, current.text.size());
        measureRichPiece(metrics, tail, cache);
        current = std::move(tail);
        a = 0;
        byteA = 0;
      }
    }
  }
}

}  // namespace

// Returns 0 for plain, 1 for bold, 2 for italic, 3 for both and 4 for code or HTML, which override
// bold and italic. A bold flow style makes the whole text bold.
std::uint8_t richPieceFont(RichStyle bits, const RichFlowStyle& style) {
  if (bits & (rsCode | rsHtml)) return 4;
  const bool italic = (bits & rsItalic) != 0;
  if (style.bold || (bits & rsBold)) return italic ? 3 : 1;
  return italic ? 2 : 0;
}

namespace {

// A line break at character i.
RichPiece breakRichPiece(std::size_t i, std::uint8_t font, double size) {
  // Has no text and so no width, but takes up one character, which keeps offsets in step with the
  // text.
  RichPiece piece;
  piece.start = static_cast<std::int64_t>(i);
  piece.stop = piece.start + 1;
  piece.font = font;
  piece.size = size;
  piece.isBreak = true;
  return piece;
}

// Code is cut into runs of blanks and runs of the rest, all in the code font.
std::vector<RichPiece> splitCodePieces(const RichText& text, const RichFlowStyle& style,
                                       std::vector<RichPiece> pieces) {
  // The vector is passed in with its storage already reserved. Tabs stay inside runs of blanks
  // here and are measured as four spaces instead of running to a tab stop.
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (text[i].rune == '\n') {
      pieces.push_back(breakRichPiece(i++, 4, style.size));
      continue;
    }
    const bool space = isRunSpace(text[i].rune, true);
    RichPiece piece;
    piece.start = static_cast<std::int64_t>(i);
    while (i < n && text[i].rune != '\n' && isRunSpace(text[i].rune, true) == space) {
      appendUtf8(piece.text, static_cast<char32_t>(text[i].rune));
      ++i;
    }
    piece.stop = static_cast<std::int64_t>(i);
    piece.font = 4;
    piece.size = style.size;
    piece.colour = style.colour;
    piece.isSpace = space;
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

void styleRichPiece(RichPiece& piece, RichStyle bits, std::int64_t link,
                    const RichFlowStyle& style) {
  const double d = style.size;
  piece.style = bits;
  piece.link = link;
  piece.font = richPieceFont(bits, style);
  // Code and HTML are drawn at nine tenths of the size, so 10 becomes 9. The link colour wins over
  // the others.
  if (bits & (rsCode | rsHtml)) {
    piece.size = 0.9 * d;
    piece.colour = link != 0 ? 2 : (bits & rsHtml) ? 9 : 3;
  } else {
    piece.size = d;
    piece.colour = link != 0 ? 2 : style.colour;
  }
}

// The picture a character stands for, or null when it is no embedded picture.
const RichLink* pictureOf(const RichDoc& doc, const RichChar& c) {
  // Link numbers start at 1, so the range is checked before one is subtracted. A picture rune
  // without a picture record is later drawn as ordinary text.
  if (c.rune != richImageRune || c.link < 1 || c.link > static_cast<std::int64_t>(doc.links.size()))
    return nullptr;
  const RichLink& record = doc.links[static_cast<std::size_t>(c.link - 1)];
  return record.kind == 1 ? &record : nullptr;
}

// A picture at its own size, or a placeholder's where that is unknown, limited to the width
// and to 24 em high.
RichPiece pictureRichPiece(const RichMetrics& metrics, const RichLink& record, std::size_t i,
                           std::int64_t link, double size, double maxImageWidth) {
  const double e = em(metrics);
  RichPiece piece;
  piece.start = static_cast<std::int64_t>(i);
  piece.stop = piece.start + 1;
  piece.text = record.alt;
  piece.image = record.url;
  piece.size = size;
  piece.link = link;
  piece.isImage = true;
  auto [w, h] = metrics.imageSizeOf(record.url);
  // Written as a negation so that NaN counts as unknown too.
  if (!(w > 0) || !(h > 0)) {
    w = std::min(maxImageWidth, 12 * e);
    h = 3 * e;
  }
  // Each limit scales both sides by the same factor, reading the old value before replacing it.
  // With an em of 10 and a width limit of 400, a picture of 800 by 600 becomes 400 by 300, and
  // then 320 by 240 through the height limit.
  if (w > maxImageWidth) {
    h = h * maxImageWidth / w;
    w = maxImageWidth;
  }
  if (h > 24 * e) {
    w = w * 24 * e / h;
    h = 24 * e;
  }
  piece.imageW = w;
  piece.imageH = h;
  return piece;
}

// From character i, a word or a run of spaces in one style and link; a tab or a lone picture
// rune stands alone. Moves i past it.
RichPiece styledRunPiece(const RichText& text, const RichFlowStyle& style, std::size_t& i) {
  const std::size_t n = text.size();
  const RichChar& c = text[i];
  RichPiece piece;
  piece.start = static_cast<std::int64_t>(i);
  styleRichPiece(piece, c.style, c.link, style);
  if (c.rune == '\t') {
    piece.text = "\t";
    piece.isSpace = piece.isTab = true;
    piece.stop = piece.start + 1;
    ++i;
    return piece;
  }
  if (c.rune == richImageRune) {
    appendUtf8(piece.text, static_cast<char32_t>(c.rune));
    piece.stop = piece.start + 1;
    ++i;
    return piece;
  }
  const bool space = c.rune == ' ';
  // The first character passes these tests, since the caller and the branches above took out
  // newlines, tabs and pictures, so i moves on. A change of style ends the piece even within a
  // word; breakRichLines puts the parts together again.
  while (i < n && text[i].style == c.style && text[i].link == c.link && text[i].rune != '\n' &&
         text[i].rune != '\t' && text[i].rune != richImageRune && (text[i].rune == ' ') == space) {
    appendUtf8(piece.text, static_cast<char32_t>(text[i].rune));
    ++i;
  }
  piece.stop = static_cast<std::int64_t>(i);
  piece.isSpace = space;
  return piece;
}

}  // namespace

std::vector<RichPiece> splitRichPieces(const RichMetrics& metrics, const RichDoc& doc,
                                       const RichText& text, const RichFlowStyle& style,
                                       double maxImageWidth) {
  std::vector<RichPiece> pieces;
  const std::size_t n = text.size();
  // Words and the spaces between them: about one piece in three characters.
  pieces.reserve(n / 3 + 2);
  // In code blocks neither pictures nor character styles are looked at.
  if (style.code) return splitCodePieces(text, style, std::move(pieces));
  std::size_t i = 0;
  while (i < n) {
    const RichChar& c = text[i];
    if (c.rune == '\n') {
      pieces.push_back(breakRichPiece(i++, 0, style.size));
    } else if (const RichLink* record = pictureOf(doc, c)) {
      pieces.push_back(pictureRichPiece(metrics, *record, i, c.link, style.size, maxImageWidth));
      ++i;
    } else {
      pieces.push_back(styledRunPiece(text, style, i));
    }
  }
  return pieces;
}

namespace {

// The cache's key of a piece's measurement: its font, the bits of its size, then its bytes.
void pieceKey(const RichPiece& piece, std::string& key) {
  // Font and size take a fixed number of bytes, so the text after them cannot be confused with
  // them. Colour and link are left out because they do not affect the width.
  key.assign(1, static_cast<char>(piece.font));
  key.append(reinterpret_cast<const char*>(&piece.size), sizeof piece.size);
  key.append(piece.text);
}

// Prefixes are measured instead of single characters, so kerning between neighbours is included.
// Starting afresh at each window keeps the prefixes short, which would otherwise make long pieces
// costly.
void measurePieceStops(const RichMetrics& metrics, RichPiece& piece) {
  piece.stops.reserve(piece.text.size() + 1);
  piece.stops.push_back(0);
  // Each window of characters is measured as prefixes from its own start, added to the stop
  // where it starts: a piece of up to one window is measured exactly as its prefixes.
  std::string prefix;
  double base = 0;
  std::size_t inWindow = 0;
  const std::string_view text = piece.text;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (inWindow == richMeasureWindow) {
      base = piece.stops.back();
      prefix.clear();
      inWindow = 0;
    }
    const char32_t c = nextLenientCodePoint(text, pos);
    // A tab is widened to four spaces for measuring but still gets one stop, so stops and
    // characters stay paired.
    if (c == '\t')
      prefix += "    ";
    else
      appendUtf8(prefix, c);
    ++inWindow;
    piece.stops.push_back(base + metrics.widthOf(prefix, piece.font, piece.size));
  }
}

}  // namespace

void measureRichPiece(const RichMetrics& metrics, RichPiece& piece, RichLayoutCache* cache) {
  // cutWord measures again pieces that already hold stops, so the old ones have to go first.
  piece.stops.clear();
  if (piece.isImage) {
    piece.stops = {0, piece.imageW};
    piece.width = piece.imageW;
    return;
  }
  if (!cache) {
    measurePieceStops(metrics, piece);
    piece.width = piece.stops.back();
    return;
  }
  // The key is built in the cache's own string, whose storage is reused from piece to piece.
  pieceKey(piece, cache->key);
  auto found = cache->pieces.find(cache->key);
  if (found == cache->pieces.end()) {
    measurePieceStops(metrics, piece);
    found = cache->pieces.emplace(cache->key, RichLayoutCache::Stops{piece.stops, 0}).first;
  } else {
    piece.stops = found->second.stops;
  }
  // Marks the entry as used in the current pass, whether it was found or just added.
  found->second.pass = cache->pass;
  piece.width = piece.stops.back();
}

// Needs at least one line and a tab width above zero. A tab runs to the next multiple of that
// width: with 40, a tab at 50 is 30 wide, and one at exactly 40 is a full 40. The small addition
// makes a place just short of a stop count as being on it.
void appendRichPiece(RichPiece piece, std::vector<FlowLine>& lines, double tabWidth) {
  FlowLine& line = lines.back();
  if (piece.isTab) {
    const double x = line.width;
    piece.width = (std::floor(x / tabWidth + 0.000001) + 1) * tabWidth - x;
    piece.stops = {0, piece.width};
  }
  line.width += piece.width;
  line.pieces.push_back(std::move(piece));
}

std::vector<FlowLine> breakRichLines(const RichMetrics& metrics, std::vector<RichPiece> pieces,
                                     const RichFlowStyle& style, double width,
                                     RichLayoutCache* cache) {
  double tabWidth = metrics.widthOf("    ", 0, style.size);
  // appendRichPiece divides by this width, so zero and NaN are replaced.
  if (!(tabWidth > 0.000001)) tabWidth = 0.000001;
  for (RichPiece& piece : pieces) measureRichPiece(metrics, piece, cache);
  // There is a line even without pieces, so an empty paragraph still has a height and a caret.
  std::vector<FlowLine> lines(1);
  std::size_t c = 0;
  while (c < pieces.size()) {
    RichPiece& piece = pieces[c];
    // The break ends the line it stands on. A newline at the end of the text therefore leaves an
    // empty last line.
    if (piece.isBreak) {
      appendRichPiece(std::move(piece), lines, tabWidth);
      newLine(lines);
      ++c;
      continue;
    }
    // Spaces stay on the current line even past its width, so a wrapped line does not begin with
    // the space before its word.
    if (piece.isSpace) {
      appendRichPiece(std::move(piece), lines, tabWidth);
      ++c;
      continue;
    }
    std::size_t end = c;
    double s = 0;
    // A word is all that stands between spaces and breaks, across changes of style, and its parts
    // are kept together where they fit.
    while (end < pieces.size() && !pieces[end].isSpace && !pieces[end].isBreak)
      s += pieces[end++].width;
    const double r = width - lines.back().width;
    bool cut = false;
    if (s <= r + 0.01) {
    } else if (!lines.back().pieces.empty()) {
      // The word moves down if it fits a whole line, or if under 30 percent of this one is left.
      // With width 100 and a word of 120, it is cut here when 40 remain, but moves down first when
      // 20 remain. The continue tries the same word again on the empty line, where it is placed or
      // cut.
      if (s <= width + 0.01 || r < 0.3 * width) {
        newLine(lines);
        continue;
      }
      cut = true;
    } else {
      cut = !(s <= width + 0.01);
    }
    if (cut) {
      cutWord(metrics, pieces, c, end, lines, width, tabWidth, cache);
    } else {
      for (std::size_t k = c; k < end; ++k) appendRichPiece(std::move(pieces[k]), lines, tabWidth);
    }
    c = end;
  }
  // The base font sets the least height, so lines that are empty or hold only small text are not
  // lower than the rest.
  const std::uint8_t baseFont = style.code ? 4 : 0;
  const double baseAscent = metrics.ascentOf(baseFont, style.size);
  const double baseDescent = metrics.descentOf(baseFont, style.size);
  for (FlowLine& line : lines) {
    line.ascent = baseAscent;
    line.descent = baseDescent;
    for (const RichPiece& piece : line.pieces) {
      if (piece.isImage) {
        // Pictures stand on the baseline and so add only to the ascent.
        line.ascent = std::max(line.ascent, piece.imageH);
      } else {
        line.ascent = std::max(line.ascent, metrics.ascentOf(piece.font, piece.size));
        line.descent = std::max(line.descent, metrics.descentOf(piece.font, piece.size));
      }
    }
  }
  return lines;
}

std::vector<LaidLine> layoutRichParagraph(const RichDoc& doc, const RichMetrics& metrics,
                                          const RichText& text, const RichFlowStyle& style,
                                          const RichPos& pos, double x0, double width,
                                          std::uint8_t align, RichLayoutCache* cache) {
  const double e = em(metrics);
  std::vector<FlowLine> lines = breakRichLines(
      metrics, splitRichPieces(metrics, doc, text, style, width), style, width, cache);
  // Half of the spacing goes above the text and half below. At size 10 and scale 1 it is 3.2,
  // which puts the baseline 1.6 below the line's top plus the ascent.
  const double spacing = 0.32 * style.size * metrics.sizeScale;
  std::vector<LaidLine> out;
  out.reserve(lines.size());
  std::int64_t previousStop = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const FlowLine& line = lines[i];
    const double ascent = line.ascent, descent = line.descent;
    double visible = line.width;
    for (auto it = line.pieces.rbegin(); it != line.pieces.rend() && (it->isSpace || it->isBreak);
         ++it)
      visible -= it->width;
    double x = x0;
    if (align == static_cast<std::uint8_t>(MdAlign::alignCenter))
      x += std::max(0.0, (width - visible) / 2);
    else if (align == static_cast<std::uint8_t>(MdAlign::alignRight))
      x += std::max(0.0, width - visible);
    const double baseline = 0.5 * spacing + ascent;
    LaidLine laid;
    laid.height = ascent + descent + spacing;
    laid.items.reserve(line.pieces.size() + 1);
    CaretLine& caret = laid.caret;
    std::size_t stopCount = 1;
    for (const RichPiece& piece : line.pieces)
      stopCount += piece.isBreak ? 1 : std::max<std::size_t>(piece.stops.size(), 1) - 1;
    caret.stops.reserve(stopCount);
    caret.pos = pos;
    // An empty line has no piece to take its offset from, so it begins where the line before
    // ended: for "ab\n" the second line starts at offset 3.
    caret.pos.offset = line.pieces.empty() ? previousStop : line.pieces.front().start;
    // Stops are places across the page, not widths within a piece. Entry k is the caret's place
    // before the character at the line's offset plus k.
    caret.stops.push_back(x);
    caret.top = baseline - ascent - 0.25 * spacing;
    caret.bottom = baseline + descent + 0.25 * spacing;
    caret.last = i + 1 == lines.size();
    for (const RichPiece& piece : line.pieces) {
      if (piece.isBreak) {
        // The break's stop repeats the current place, which keeps one stop per character.
        caret.stops.push_back(x);
        continue;
      }
      // Starts at 1 because a piece's stop 0 is the same place as the last stop already stored.
      for (std::size_t k = 1; k < piece.stops.size(); ++k)
        caret.stops.push_back(x + piece.stops[k]);
      if (piece.isImage) {
        RichItem item;
        item.kind = RichItemKind::riImage;
        item.x = x;
        item.y = baseline - piece.imageH;
        item.w = piece.imageW;
        item.h = piece.imageH;
        item.image = piece.image;
        item.text = piece.text;
        laid.items.push_back(std::move(item));
      } else if (!piece.isSpace || (piece.style & (rsCode | rsStrike)) || piece.link != 0) {
        // Plain spaces draw nothing. They get here only with a code background, a strike or a
        // link, so that these run on between words.
        const double up = metrics.ascentOf(piece.font, piece.size);
        const double down = metrics.descentOf(piece.font, piece.size);
        // The background goes into the list ahead of its text and reaches 0.12 em beyond it on
        // each side. Code blocks do not get one per piece.
        if ((piece.style & rsCode) && !style.code) {
          RichItem item;
          item.kind = RichItemKind::riRect;
          item.x = x - 0.12 * e;
          item.y = baseline - up - 0.05 * e;
          item.w = piece.width + 0.24 * e;
          item.h = up + down + 0.1 * e;
          item.colour = 4;
          laid.items.push_back(std::move(item));
        }
        if (!piece.isSpace) {
          RichItem item;
          item.kind = RichItemKind::riText;
          item.x = x;
          item.y = baseline;
          item.w = piece.width;
          if (piece.text.find('\t') == std::string::npos) {
            item.text = piece.text;
          } else {
            for (char ch : piece.text) {
              if (ch == '\t')
                item.text += "    ";
              else
                item.text += ch;
            }
          }
          item.font = piece.font;
          item.size = piece.size;
          item.colour = piece.colour;
          laid.items.push_back(std::move(item));
        }
        if (piece.style & rsStrike) {
          RichItem item;
          item.kind = RichItemKind::riLine;
          item.x = x;
          item.y = baseline - 0.32 * up;
          item.w = piece.width;
          item.colour = piece.colour;
          laid.items.push_back(std::move(item));
        }
        // The underline lies at 0.45 of the descent below the baseline, in the colour that
        // styleRichPiece gives to linked text.
        if (piece.link != 0) {
          RichItem item;
          item.kind = RichItemKind::riLine;
          item.x = x;
          item.y = baseline + 0.45 * down;
          item.w = piece.width;
          item.colour = 2;
          laid.items.push_back(std::move(item));
        }
      }
      x += piece.width;
    }
    if (!line.pieces.empty()) previousStop = line.pieces.back().stop;
    out.push_back(std::move(laid));
  }
  return out;
}

}  // namespace torlen
