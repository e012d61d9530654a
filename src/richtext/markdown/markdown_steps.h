#pragma once

// The steps of the Markdown parser that its tests call; callers outside the parser use
// markdown.h only.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode_case.h"
#include "richtext/markdown/markdown.h"

namespace torlen {

// Tree edits of the inline phase, each constant in cost or linear in the nodes moved.
void insertMdAfter(MdNode& node, MdNodeRef sibling);
void insertMdBefore(MdNode& node, MdNodeRef sibling);
// Moves the siblings first..last (same parent, in order) to the end of into's children.
void moveMdSiblingsInto(MdNode* first, MdNode* last, MdNode& into);

// Containers (block quotes, list items; a list with its item counts once) allowed around any
// line. A deeper start is read as text, which keeps every walk over the open blocks short.
inline constexpr int kMdMaxContainers = 32;
// Cells a parse may add to table rows shorter than their header.
inline constexpr std::int64_t kMdMaxMadeUpCells = 100000;
// Bytes between the brackets of a link label.
inline constexpr std::int64_t kMdMaxLabelBytes = 999;
// Nested unescaped parentheses in a raw link destination.
inline constexpr int kMdMaxDestinationParens = 32;

// ---- Character references, escapes, label folding, classes ----

inline bool isMdSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
inline bool isMdLineEnd(char c) { return c == '\n' || c == '\r'; }
inline bool isMdWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isHtmlWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
inline bool isAsciiPunct(char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}
inline bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiAlnum(char c) { return isAsciiLetter(c) || isAsciiDigit(c); }
inline bool isHexDigit(char c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The packed table of named character references: "name=hex[,hex];" sorted by name.
std::string_view packedHtmlEntities();
// Builds the name-to-text table from the packed text.
std::unordered_map<std::string, std::string> loadHtmlEntities();
// The text of a named reference (without '&' and ';'); empty when there is none.
std::string_view lookupEntity(std::string_view name);
struct MdCharRef {
  std::int64_t used = 0;  // 0 when no reference starts at the '&'
  std::string text;
};
MdCharRef scanCharRef(std::string_view text, std::size_t amp);
// Resolves backslash escapes and character references.
std::string unescapeMarkdown(std::string_view text);
// The key of a link label in the MdRefMap.
std::string foldLinkLabel(std::string_view label);
// The code point at a byte index, read leniently; surrogates and values above U+10FFFF become
// U+FFFD.
char32_t runeAtIndex(std::string_view text, std::size_t index);
std::string_view trimMdWhitespace(std::string_view text);

// ---- HTML blocks and tags ----

int htmlBlockStartType(std::string_view text, bool inParagraph);
bool htmlBlockEnds(int type, std::string_view text);
std::optional<std::size_t> scanTagName(std::string_view text, std::size_t pos);
// Remembers searches that ran to the end of one text, so that repeated starts in it do not
// search again: a closer not found from one position is not found from any later one.
struct MdScanMemo {
  std::size_t noQuoteFrom[2] = {std::string_view::npos, std::string_view::npos};  // " and '
  std::size_t noTitleCloseFrom[3] = {std::string_view::npos, std::string_view::npos,
                                     std::string_view::npos};  // " ' )
  std::size_t noAngleCloseFrom = std::string_view::npos;
  std::size_t noHtmlCloseFrom[4] = {std::string_view::npos, std::string_view::npos,
                                    std::string_view::npos,
                                    std::string_view::npos};  // ?> --> ]]> >
};
std::int64_t scanOpenTag(std::string_view text, std::size_t lt, MdScanMemo* memo = nullptr);
std::int64_t scanClosingTag(std::string_view text, std::size_t lt);

// ---- Tables ----

std::vector<MdAlign> scanDelimiterRow(std::string_view text);
std::vector<std::string> splitTableCells(std::string_view row);

// ---- Link reference definitions and link scanners ----

std::int64_t scanLinkLabel(std::string_view text, std::size_t pos);
struct MdScanned {
  std::int64_t used = -1;  // -1 when there is none
  std::string text;
};
MdScanned scanLinkDestination(std::string_view text, std::size_t pos, MdScanMemo* memo = nullptr);
MdScanned scanLinkTitle(std::string_view text, std::size_t pos, MdScanMemo* memo = nullptr);
std::int64_t scanReferenceDef(std::string_view text, std::size_t pos, MdRefMap& refs);
bool takeReferenceDefs(MdNode& paragraph, MdRefMap& refs);

// ---- Block parser ----

struct MdListMarker {
  bool ordered = false;
  std::int64_t start = 0;
  char delimiter = 0;
  char bulletChar = 0;
  std::int32_t markerOffset = 0;
  std::int32_t markerWidth = 0;
};

struct MdBlockParser {
  MdNodeRef root = newMdNode(MdNodeKind::mdDocument);
  MdNode* deepest = root.get();
  MdNode* deepestAtLineStart = root.get();
  std::string line;
  std::int64_t lineNumber = 0;
  std::size_t pos = 0;
  std::int64_t col = 0;
  std::size_t firstNonSpace = 0;
  std::int64_t firstNonSpaceCol = 0;
  std::int64_t indent = 0;
  bool indented = false;
  bool blank = false;
  bool tabPartlyUsed = false;
  bool staleClosed = false;
  MdNode* lastMatched = nullptr;
  MdRefMap refMap;
  // Containers around the current scan position, and cells added to short table rows so far.
  int containerDepth = 0;
  std::int64_t madeUpCells = 0;
};

void feedMdLine(MdBlockParser& parser, std::string_view line);
void closeMdBlock(MdBlockParser& parser, MdNode& block);
// Closes every open block, deepest first.
void finishMdBlocks(MdBlockParser& parser);
inline void disposeMdBlockParser(MdBlockParser& parser) { parser = MdBlockParser{}; }
int scanSetextUnderline(std::string_view text);
bool scanThematicBreak(std::string_view text);

struct MdBlocks {
  MdNodeRef root;
  MdRefMap refMap;
  // Cells the table rule allowed for short rows, for the inline pass to make.
  std::int64_t madeUpCells = 0;
};
// Line endings, lines, feeding and closing: the tree before the inline pass.
MdBlocks parseMdBlocks(std::string_view text);

// ---- Inline parser ----

struct MdDelimiter {
  char delimChar = 0;
  std::int64_t count = 0;
  std::int64_t origCount = 0;
  MdNode* textNode = nullptr;
  MdDelimiter* previous = nullptr;
  MdDelimiter* next = nullptr;
  bool canOpen = false;
  bool canClose = false;
};

struct MdBracket {
  MdNode* textNode = nullptr;
  MdBracket* previous = nullptr;
  MdDelimiter* previousDelimiter = nullptr;
  std::int64_t position = 0;
  bool image = false;
  bool active = true;
  bool bracketAfter = false;
};

// Reference links of one parse may copy at most this many url and title bytes, or the input's
// length when that is more; later references stay text.
inline constexpr std::int64_t kMdMinReferenceBudget = 100000;

struct MdInlineParser {
  std::string input;
  std::size_t pos = 0;
  MdDelimiter* delimiters = nullptr;
  MdBracket* brackets = nullptr;
  const MdRefMap* refMap = nullptr;
  // Bytes that reference links may still copy, shared by every inline parse of one document.
  std::int64_t* referenceBudget = nullptr;
  MdScanMemo memo;
  // The stack entries live here; the stacks link them.
  std::deque<MdDelimiter> delimiterPool;
  std::deque<MdBracket> bracketPool;
  // Backtick runs of the input by length: their starts, and how far the search has come.
  bool backticksIndexed = false;
  std::unordered_map<std::size_t, std::pair<std::vector<std::size_t>, std::size_t>> backtickRuns;
};
inline void disposeMdInlineParser(MdInlineParser& parser) { parser = MdInlineParser{}; }

MdNodeRef newMdText(std::string text);
char peekMdChar(const MdInlineParser& parser);
void parseMdInlines(MdInlineParser& parser, MdNode& container);
void handleMdNewline(MdInlineParser& parser, MdNode& container);
void handleMdBackslash(MdInlineParser& parser, MdNode& container);
void handleMdEntity(MdInlineParser& parser, MdNode& container);
void handleMdBackticks(MdInlineParser& parser, MdNode& container);
void handleMdText(MdInlineParser& parser, MdNode& container);
std::int64_t scanInlineHtml(MdInlineParser& parser, std::size_t pos);
bool handleMdInlineHtml(MdInlineParser& parser, MdNode& container);

// Emphasis and strikethrough.
bool isMdUnicodeSpace(char32_t c);
bool isUnicodePunct(char32_t c);
struct MdDelimiterRun {
  std::int64_t length = 0;
  bool canOpen = false;
  bool canClose = false;
};
MdDelimiterRun scanDelimiterRun(const MdInlineParser& parser, char ch);
void handleMdDelimiter(MdInlineParser& parser, char ch, MdNode& container);
void processEmphasis(MdInlineParser& parser, MdDelimiter* stackBottom);
void removeMdDelimiter(MdInlineParser& parser, MdDelimiter* entry);
int openersBottomKey(const MdDelimiter& closer);

// Links and images.
void pushMdBracket(MdInlineParser& parser, MdNode* textNode, std::int64_t position, bool image);
void handleMdOpenBracket(MdInlineParser& parser, MdNode& container);
void handleMdBang(MdInlineParser& parser, MdNode& container);
void handleMdCloseBracket(MdInlineParser& parser, MdNode& container);

// Autolinks and the inline pass.
bool handleMdAutolink(MdInlineParser& parser, MdNode& container);
std::int64_t autolinkTrailingTrim(std::string_view candidate);
void mergeMdTexts(MdNode& node);
void linkifyMdTexts(MdNode& node);
void parseInlineContent(MdNode& node, std::string_view text, const MdRefMap& refMap,
                        bool extendedAutolinks, std::int64_t* referenceBudget);
void processMdInlines(MdNode& node, const MdRefMap& refMap, bool extendedAutolinks,
                      std::int64_t* referenceBudget);

}  // namespace torlen
