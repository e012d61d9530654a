/*
 * Turns a RichDoc into Markdown text. richDocToMarkdown walks the blocks in order, derives each
 * one's quote and list prefixes partly from the block before it, and takes its lines from
 * blockLines or, given a cache, from an entry keyed by what blockLines reads. Inline text is cut
 * into segments by splitSegments, emphasisSpans lays nested spans over them, and inlineMarkdown
 * merges markers and segments; a link's own text takes the same path again with insideLink set.
 * Characters special anywhere are escaped per segment, those special only at a line's start once
 * the text is cut into lines. Between calls, state lives only in the caller's cache.
 */
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "richtext/richdoc/richdoc.h"
#include "richtext/richdoc/richdoc_steps.h"

namespace torlen {

// Negative values enter the ASCII branch too and match none of its four ranges.
bool isPunctRune(std::int32_t r) {
  if (r < 128)
    return (r >= '!' && r <= '/') || (r >= ':' && r <= '@') || (r >= '[' && r <= '`') ||
           (r >= '{' && r <= '~');
  return (r >= 0xA1 && r <= 0xBF) || (r >= 0x2010 && r <= 0x205E);
}

bool isSpaceRune(std::int32_t r) {
  if (r >= 0 && r < 0x80) return r == ' ' || (r >= '\t' && r <= '\r');
  // The sign test keeps a negative rune from turning into a huge code point in the cast.
  return r >= 0 && isUnicodeSpace(static_cast<char32_t>(r));
}

namespace {

constexpr std::uint8_t kEmphasisBits = rsBold | rsItalic | rsStrike;

// Appends the characters from 'from' up to but not including 'to', without escaping.
void appendRunes(std::string& out, const RichText& text, std::size_t from, std::size_t to) {
  // The leading run of ASCII is written through a plain pointer: a byte stored through the
  // string itself could change its length and buffer, which would be read again every time.
  const std::size_t at = out.size();
  // One byte per character is the final length only when all are ASCII. For "ab€c" this makes room
  // for 4 bytes, the loop writes 2, and the second resize cuts back to those 2 before "€c" is
  // encoded.
  out.resize(at + (to - from));
  char* bytes = out.data() + at;
  std::size_t i = from;
  for (; i < to && text[i].rune >= 0 && text[i].rune < 0x80; ++i)
    *bytes++ = static_cast<char>(text[i].rune);
  out.resize(at + (i - from));
  for (; i < to; ++i) appendUtf8(out, static_cast<char32_t>(text[i].rune));
}

std::int32_t firstRuneOf(std::string_view text) {
  // An empty text counts as a blank, which the emphasis rules treat like the edge of a line.
  if (text.empty()) return ' ';
  std::size_t pos = 0;
  return static_cast<std::int32_t>(nextLenientCodePoint(text, pos));
}

std::int32_t lastRuneOf(std::string_view text) {
  if (text.empty()) return ' ';
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so that the last
  // character is decoded whole.
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  return static_cast<std::int32_t>(nextLenientCodePoint(text, pos));
}

// True for an empty text as well, which callers testing prefixes and lines rely on.
bool onlyUnicodeSpace(std::string_view text) { return trimUnicodeSpace(text).empty(); }

// The link a character refers to, or 0 when its number names no entry.
std::int64_t validLink(const RichDoc& doc, std::int64_t link) {
  return link >= 1 && link <= static_cast<std::int64_t>(doc.links.size()) ? link : 0;
}

// The pointer aims into doc.links, so it holds only while that vector is not changed.
const RichLink* linkRecord(const RichDoc& doc, std::int64_t link) {
  const std::int64_t n = validLink(doc, link);
  return n ? &doc.links[static_cast<std::size_t>(n - 1)] : nullptr;
}

// A segment's kind, by its first character: an image, a link, a link without text, code, raw
// HTML, a line break or plain text.
enum class SegmentKind { skImage, skLink, skEmptyLink, skCode, skHtml, skBreak, skPlain };

// The link a character is written inside: its own link record, or the one around its picture;
// 0 for none, and inside a link's own text.
std::int64_t linkAround(const RichDoc& doc, const RichChar& c, bool insideLink) {
  const RichLink* record = linkRecord(doc, c.link);
  if (!record || insideLink) return 0;
  // A picture character tied directly to a link record is a link without text; returning 0 lets
  // segmentKind write it on its own instead of as the text of a link.
  if (record->kind == 0) return c.rune == richImageRune ? 0 : validLink(doc, c.link);
  // inLink counts only when it names a real link record; a picture pointing at another picture is
  // written as standing alone.
  const RichLink* around = linkRecord(doc, record->inLink);
  return around && around->kind == 0 ? record->inLink : 0;
}

// The order of the tests matters. Links come before code and HTML, so styled characters in a link
// are first gathered under the link and told apart only in the nested call, where their link
// number has been cleared.
SegmentKind segmentKind(const RichDoc& doc, const RichChar& c, bool insideLink) {
  if (const RichLink* record = linkRecord(doc, c.link)) {
    // Must precede the image test: a picture inside a link is first part of that link. In the
    // nested call linkAround gives 0, and the same character comes out as an image.
    if (linkAround(doc, c, insideLink)) return SegmentKind::skLink;
    if (record->kind == 1) return SegmentKind::skImage;
    // A picture character tied to a link record is a link without text.
    return insideLink ? SegmentKind::skPlain : SegmentKind::skEmptyLink;
  }
  // Code wins over HTML and over the line break test, so a line feed with the code bit stays
  // inside its code span.
  if (c.style & rsCode) return SegmentKind::skCode;
  if (c.style & rsHtml) return SegmentKind::skHtml;
  if (c.rune == '\n') return SegmentKind::skBreak;
  return SegmentKind::skPlain;
}

// A paragraph can go on to a new line after a backslash; headings and table rows must stay on one
// line, so they get a tag.
std::string lineBreakMarkdown(InlinePlace place) {
  return place == InlinePlace::ipParagraph ? "\\\n" : "<br>";
}

}  // namespace

std::vector<std::uint8_t> spaceEmphasis(const RichText& text) {
  const std::size_t n = text.size();
  std::vector<std::uint8_t> out(n);
  // Every byte is a character's bits and-ed with others, so a text without emphasis needs no
  // look at its white space.
  RichStyle any = 0;
  for (const RichChar& c : text) any |= c.style;
  if (!(any & kEmphasisBits)) return out;
  std::uint8_t* bits = out.data();
  // White space inside code is content, not a gap between words, and keeps its own emphasis bits.
  auto isWhite = [&](std::size_t i) {
    return isSpaceRune(text[i].rune) && !(text[i].style & rsCode);
  };
  std::size_t i = 0;
  while (i < n) {
    if (!isWhite(i)) {
      bits[i] = text[i].style & kEmphasisBits;
      ++i;
      continue;
    }
    // A run of white space sharing one link has the same two neighbours, found once.
    const std::int64_t link = text[i].link;
    // The first character always passes the loop's test, so stop ends beyond i and the outer loop
    // moves on. Code white space may join the run; it is told apart again below.
    std::size_t stop = i;
    while (stop < n && isSpaceRune(text[stop].rune) && text[stop].link == link) ++stop;
    // A neighbour in another link still counts: emphasis over a link is written around it,
    // so the blank before a link inside italics stays italic.
    const std::uint8_t shared =
        i > 0 && stop < n ? text[i - 1].style & text[stop].style & kEmphasisBits : 0;
    // At either end of the text shared is 0, so outer blanks lose their emphasis. With "a" and the
    // blank after it bold but "b" plain, the blank loses its bold too and the closing marker lands
    // right after "a", where Markdown accepts it.
    for (std::size_t k = i; k < stop; ++k)
      bits[k] = isWhite(k) ? text[k].style & shared : text[k].style & kEmphasisBits;
    i = stop;
  }
  return out;
}

std::string escapeInline(std::string_view text, bool inTable) {
  // The bytes that take a backslash; '|' only in a table.
  static constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> bytes{};
    // "&" is listed so that text such as "&amp;" is not read as a character reference. "!" is
    // missing because it matters only before a link, which splitSegments handles.
    for (const char c : std::string_view("&*<>[]\\_`~"))
      bytes[static_cast<unsigned char>(c)] = true;
    return bytes;
  }();
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!kEscaped[static_cast<unsigned char>(c)] && !(inTable && c == '|')) continue;
    out.append(text.substr(start, i - start));
    out += '\\';
    // The escaped character itself starts the next stretch to copy. For "a*b", "a" and a backslash
    // go out at index 1, and the final append adds "*b".
    start = i;
  }
  out.append(text.substr(start));
  return out;
}

