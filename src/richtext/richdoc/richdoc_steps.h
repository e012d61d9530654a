#pragma once

// Steps of the Markdown reader and writer that their tests call.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "richtext/richdoc/richdoc.h"

namespace torlen {

// One piece of a text's inline Markdown. firstRune and lastRune are what the emphasis rules
// see at its ends; emphasis holds the rsBold, rsItalic and rsStrike bits around it.
struct InlineSegment {
  std::string text;
  std::int32_t firstRune = ' ';
  std::int32_t lastRune = ' ';
  std::uint8_t emphasis = 0;
};

// One stretch of segments sharing an emphasis bit (0 bold, 1 italic, 2 strikethrough), from
// segment start up to segment end.
struct EmphasisSpan {
  std::uint8_t bit = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool useHtml = false;
};

// Where an inline text stands: a table cell escapes bars, and a heading or a cell writes a
// line break as a tag.
enum class InlinePlace : std::uint8_t { ipParagraph, ipHeading, ipTable };

// Appends the characters of richTextFromString to a text.
void appendRichChars(RichText& out, std::string_view utf8, RichStyle style, std::int64_t link);

// insideLink: the text is a link's own, whose pictures are written without the link around them.
std::string inlineMarkdown(const RichDoc& doc, const RichText& text, InlinePlace place,
                           bool insideLink = false);
std::vector<InlineSegment> splitSegments(const RichDoc& doc, const RichText& text,
                                         InlinePlace place, bool insideLink = false);
// One emphasis byte per character: white space keeps only the bits of both neighbours.
std::vector<std::uint8_t> spaceEmphasis(const RichText& text);
std::string escapeInline(std::string_view text, bool inTable);
std::string linkDestination(std::string_view url);
std::string linkTitle(std::string_view title);
std::string codeSpanMarkdown(std::string_view code);
std::string emphasisMarker(std::uint8_t bit, bool useHtml, bool closing);
std::string listMarker(const ListLevel& level, std::int64_t number);
std::string listIndent(const ListLevel& level, std::int64_t number);
bool sameList(const RichBlock& previous, const RichBlock& current);
std::string escapeLineStart(std::string line);
std::string encodeEdgeTabs(std::string_view line);
std::string tableRowMarkdown(const RichDoc& doc, const RichRow& row, std::size_t columns);
// The line-start test by which the reader takes "[ ]", "[x]" or "[X]" as a task box.
bool isTaskMarkerLine(std::string_view line);

}  // namespace torlen
