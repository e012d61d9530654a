#pragma once

// The passes that turn a manual chapter into what the book needs: heading ids taken out of their
// attribute blocks, framed boxes turned into block ranges of the chapter's document, and link
// targets turned into "help:" references. They keep no state between chapters, and none fails
// on any text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "richtext/layout/layout.h"
#include "richtext/richdoc/richdoc.h"

namespace torlen {

// The chapter's text without the attribute blocks, and per heading line in text order its id
// list (empty for a heading without ids) and the line as rewritten.
struct HeadingIds {
  std::string text;
  std::vector<std::vector<std::string>> idLists;
  std::vector<std::string> headingLines;
};

// A heading line without its attribute block, and the ids found in it.
struct HeadingAttrs {
  std::string line;
  std::vector<std::string> ids;
};

// The chapter's document without its box markers, and the boxes in the order of their openers.
// A box's colour is its style: 11 for the warning kinds, 1 for the others.
struct HelpBoxes {
  RichDocRef doc;
  std::vector<RichBox> boxes;
};

inline constexpr std::uint8_t kHelpBoxPlain = 1;
inline constexpr std::uint8_t kHelpBoxWarning = 11;

HeadingIds extractHeadingIds(std::string_view markdown);
// A line that opens or closes a code fence: "```" or "~~~" after stripping.
bool isFenceLine(std::string_view line);
// 1 to 6 '#' after at most 3 bytes of white space, then a space, a tab or the end.
bool isHeadingLine(std::string_view line);
HeadingAttrs parseHeadingAttrs(std::string_view line);
// The plain text a heading line shows: without its '#' runs, read as Markdown, stripped.
std::string headingLineTitle(std::string_view line);

// The text with every ":::" line replaced by a box comment set off by empty lines.
std::string markHelpBoxes(std::string_view markdown);
HelpBoxes convertHelpBoxes(std::string_view markdown);
std::uint8_t helpBoxStyle(std::string_view kind);
// Targets inside the manual become "help:" references; anchors, web and mail targets stay.
std::string helpLinkTarget(std::string_view target);

// The text's lines, split at "\r\n", "\n" or "\r"; a trailing line end leaves an empty last line.
std::vector<std::string_view> splitHelpLines(std::string_view text);
// The characters of a rich text as UTF-8, inline pictures left out.
std::string richPlainText(const RichText& text);

}  // namespace torlen