// Writes the target bare when it can be, otherwise between angle brackets, where blanks and
// unbalanced parentheses are allowed.
std::string linkDestination(std::string_view url) {
  if (url.empty()) return "<>";
  bool bare = true;
  int depth = 0;
  for (char c : url) {
    // Bytes below "!" are the blank and the control characters. The cast matters: with a signed
    // char, UTF-8 bytes would be negative and count as controls.
    if (c == '<' || c == '>' || static_cast<unsigned char>(c) < '!') {
      bare = false;
      break;
    }
    if (c == '(') ++depth;
    // A parenthesis closing before any is open would end the link early, so "a)b(" is not bare
    // although its counts match.
    if (c == ')' && --depth < 0) {
      bare = false;
      break;
    }
  }
  std::string out;
  // A depth above 0 means a parenthesis was left open, as in "a(b", which also needs the brackets.
  if (bare && depth == 0) {
    for (char c : url) {
      if (c == '\\') out += '\\';
      out += c;
    }
    return out;
  }
  out += '<';
  for (char c : url) {
    if (c == '<' || c == '>' || c == '\\') out += '\\';
    // A bracketed target may not span lines, so a line feed becomes a blank.
    out += c == '\n' ? ' ' : c;
  }
  out += '>';
  return out;
}

// The result brings its own leading blank, so callers append it straight to the destination; an
// empty title adds nothing.
std::string linkTitle(std::string_view title) {
  if (title.empty()) return {};
  std::string out = " \"";
  for (char c : title) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string codeSpanMarkdown(std::string_view code) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < code.size();) {
    std::size_t run = 0;
    while (i < code.size() && code[i] == '`') ++run, ++i;
    longest = std::max(longest, run);
    // Steps over a character that is not a backtick; after a run, the inner loop has already moved
    // i.
    if (run == 0) ++i;
  }
  // A code span ends at a backtick run as long as its opening one, so a fence longer than every
  // run inside cannot match early. For "a``b" the longest run is 2 and the fence has 3.
  const std::string fence(longest + 1, '`');
  // A backtick at an edge would merge with the fence. Readers also strip one blank from each side
  // when both are there and the code is not all blank, so " a " gets an extra pair for them to
  // remove.
  const bool pad =
      (!code.empty() && (code.front() == '`' || code.back() == '`')) ||
      (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' && !onlyUnicodeSpace(code));
  std::string out = fence;
  if (pad) out += ' ';
  out += code;
  if (pad) out += ' ';
  out += fence;
  return out;
}

// bit is an index from 0 to 2, not a mask: 1 << bit gives the style bit. closing matters only for
// tags, as the Markdown markers are the same on both sides.
std::string emphasisMarker(std::uint8_t bit, bool useHtml, bool closing) {
  static const char* const kMarkers[] = {"**", "*", "~~"};
  static const char* const kTags[] = {"strong>", "em>", "del>"};
  if (bit > 2) return {};
  if (!useHtml) return kMarkers[bit];
  return std::string(closing ? "</" : "<") + kTags[bit];
}

// Groups neighbouring characters that can be written as one piece. Each turn takes at least the
// character at i, and the emphasis is recorded on the segment rather than written into its text.
std::vector<InlineSegment> splitSegments(const RichDoc& doc, const RichText& text,
                                         InlinePlace place, bool insideLink) {
  const bool inTable = place == InlinePlace::ipTable;
  const std::vector<std::uint8_t> emphasis = spaceEmphasis(text);
  std::vector<InlineSegment> out;
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::string runes;
  while (i < n) {
    const RichChar& c = text[i];
    const SegmentKind kind = segmentKind(doc, c, insideLink);
    const std::int64_t link = validLink(doc, c.link);
    InlineSegment seg;
    // Taken from the first character; the loops below only extend a run while these bits stay
    // equal, except for links, which set their own value.
    seg.emphasis = emphasis[i];
    std::size_t stop = i + 1;
    switch (kind) {
      case SegmentKind::skImage: {
        const RichLink& record = *linkRecord(doc, c.link);
        seg.text = "![" + escapeInline(record.alt, inTable) + "](" + linkDestination(record.url) +
                   linkTitle(record.title) + ")";
        seg.firstRune = '!';
        seg.lastRune = ')';
        break;
      }
      case SegmentKind::skLink: {
        // Links that follow each other with the same target and title are written as one: on
        // screen they are one already, and a pasted part of a link rejoins it. Pictures inside
        // the link are part of its text.
        const std::int64_t around = linkAround(doc, c, insideLink);
        const RichLink& target = *linkRecord(doc, around);
        // Compares the links the characters are written in, not their numbers alone, so two
        // records with equal url and title also join.
        auto sameLink = [&](const RichChar& next) {
          const std::int64_t its = linkAround(doc, next, insideLink);
          if (its == around) return true;
          const RichLink* other = linkRecord(doc, its);
          return other && other->url == target.url && other->title == target.title;
        };
        while (stop < n && sameLink(text[stop])) ++stop;
        // Emphasis over the whole link text is written around the link.
        std::uint8_t common = kEmphasisBits;
        // Keeps the bits that all characters of the link share. With "a" bold and "b" bold and
        // italic, bold goes around the link and italic stays inside it.
        for (std::size_t k = i; k < stop; ++k) common &= emphasis[k];
        RichText inner(text.begin() + static_cast<std::ptrdiff_t>(i),
                       text.begin() + static_cast<std::ptrdiff_t>(stop));
        for (RichChar& ch : inner) {
          const RichLink* own = linkRecord(doc, ch.link);
          // Pictures keep their number because the nested call needs their record for the url and
          // alt; on other characters it is cleared, so they are written as ordinary text.
          if (!own || own->kind != 1) ch.link = 0;
          // Bits written around the link are removed here, or the nested call would write them a
          // second time.
          ch.style = static_cast<RichStyle>(ch.style & ~common);
        }
        seg.text = "[" + inlineMarkdown(doc, inner, place, true) + "](" +
                   linkDestination(target.url) + linkTitle(target.title) + ")";
        seg.firstRune = '[';
        seg.lastRune = ')';
        seg.emphasis = common;
        break;
      }
      case SegmentKind::skEmptyLink: {
        const RichLink& record = *linkRecord(doc, c.link);
        seg.text = "[](" + linkDestination(record.url) + linkTitle(record.title) + ")";
        seg.firstRune = '[';
        seg.lastRune = ')';
        break;
      }
      case SegmentKind::skCode: {
        while (stop < n && (text[stop].style & rsCode) && validLink(doc, text[stop].link) == link &&
               emphasis[stop] == emphasis[i] && segmentKind(doc, text[stop], insideLink) == kind)
          ++stop;
        runes.clear();
        appendRunes(runes, text, i, stop);
        std::string code = codeSpanMarkdown(runes);
        if (inTable) {
          std::string escaped;
          // Table rows are split at bars before code spans are read, so a bar needs its backslash
          // even in code: `a|b` becomes `a\|b`.
          for (char ch : code) {
            if (ch == '|') escaped += '\\';
            escaped += ch;
          }
          code = std::move(escaped);
        }
        seg.text = std::move(code);
        seg.firstRune = '`';
        seg.lastRune = '`';
        break;
      }
      case SegmentKind::skHtml:
        // Runs also part where their emphasis changes, which the tags around them carry.
        while (stop < n && segmentKind(doc, text[stop], insideLink) == kind &&
               validLink(doc, text[stop].link) == link && emphasis[stop] == emphasis[i])
          ++stop;
        // Raw HTML goes out unescaped. To the emphasis rules it counts as punctuation at both
        // ends, whatever characters it holds.
        appendRunes(seg.text, text, i, stop);
        seg.firstRune = '<';
        seg.lastRune = '>';
        break;
      case SegmentKind::skBreak:
        // firstRune and lastRune keep their default blank, so emphasis beside a break is judged as
        // at the edge of a line.
        seg.text = lineBreakMarkdown(place);
        break;
      case SegmentKind::skPlain:
        // A picture character tied to a link record stands alone.
        if (c.rune != richImageRune || !link)
          while (stop < n && segmentKind(doc, text[stop], insideLink) == SegmentKind::skPlain &&
                 !(text[stop].rune == richImageRune && validLink(doc, text[stop].link)) &&
                 emphasis[stop] == emphasis[i])
            ++stop;
        runes.clear();
        appendRunes(runes, text, i, stop);
        seg.text = escapeInline(runes, inTable);
        // Read from the escaped text, because the marker will stand next to that: text starting
        // with "*" shows a backslash here, which is punctuation as well.
        seg.firstRune = firstRuneOf(seg.text);
        seg.lastRune = lastRuneOf(seg.text);
        break;
    }
    // A "!" written before a link would make it a picture.
    if ((kind == SegmentKind::skLink || kind == SegmentKind::skEmptyLink) && !out.empty() &&
        !out.back().text.empty() && out.back().text.back() == '!')
      out.back().text.insert(out.back().text.size() - 1, "\\");
    out.push_back(std::move(seg));
    i = stop;
  }
  return out;
}

namespace {

// Whether a marker between these two characters can open emphasis. Between "x" and "(" it cannot:
// punctuation follows, but neither a blank nor punctuation stands before.
bool leftFlanking(std::int32_t before, std::int32_t after) {
  return !isSpaceRune(after) && (!isPunctRune(after) || isSpaceRune(before) || isPunctRune(before));
}

// The mirror of leftFlanking: whether a marker between these two characters can close emphasis.
bool rightFlanking(std::int32_t before, std::int32_t after) {
  return !isSpaceRune(before) && (!isPunctRune(before) || isSpaceRune(after) || isPunctRune(after));
}

// Turns the emphasis bits per segment into spans that nest and never cross, then decides for each
// span between Markdown markers and tags.
std::vector<EmphasisSpan> emphasisSpans(const std::vector<InlineSegment>& segments) {
  std::vector<EmphasisSpan> spans;
  std::vector<std::size_t> open;  // indices into spans, in the order opened
  const std::size_t n = segments.size();
  // Runs one step past the last segment with no bits set, which closes every span still open.
  for (std::size_t j = 0; j <= n; ++j) {
    const std::uint8_t e = j < n ? segments[j].emphasis : 0;
    // Finds the outermost open span whose bit ends here. It and all spans opened after it close
    // together, since inner spans cannot outlive an outer one; bits still set are opened again
    // below. Segments with bold, bold and italic, then italic give bold 0-2, italic 1-2 and italic
    // 2-3.
    std::size_t first = open.size();
    for (std::size_t k = 0; k < open.size(); ++k) {
      if (!(e & (1u << spans[open[k]].bit))) {
        first = k;
        break;
      }
    }
    for (std::size_t k = first; k < open.size(); ++k)
      spans[open[k]].end = static_cast<std::int64_t>(j);
    open.resize(first);
    if (j == n) break;
    for (std::uint8_t bit = 0; bit < 3; ++bit) {
      if (!(e & (1u << bit))) continue;
      bool isOpen = false;
      for (std::size_t k : open) isOpen = isOpen || spans[k].bit == bit;
      if (isOpen) continue;
      open.push_back(spans.size());
      // The end of 0 is a placeholder until the closing loop sets it.
      spans.push_back({bit, static_cast<std::int64_t>(j), 0, false});
    }
  }
  for (EmphasisSpan& span : spans) {
    const auto s = static_cast<std::size_t>(span.start);
    const auto e = static_cast<std::size_t>(span.end);
    // Beyond either end of the text a blank is assumed.
    const std::int32_t beforeOpen = s > 0 ? segments[s - 1].lastRune : ' ';
    const std::int32_t afterOpen = segments[s].firstRune;
    const std::int32_t beforeClose = segments[e - 1].lastRune;
    const std::int32_t afterClose = e < n ? segments[e].firstRune : ' ';
    // Both ends must qualify, or the whole span uses tags. Bold "(a)" between "x" and "y" cannot
    // open with "**" after the "x", so it is written with strong tags.
    span.useHtml = !(leftFlanking(beforeOpen, afterOpen) && rightFlanking(beforeClose, afterClose));
  }
  return spans;
}

}  // namespace

// Writes the segments in order with the markers of their spans between them. The recursion through
// splitSegments for a link's text goes one level deep, because insideLink stops links from forming
// again.
std::string inlineMarkdown(const RichDoc& doc, const RichText& text, InlinePlace place,
                           bool insideLink) {
  const std::vector<InlineSegment> segments = splitSegments(doc, text, place, insideLink);
  const std::vector<EmphasisSpan> spans = emphasisSpans(segments);
  // Closing markers at a segment go innermost first (latest start), opening markers outermost
  // first (latest end); spans over the same segments open strikethrough, italic, bold.
  std::vector<std::size_t> closes(spans.size()), opens(spans.size());
  // Two orders over the same spans are needed, so index lists are sorted and spans stays as it is.
  for (std::size_t k = 0; k < spans.size(); ++k) closes[k] = opens[k] = k;
  std::sort(closes.begin(), closes.end(), [&](std::size_t a, std::size_t b) {
    const EmphasisSpan &x = spans[a], &y = spans[b];
    if (x.end != y.end) return x.end < y.end;
    if (x.start != y.start) return x.start > y.start;
    // The reverse of the tie rule for opening: bold and italic over the same segments open italic
    // then bold and close bold then italic.
    return x.bit < y.bit;
  });
  std::sort(opens.begin(), opens.end(), [&](std::size_t a, std::size_t b) {
    const EmphasisSpan &x = spans[a], &y = spans[b];
    if (x.start != y.start) return x.start < y.start;
    if (x.end != y.end) return x.end > y.end;
    return x.bit > y.bit;
  });
  std::string out;
  std::size_t nextClose = 0, nextOpen = 0;
  const std::size_t n = segments.size();
  for (std::size_t j = 0; j <= n; ++j) {
    const auto at = static_cast<std::int64_t>(j);
    // Closings come before openings at the same place, so a span that ends here does not wrap the
    // one that starts here. Each list is sorted by position, so one forward pass writes every
    // marker once.
    for (; nextClose < closes.size() && spans[closes[nextClose]].end == at; ++nextClose)
      out += emphasisMarker(spans[closes[nextClose]].bit, spans[closes[nextClose]].useHtml, true);
    for (; nextOpen < opens.size() && spans[opens[nextOpen]].start == at; ++nextOpen)
      out += emphasisMarker(spans[opens[nextOpen]].bit, spans[opens[nextOpen]].useHtml, false);
    if (j < n) out += segments[j].text;
  }
  return out;
}

std::string inlineMarkdown(const RichDoc& doc, const RichText& text, bool inTable) {
  return inlineMarkdown(doc, text, inTable ? InlinePlace::ipTable : InlinePlace::ipParagraph);
}

std::string listMarker(const ListLevel& level, std::int64_t number) {
  switch (level.kind) {
    case ListKind::lkOrdered:
      // richDocToMarkdown may replace the period, which it finds as the second character from the
      // end; keep the delimiter and one blank last.
      return std::to_string(number) + ". ";
    case ListKind::lkTask:
      return level.checked ? "- [x] " : "- [ ] ";
    case ListKind::lkBullet:
      break;
  }
  return "- ";
}

// As wide as the marker, so later lines of the item stay inside it: number 12 gives 4 blanks for
// "12. ". A task's box is content after "- " and adds nothing.
std::string listIndent(const ListLevel& level, std::int64_t number) {
  if (level.kind == ListKind::lkOrdered) return std::string(std::to_string(number).size() + 2, ' ');
  return "  ";
}

namespace {

// Bullets and tasks share the "-" marker, so they can stand in one list.
bool compatibleKinds(ListKind a, ListKind b) {
  auto bulletLike = [](ListKind k) { return k == ListKind::lkBullet || k == ListKind::lkTask; };
  return a == b || (bulletLike(a) && bulletLike(b));
}

}  // namespace

// Tells whether current goes on in the list previous stands in, or opens a list nested in
// previous's item. previous may be deeper: only the levels current has are compared.
bool sameList(const RichBlock& previous, const RichBlock& current) {
  const std::size_t n = current.listPath.size();
  // More than one missing level means the two blocks share no direct parent item.
  if (n == 0 || previous.listPath.size() + 1 < n) return false;
  for (std::size_t f = 0; f + 1 < n; ++f)
    if (!compatibleKinds(previous.listPath[f].kind, current.listPath[f].kind)) return false;
  // previous is one level shallower, so current opens a nested list in its item. With n of 1,
  // previous is in no list at all.
  if (previous.listPath.size() == n - 1) return n >= 2;
  return compatibleKinds(previous.listPath[n - 1].kind, current.listPath[n - 1].kind);
}

std::string escapeLineStart(std::string line) {
  if (line.empty()) return line;
  const char c = line.front();
  // These begin headings, lists, heading underlines or table rows only at a line's start. Others
  // such as "*", ">" and "_" were already escaped by escapeInline.
  if (c == '#' || c == '+' || c == '-' || c == '=' || c == '|') return "\\" + line;
  // Ordered list numbers have at most nine digits. Counting goes to ten so that a longer number
  // fails the test below; "12. x" becomes "12\. x".
  std::size_t digits = 0;
  while (digits < line.size() && digits < 10 && line[digits] >= '0' && line[digits] <= '9')
    ++digits;
  if (digits >= 1 && digits <= 9 && digits < line.size() &&
      (line[digits] == '.' || line[digits] == ')'))
    line.insert(digits, "\\");
  return line;
}

// Readers strip blanks and tabs at a line's ends. Tabs there survive as references while blanks
// are dropped, so " \ta " becomes "&#9;a".
std::string encodeEdgeTabs(std::string_view line) {
  auto edge = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t start = 0;
  while (start < line.size() && edge(line[start])) ++start;
  // On a line of only blanks and tabs start is already at the end, so the second loop adds nothing
  // and no tab is written twice.
  std::size_t stop = line.size();
  while (stop > start && edge(line[stop - 1])) --stop;
  std::string out;
  for (std::size_t i = 0; i < start; ++i)
    if (line[i] == '\t') out += "&#9;";
  out.append(line.substr(start, stop - start));
  for (std::size_t i = stop; i < line.size(); ++i)
    if (line[i] == '\t') out += "&#9;";
  return out;
}

bool isTaskMarkerLine(std::string_view line) {
  if (line.size() < 3 || line[0] != '[' || line[2] != ']') return false;
  if (line[1] != ' ' && line[1] != 'x' && line[1] != 'X') return false;
  return line.size() == 3 || line[3] == ' ' || line[3] == '\t' || line[3] == '\n';
}

// The header's column count rules: missing cells are written empty and surplus ones left out.
// Cells "a" and "b" in 3 columns give "| a | b |  |".
std::string tableRowMarkdown(const RichDoc& doc, const RichRow& row, std::size_t columns) {
  std::string out = "|";
  for (std::size_t c = 0; c < columns; ++c) {
    out += ' ';
    if (c < row.size()) out += trimUnicodeSpace(inlineMarkdown(doc, row[c], InlinePlace::ipTable));
    out += " |";
  }
  return out;
}

namespace {

// Gives at least one line, even for an empty text, and a line feed at the end adds an empty last
// line. paragraphLines reads the first and last line without a check because of this.
std::vector<std::string> cutLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

// A line of only white space would read as a blank line, or lose its ends: every such
// character but the blank is written as a character reference.
std::string whiteSpaceReferences(std::string_view line) {
  std::string out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const char32_t c = nextLenientCodePoint(line, pos);
    if (c == ' ') {
      // Blanks stay as they are; encodeEdgeTabs afterwards drops those at the ends of the line.
      out += ' ';
    } else if (c == 0xA0) {
      out += "&nbsp;";
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "&#x%X;", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

std::vector<std::string> paragraphLines(const RichDoc& doc, const RichBlock& block,
                                        const std::string& firstPrefix) {
  std::vector<std::string> lines =
      cutLines(inlineMarkdown(doc, block.text, InlinePlace::ipParagraph));
  // A break at the end of the text has no line after it to stand before: it becomes a tag.
  while (lines.size() > 1 && encodeEdgeTabs(lines.back()).empty()) {
    // For "a" and a break, the lines are "a\" and an empty one; the empty line goes, the backslash
    // is removed and "a<br>" remains.
    lines.pop_back();
    std::string& last = lines.back();
    if (!last.empty() && last.back() == '\\') last.pop_back();
    last += "<br>";
  }
  for (std::string& line : lines) {
    // Edges are cleaned before the start is escaped. With " # a" the blank goes first, and only
    // then does the "#" stand where it needs its backslash.
    line = onlyUnicodeSpace(line) ? encodeEdgeTabs(whiteSpaceReferences(line))
                                  : escapeLineStart(encodeEdgeTabs(line));
  }
  // With no quote mark or list marker before it, an empty paragraph would vanish as a blank line,
  // so it holds a reference instead. richDocToMarkdown removes such paragraphs from the end of the
  // document.
  if (lines.size() == 1 && lines[0].empty() && onlyUnicodeSpace(firstPrefix)) lines[0] = "&nbsp;";
  // A line that would read as a task box, on an item showing a bullet or number, is guarded.
  const bool markerWithoutBox = !block.listPath.empty() &&
                                block.listPath.back().kind != ListKind::lkTask &&
                                !block.listPath.back().continued;
  if (markerWithoutBox && isTaskMarkerLine(lines[0])) lines[0] = "\\" + lines[0];
  return lines;
}

std::vector<std::string> headingLines(const RichDoc& doc, const RichBlock& block) {
  std::string text(trimUnicodeSpace(inlineMarkdown(doc, block.text, InlinePlace::ipHeading)));
  // A run of "#" after a blank at the end of a heading is read as its closing marks and dropped,
  // so "a #" is written "a \#".
  if (!text.empty() && text.back() == '#') text.insert(text.size() - 1, "\\");
  // Levels outside 1 to 6 are pulled to the nearest valid one, so level 0 writes a single "#".
  std::string line(static_cast<std::size_t>(std::clamp<std::int64_t>(block.level, 1, 6)), '#');
  if (!text.empty()) line += " " + text;
  return {line};
}

std::vector<std::string> codeLines(const RichBlock& block) {
  // A backtick fence cannot carry an info string with a backtick; a tilde fence can.
  const char fenceChar = block.info.find('`') == std::string::npos ? '`' : '~';
  std::size_t longest = 0, run = 0;
  for (const RichChar& c : block.text) {
    run = c.rune == fenceChar ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // The closing fence must be at least as long as the opening one, so a fence longer than any run
  // in the code cannot be closed by it: a run of 3 gives 4.
  const std::string fence(std::max<std::size_t>(3, longest + 1), fenceChar);
  std::vector<std::string> lines{fence + block.info};
  // noLines counts only while the text is empty; text typed into such a block is still written.
  if (!(block.noLines && block.text.empty()))
    for (std::string& line : cutLines(richTextToString(block.text)))
      lines.push_back(std::move(line));
  lines.push_back(fence);
  return lines;
}

std::vector<std::string> tableLines(const RichDoc& doc, const RichBlock& block) {
  // Row 0 is the header and fixes the width for the delimiter and all later rows. Without columns
  // the table writes no line.
  const std::size_t columns = block.rows.empty() ? 0 : block.rows[0].size();
  if (columns == 0) return {};
  std::vector<std::string> lines{tableRowMarkdown(doc, block.rows[0], columns)};
  std::string delimiter = "|";
  for (std::size_t c = 0; c < columns; ++c) {
    const MdAlign align = c < block.aligns.size() ? block.aligns[c] : MdAlign::alignNone;
    delimiter += align == MdAlign::alignLeft     ? " :-- |"
                 : align == MdAlign::alignCenter ? " :-: |"
                 : align == MdAlign::alignRight  ? " --: |"
                                                 : " --- |";
  }
  lines.push_back(std::move(delimiter));
  for (std::size_t r = 1; r < block.rows.size(); ++r)
    lines.push_back(tableRowMarkdown(doc, block.rows[r], columns));
  return lines;
}

std::vector<std::string> blockLines(const RichDoc& doc, const RichBlock& block,
                                    const std::string& firstPrefix) {
  switch (block.kind) {
    case RichBlockKind::rbParagraph:
      return paragraphLines(doc, block, firstPrefix);
    case RichBlockKind::rbHeading:
      return headingLines(doc, block);
    case RichBlockKind::rbCodeBlock:
      return codeLines(block);
    case RichBlockKind::rbRule:
      // "---" directly under a paragraph line would read as a heading underline; asterisks do not.
      return {"***"};
    case RichBlockKind::rbTable:
      return tableLines(doc, block);
    case RichBlockKind::rbHtml:
      return cutLines(richTextToString(block.text));
  }
  return {};
}

void trimUnicodeSpaceAtEnd(std::string& text) {
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    const char32_t c = nextLenientCodePoint(text, pos);
    // If the last character does not reach the end of the text, the tail is malformed UTF-8 and is
    // left alone.
    if (pos != text.size() || !isUnicodeSpace(c)) return;
    text.resize(start);
  }
}

// Copies the value's bytes as they lie in memory. Use it for plain scalars only: padding in a
// struct could make equal values give different keys.
template <typename T>
void appendBits(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length goes first so that neighbouring fields cannot run together: "ab" then "c" differs
// from "a" then "bc".
void appendSized(std::string& key, std::string_view text) {
  appendBits(key, text.size());
  key.append(text);
}

// Each character, then the record of each link the text refers to.
void appendTextKey(std::string& key, const RichDoc& doc, const RichText& text) {
  // Fields are packed one by one, 4 + 1 + 8 = 13 bytes, because copying a whole RichChar would
  // bring in its padding.
  constexpr std::size_t kCharBytes =
      sizeof(std::int32_t) + sizeof(RichStyle) + sizeof(std::int64_t);
  appendBits(key, text.size());
  std::size_t at = key.size();
  key.resize(at + text.size() * kCharBytes);
  std::int64_t lastLink = 0;
  for (const RichChar& c : text) {
    std::memcpy(&key[at], &c.rune, sizeof c.rune);
    std::memcpy(&key[at + sizeof c.rune], &c.style, sizeof c.style);
    std::memcpy(&key[at + sizeof c.rune + sizeof c.style], &c.link, sizeof c.link);
    at += kCharBytes;
  }
  for (const RichChar& c : text) {
    // Skips only direct repeats: numbers 1, 1, 2, 1 write the records 1, 2, 1. That is longer than
    // needed but still the same key for the same text.
    if (c.link == 0 || c.link == lastLink) continue;
    lastLink = c.link;
    const RichLink* record = linkRecord(doc, c.link);
    // Tells a number without an entry from one with a record, as the two are written differently.
    appendBits(key, record != nullptr);
    if (!record) continue;
    appendBits(key, record->kind);
    appendSized(key, record->url);
    appendSized(key, record->title);
    appendSized(key, record->alt);
    // A picture inside a link is written with that link's target and title.
    const RichLink* around = record->kind == 1 ? linkRecord(doc, record->inLink) : nullptr;
    // 0 and 1 are record kinds, so 2 marks that no link surrounds this one.
    appendBits(key, around ? around->kind : std::uint8_t{2});
    if (!around) continue;
    appendSized(key, around->url);
    appendSized(key, around->title);
  }
}

// Everything blockLines reads.
void blockKey(const RichDoc& doc, const RichBlock& block, const std::string& firstPrefix,
              std::string& key) {
  // A field that blockLines starts to read must be added here as well, or a changed block would
  // get its old lines back.
  key.clear();
  appendSized(key, firstPrefix);
  appendBits(key, block.kind);
  appendBits(key, block.level);
  appendSized(key, block.info);
  appendBits(key, block.noLines);
  appendBits(key, block.listPath.size());
  if (!block.listPath.empty()) {
    // Only the last level is read directly, by paragraphLines. Other levels and the quote depth
    // affect the lines only through firstPrefix, which is already in the key.
    appendBits(key, block.listPath.back().kind);
    appendBits(key, block.listPath.back().continued);
  }
  appendTextKey(key, doc, block.text);
  appendBits(key, block.rows.size());
  for (const RichRow& row : block.rows) {
    appendBits(key, row.size());
    for (const RichText& cell : row) appendTextKey(key, doc, cell);
  }
  appendBits(key, block.aligns.size());
  for (const MdAlign align : block.aligns) appendBits(key, align);
}

// The reference points into the cache and holds until the entry is erased; adding other entries
// does not move it. Equal blocks with equal prefixes share one entry.
const std::vector<std::string>& cachedBlockLines(const RichDoc& doc, const RichBlock& block,
                                                 const std::string& firstPrefix,
                                                 RichMarkdownCache& cache) {
  blockKey(doc, block, firstPrefix, cache.key);
  auto found = cache.blocks.find(cache.key);
  if (found == cache.blocks.end())
    found =
        cache.blocks
            .emplace(cache.key, RichMarkdownCache::Lines{blockLines(doc, block, firstPrefix), 0})
            .first;
  // Marks the entry as used in this writing, so the clean-up at the end of richDocToMarkdown keeps
  // it.
  found->second.pass = cache.pass;
  return found->second.lines;
}

bool endsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string richDocToMarkdown(const RichDoc& doc, RichMarkdownCache* cache) {
  // Must happen before the first lookup, so that entries stamped now differ from those of earlier
  // writings.
  if (cache) ++cache->pass;
  const std::vector<std::int64_t> ordered = orderedListNumbers(doc.blocks);
  std::string out;
  std::vector<std::int64_t> previousNumbers, numbers;
  std::string previousDelimiters, delimiters;
  const RichBlock* previous = nullptr;
  std::int64_t itemQuote = 0, previousInnerQuote = 0;
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
    const RichBlock& block = *doc.blocks[i];
    const std::vector<ListLevel>& path = block.listPath;
    const std::size_t levels = path.size();
    numbers.assign(levels, 1);
    for (std::size_t f = 0; f < levels; ++f) {
      const bool inner = f + 1 == levels;
      // An outer level, or an item that goes on, takes over the number of the block before, so its
      // indent matches the marker already written: item 10 needs 4 blanks, not 3.
      if (previous && f < previous->listPath.size() && (path[f].continued || !inner))
        numbers[f] = previousNumbers[f];
    }
    if (levels && path.back().kind == ListKind::lkOrdered && !path.back().continued)
      numbers.back() = std::max<std::int64_t>(ordered[i], 0);
    // An ordered list that starts right after another at its level would join it: it takes the
    // other delimiter, which begins a new list.
    delimiters.assign(levels, '.');
    for (std::size_t f = 0; f < levels; ++f) {
      const bool hadLevel =
          previous && f < previous->listPath.size() && previous->quoteDepth == block.quoteDepth;
      if (hadLevel) delimiters[f] = previousDelimiters[f];
      // start is set on a list's first item only, so later items keep the delimiter taken over
      // above.
      const bool opensList = f + 1 == levels && path[f].kind == ListKind::lkOrdered &&
                             !path[f].continued && path[f].start != 0;
      if (!opensList) continue;
      const bool joins = hadLevel && previous->listPath[f].kind == ListKind::lkOrdered &&
                         sameList(*previous, block);
      // Alternates between the two delimiters: three ordered lists in a row are written with "1.",
      // "1)" and "1.".
      delimiters[f] = joins && previousDelimiters[f] == '.' ? ')' : '.';
    }

    // A continuation block quoted deeper than its item's first block is a quote inside the
    // item: those quote markers follow the item's indent.
    if (levels == 0 || !path.back().continued) itemQuote = block.quoteDepth;
    // Keeps innerQuote from going negative when a block is quoted less deeply than its item. For
    // an item "1." at depth 1 and a continuation at depth 2, innerQuote is 1 and the prefix is ">
    // ", three blanks, then "> ".
    itemQuote = std::min(itemQuote, block.quoteDepth);
    const std::int64_t innerQuote = levels ? block.quoteDepth - itemQuote : 0;
    std::string firstPrefix, restPrefix;
    for (std::int64_t d = 0; d < block.quoteDepth - innerQuote; ++d) firstPrefix += "> ";
    restPrefix = firstPrefix;
    // Every item that opens here shows its marker, so an item whose first block is a nested
    // list reads back as one.
    for (std::size_t f = 0; f < levels; ++f) {
      const bool marker = !path[f].continued;
      std::string shown =
          marker ? listMarker(path[f], numbers[f]) : listIndent(path[f], numbers[f]);
      // The marker ends in the delimiter and a blank, so size - 2 is the delimiter.
      if (marker && path[f].kind == ListKind::lkOrdered) shown[shown.size() - 2] = delimiters[f];
      firstPrefix += shown;
      restPrefix += listIndent(path[f], numbers[f]);
    }
    for (std::int64_t d = 0; d < innerQuote; ++d) {
      firstPrefix += "> ";
      restPrefix += "> ";
    }

    if (previous) {
      // No blank line is put between an item and a paragraph or heading before it in the same
      // list; other pairs of blocks are separated.
      const bool tight = levels && !path.back().continued &&
                         previous->quoteDepth == block.quoteDepth &&
                         (previous->kind == RichBlockKind::rbParagraph ||
                          previous->kind == RichBlockKind::rbHeading) &&
                         sameList(*previous, block);
      if (!tight) {
        // The separating line carries only the quote marks both blocks share outside their items.
        // Fewer would end the common quote, and more would extend the deeper one.
        const std::int64_t depth =
            std::min(previous->quoteDepth - previousInnerQuote, block.quoteDepth - innerQuote);
        out.append(static_cast<std::size_t>(std::max<std::int64_t>(0, depth)), '>');
        out += '\n';
      }
    }

    // Holds the lines only when there is no cache; it is declared out here because the reference
    // below may point to it.
    std::vector<std::string> written;
    if (!cache) written = blockLines(doc, block, firstPrefix);
    const std::vector<std::string>& lines =
        cache ? cachedBlockLines(doc, block, firstPrefix, *cache) : written;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string& prefix = k == 0 ? firstPrefix : restPrefix;
      // A prefix alone would leave blanks at the end of the line; content is written whole.
      if (lines[k].empty() && onlyUnicodeSpace(prefix)) {
        out += '\n';
        continue;
      }
      out += prefix;
      out += lines[k];
      out += '\n';
    }
    // Swapping keeps both buffers in use; assign refills them for the next block.
    previousNumbers.swap(numbers);
    previousDelimiters.swap(delimiters);
    previous = &block;
    previousInnerQuote = innerQuote;
  }
  if (cache) {
    const std::uint64_t pass = cache->pass;
    // Drops the lines of blocks that were changed or removed, so the cache stays as large as the
    // last document written.
    std::erase_if(cache->blocks, [pass](const auto& entry) { return entry.second.pass != pass; });
  }
  // Empty paragraphs at the end are removed together with the blank line before them. The 7 bytes
  // are "&nbsp;" and its line feed; cutting back to one line feed lets the next turn test the
  // paragraph before.
  while (endsWith(out, "&nbsp;\n")) {
    out.resize(out.size() - 7);
    while (endsWith(out, "\n\n")) out.pop_back();
  }
  trimUnicodeSpaceAtEnd(out);
  // The trim took every line feed at the end, so exactly one is put back; a document without
  // content stays an empty string.
  if (!out.empty()) out += '\n';
  return out;
}

}  // namespace torlen
