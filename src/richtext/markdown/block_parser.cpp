/*
 * Turns Markdown text into a tree of block nodes, line by line, leaving paragraph and heading text
 * as raw content. parseMdBlocks cuts the text into lines, feedMdLine places each one, and
 * finishMdBlocks closes what is still open. For a line, feedMdLine walks the open blocks to see
 * which continue, then looks for new block starts, then hands the remaining text to the tip. The
 * helpers share one MdBlockParser, where pos and col are the read position and deepest is the open
 * tip. Unmatched blocks stay open until the line proves not to be a lazy paragraph continuation,
 * so closeStaleBlocks has to run before a block is added.
 */
#include <algorithm>

#include "richtext/markdown/markdown_steps.h"

namespace torlen {

namespace {

using K = MdNodeKind;

bool isContainerKind(K kind) { return kind == K::mdBlockQuote || kind == K::mdListItem; }

char charAt(const MdBlockParser& p, std::size_t i) { return i < p.line.size() ? p.line[i] : '\0'; }

bool atLineEnd(const MdBlockParser& p, std::size_t i) {
  return i >= p.line.size() || isMdLineEnd(p.line[i]);
}

// Looks ahead without moving pos or col. The indent is counted in columns from the current col, so
// it is relative to the container prefix already consumed. With col 0, a space and then a tab
// reach column 4, which makes the line indented.
void scanIndent(MdBlockParser& p) {
  std::size_t i = p.pos;
  std::int64_t col = p.col;
  // Tab stops lie at multiples of 4 in the whole line. If an earlier step used up part of a tab,
  // pos still points at that tab and this gives only the columns left in it.
  std::int64_t toTab = 4 - (col % 4);
  while (i < p.line.size()) {
    const char c = p.line[i];
    if (c == ' ') {
      ++i;
      ++col;
      if (--toTab == 0) toTab = 4;
    } else if (c == '\t') {
      ++i;
      col += toTab;
      toTab = 4;
    } else {
      break;
    }
  }
  p.firstNonSpace = i;
  p.firstNonSpaceCol = col;
  p.indent = col - p.col;
  p.indented = p.indent >= 4;
  p.blank = atLineEnd(p, i);
}

// Moves past count columns or count bytes, stopping early at the end of the line. Callers use
// bytes for markers such as '>' or '#', and columns for indentation, where a tab may have to be
// split.
void advanceBy(MdBlockParser& p, std::int64_t count, bool byColumns) {
  while (count > 0 && p.pos < p.line.size()) {
    if (p.line[p.pos] == '\t') {
      const std::int64_t toTab = 4 - (p.col % 4);
      if (byColumns) {
        // A split tab stays under pos while col moves into it. At col 1 a tab is 3 columns wide,
        // so taking 1 column leaves col at 2, pos unchanged and tabPartlyUsed set.
        p.tabPartlyUsed = toTab > count;
        const std::int64_t step = std::min(count, toTab);
        p.col += step;
        if (!p.tabPartlyUsed) ++p.pos;
        count -= step;
      } else {
        p.tabPartlyUsed = false;
        p.col += toTab;
        ++p.pos;
        --count;
      }
    } else {
      p.tabPartlyUsed = false;
      ++p.pos;
      ++p.col;
      --count;
    }
  }
}

void moveToFirstNonSpace(MdBlockParser& p) {
  p.pos = p.firstNonSpace;
  p.col = p.firstNonSpaceCol;
  p.tabPartlyUsed = false;
}

void moveToLineEnd(MdBlockParser& p) {
  p.pos = p.line.size();
  p.tabPartlyUsed = false;
}

// Adds the rest of the line to the open tip, with one '\n' for the line end that parseMdBlocks cut
// off. Code that later splits content into lines relies on that newline.
void appendLineToTip(MdBlockParser& p) {
  std::string& content = p.deepest->content;
  if (p.tabPartlyUsed) {
    ++p.pos;
    // The unused columns of a split tab become spaces, since the tab itself can't be copied in
    // part. With col at 2, two spaces are written.
    content.append(static_cast<std::size_t>(4 - (p.col % 4)), ' ');
    p.tabPartlyUsed = false;
  }
  if (p.pos < p.line.size()) content.append(p.line, p.pos, std::string::npos);
  content += '\n';
}

// Closes the blocks that the current line did not continue, from the old tip upwards to
// lastMatched. The staleClosed flag makes further calls for the same line do nothing, so each
// block start can call it freely.
void closeStaleBlocks(MdBlockParser& p) {
  if (p.staleClosed) return;
  while (p.deepestAtLineStart != p.lastMatched) {
    // The parent is read first because closing can unlink a paragraph from the tree.
    MdNode* parent = p.deepestAtLineStart->parent;
    closeMdBlock(p, *p.deepestAtLineStart);
    p.deepestAtLineStart = parent;
  }
  p.staleClosed = true;
}

// Appends an open node under the tip and makes it the new tip. A tip that can't hold the kind is
// closed and its parent is tried, so the loop relies on some ancestor accepting the kind.
MdNode& addBlockChild(MdBlockParser& p, K kind) {
  while (!mdCanContain(p.deepest->kind, kind)) closeMdBlock(p, *p.deepest);
  MdNodeRef node = newMdNode(kind);
  node->startLine = p.lineNumber;
  MdNode* raw = node.get();
  appendMdChild(*p.deepest, std::move(node));
  p.deepest = raw;
  return *raw;
}

// Follows last children down through lists and items only, because a blank line at the end of a
// nested list also counts as one at the end of the item around it.
bool endsWithBlankLine(const MdNode* block) {
  while (block) {
    if (block->lastLineBlank) return true;
    if (block->kind != K::mdList && block->kind != K::mdListItem) return false;
    block = block->lastChild;
  }
  return false;
}

// Reads a bullet or number marker and, on success, leaves the position where the item's content
// begins. The failing returns all come before the first move, so a rejected marker leaves pos and
// col untouched.
std::optional<MdListMarker> scanListMarker(MdBlockParser& p, const MdNode& container) {
  if (p.indent > 3) return std::nullopt;
  const bool inParagraph = container.kind == K::mdParagraph;
  std::size_t i = p.firstNonSpace;
  MdListMarker marker;
  const char c = charAt(p, i);
  if (c == '-' || c == '+' || c == '*') {
    marker.bulletChar = c;
    ++i;
  } else if (isAsciiDigit(c)) {
    const std::size_t from = i;
    // At most nine digits are taken. A tenth digit then sits where '.' or ')' is expected, and the
    // marker is rejected.
    while (i < p.line.size() && isAsciiDigit(p.line[i]) && i - from < 9) {
      marker.start = marker.start * 10 + (p.line[i] - '0');
      ++i;
    }
    const char d = charAt(p, i);
    if (d != '.' && d != ')') return std::nullopt;
    // Within a paragraph only a plain "1" may start an ordered list, so a wrapped line that
    // happens to begin with "1986." stays text.
    if (inParagraph && !(i - from == 1 && p.line[from] == '1')) return std::nullopt;
    marker.ordered = true;
    marker.delimiter = d;
    ++i;
  } else {
    return std::nullopt;
  }
  if (i < p.line.size() && !isMdWhitespace(p.line[i])) return std::nullopt;
  if (inParagraph) {
    // An empty item can't interrupt a paragraph either, so there must be something after the
    // marker.
    std::size_t j = i;
    while (j < p.line.size() && isMdSpaceOrTab(p.line[j])) ++j;
    if (atLineEnd(p, j)) return std::nullopt;
  }
  const std::int64_t markerLength = static_cast<std::int64_t>(i - p.firstNonSpace);
  marker.markerOffset = static_cast<std::int32_t>(p.indent);
  moveToFirstNonSpace(p);
  advanceBy(p, markerLength, false);
  // The padding is probed one column at a time, up to six columns, and the position is kept so
  // that the probe can be undone.
  const std::size_t savedPos = p.pos;
  const std::int64_t savedCol = p.col;
  const bool savedTab = p.tabPartlyUsed;
  while (p.col - savedCol <= 5 && isMdSpaceOrTab(charAt(p, p.pos))) advanceBy(p, 1, true);
  const std::int64_t passed = p.col - savedCol;
  // With five or more columns of padding, one belongs to the marker and the rest is the indent of
  // a code block inside the item. An item with no text on this line also gets a padding of one.
  // Otherwise the whole padding counts: "1.  x" has a marker of 2 and a padding of 2, so the width
  // is 4.
  if (passed >= 5 || passed < 1 || atLineEnd(p, p.pos)) {
    marker.markerWidth = static_cast<std::int32_t>(markerLength + 1);
    p.pos = savedPos;
    p.col = savedCol;
    p.tabPartlyUsed = savedTab;
    if (passed > 0) advanceBy(p, 1, true);
  } else {
    marker.markerWidth = static_cast<std::int32_t>(markerLength + passed);
  }
  return marker;
}

// The start number is left out, since later items carry other numbers. A change of bullet or of
// '.' to ')' begins a new list.
bool listsMatch(const MdNode& list, const MdListMarker& marker) {
  return list.ordered == marker.ordered && list.delimiter == marker.delimiter &&
         list.bulletChar == marker.bulletChar;
}

std::string headingText(std::string_view rest) {
  while (!rest.empty() && isMdLineEnd(rest.back())) rest.remove_suffix(1);
  while (!rest.empty() && isMdSpaceOrTab(rest.back())) rest.remove_suffix(1);
  std::size_t run = rest.size();
  while (run > 0 && rest[run - 1] == '#') --run;
  // A closing run of '#' is dropped only after a space or when nothing precedes it. " Title ##"
  // gives "Title", while " C#" keeps its sign.
  if (run < rest.size() && (run == 0 || isMdSpaceOrTab(rest[run - 1]))) rest = rest.substr(0, run);
  while (!rest.empty() && isMdSpaceOrTab(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && isMdSpaceOrTab(rest.back())) rest.remove_suffix(1);
  return std::string(rest);
}

// Cells a table body line lacks against the header.
std::int64_t missingCells(const MdNode& table, std::string_view line) {
  const auto cells = static_cast<std::int64_t>(splitTableCells(line).size());
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(table.alignments.size()) - cells);
}

// 0 matched, 1 not matched, 2 matched and the line is used up.
int matchContinuation(MdBlockParser& p, MdNode& block) {
  switch (block.kind) {
    case K::mdDocument:
    case K::mdList:
      return 0;
    case K::mdBlockQuote:
      if (!p.indented && charAt(p, p.firstNonSpace) == '>') {
        moveToFirstNonSpace(p);
        advanceBy(p, 1, false);
        // One column after '>' belongs to the marker. If it comes from a tab, the tab's other
        // columns still count as indent for the quoted content.
        if (isMdSpaceOrTab(charAt(p, p.pos))) advanceBy(p, 1, true);
        return 0;
      }
      return 1;
    case K::mdListItem:
      if (p.blank) {
        // An item that began with an empty line ends if the next line is blank too. An item that
        // has children carries on over blank lines.
        if (!block.firstChild) return 1;
        moveToFirstNonSpace(p);
        return 0;
      }
      // Content has to reach the column where the item's text began. For "- a" that is 0 + 2, so a
      // following line needs two columns of indent to stay in the item.
      if (p.indent >= block.markerOffset + block.markerWidth) {
        advanceBy(p, block.markerOffset + block.markerWidth, true);
        return 0;
      }
      return 1;
    case K::mdParagraph:
      return p.blank ? 1 : 0;
    case K::mdTable:
      if (p.blank) return 1;
      // A row that would make up too many cells ends the table instead.
      if (p.madeUpCells + missingCells(block, std::string_view(p.line).substr(p.firstNonSpace)) >
          kMdMaxMadeUpCells) {
        return 1;
      }
      return 0;
    case K::mdCodeBlock:
      if (block.fenced) {
        if (p.indent <= 3 && charAt(p, p.firstNonSpace) == block.fenceChar) {
          std::size_t i = p.firstNonSpace;
          while (i < p.line.size() && p.line[i] == block.fenceChar) ++i;
          // The closing fence must be at least as long as the opening one, so three backticks
          // inside a block opened with four are content. Result 2 keeps the fence line itself out
          // of the literal.
          if (static_cast<std::int64_t>(i - p.firstNonSpace) >= block.fenceLength) {
            while (i < p.line.size() && isMdSpaceOrTab(p.line[i])) ++i;
            if (atLineEnd(p, i)) {
              closeMdBlock(p, block);
              return 2;
            }
          }
        }
        // Removes at most as much indent as the opening fence had, so code indented along with its
        // fence lines up again and deeper indent is kept.
        for (std::int32_t i = block.fenceOffset; i > 0 && isMdSpaceOrTab(charAt(p, p.pos)); --i) {
          advanceBy(p, 1, true);
        }
        return 0;
      }
      if (p.indent >= 4) {
        advanceBy(p, 4, true);
        return 0;
      }
      // Blank lines with less indent stay inside the block as empty lines. Those at its end are
      // cut off in closeMdBlock.
      if (p.blank) {
        moveToFirstNonSpace(p);
        return 0;
      }
      return 1;
    case K::mdHtmlBlock:
      // Types 6 and 7 end at a blank line. The others go on until feedMdLine finds their end
      // condition or an enclosing block closes.
      return p.blank && (block.htmlBlockType == 6 || block.htmlBlockType == 7) ? 1 : 0;
    default:
      return 1;
  }
}

// The table start: the paragraph's last line becomes the header of a new table.
bool tryTableStart(MdBlockParser& p, MdNode& paragraph) {
  // No alignments means that the line is not a delimiter row. The checks up to the cell count
  // change nothing, so a refusal leaves the paragraph as it was.
  std::vector<MdAlign> aligns = scanDelimiterRow(std::string_view(p.line).substr(p.firstNonSpace));
  if (aligns.empty()) return false;
  std::string_view content = paragraph.content;
  while (!content.empty() && content.back() == '\n') content.remove_suffix(1);
  // Only the last paragraph line is the header. With "intro\na | b\n" the header starts at offset
  // 6, and the paragraph keeps "intro\n".
  const std::size_t cut = content.rfind('\n');
  const std::size_t headerStart = cut == std::string_view::npos ? 0 : cut + 1;
  const std::string_view header = content.substr(headerStart);
  if (splitTableCells(header).size() != aligns.size()) return false;
  // This copy is needed because header is a view into paragraph.content, which is cut shortly
  // after.
  std::string headerLine(header);
  closeStaleBlocks(p);
  MdNode* parent = paragraph.parent;
  // Holds a reference so that the paragraph outlives being unlinked within this function.
  MdNodeRef keep = paragraph.ref();
  paragraph.content.resize(headerStart);
  // A paragraph that held nothing but the header, or otherwise only reference definitions, leaves
  // no node behind. One with text left is closed before the table becomes its next sibling.
  if (paragraph.content.empty()) {
    unlinkMdNode(paragraph);
  } else if (takeReferenceDefs(paragraph, p.refMap)) {
    p.deepest = &paragraph;
    closeMdBlock(p, paragraph);
  } else {
    unlinkMdNode(paragraph);
  }
  MdNodeRef table = newMdNode(K::mdTable);
  table->startLine = p.lineNumber;
  table->alignments = std::move(aligns);
  table->content = std::move(headerLine);
  table->content += '\n';
  p.deepest = table.get();
  appendMdChild(*parent, std::move(table));
  // The delimiter row is used up here, so feedMdLine adds no row for it. The table's content is
  // the header line followed by body lines.
  moveToLineEnd(p);
  return true;
}

// 0 nothing started, 1 a container started, 2 a leaf started.
int tryBlockStarts(MdBlockParser& p, MdNode& container) {
  if (p.indented) {
    // Indented text can't interrupt a paragraph. The test looks at the tip rather than the
    // container, since the paragraph may sit in a block that this line didn't match and still take
    // it as a lazy line.
    if (p.deepest->kind == K::mdParagraph || p.blank) return 0;
    advanceBy(p, 4, true);
    closeStaleBlocks(p);
    MdNode& code = addBlockChild(p, K::mdCodeBlock);
    code.fenced = false;
    return 2;
  }
  const std::string_view rest = std::string_view(p.line).substr(p.firstNonSpace);
  const char c = rest.empty() ? '\0' : rest[0];
  // Quotes and list items count towards the nesting limit. Once it is reached, their markers are
  // no longer read as container starts.
  const bool roomForContainer = p.containerDepth < kMdMaxContainers;
  if (c == '>' && roomForContainer) {
    moveToFirstNonSpace(p);
    advanceBy(p, 1, false);
    if (isMdSpaceOrTab(charAt(p, p.pos))) advanceBy(p, 1, true);
    closeStaleBlocks(p);
    addBlockChild(p, K::mdBlockQuote);
    ++p.containerDepth;
    return 1;
  }
  if (c == '#') {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] == '#') ++n;
    if (n <= 6 && (n == rest.size() || isMdWhitespace(rest[n]))) {
      moveToFirstNonSpace(p);
      advanceBy(p, static_cast<std::int64_t>(n), false);
      closeStaleBlocks(p);
      MdNode& heading = addBlockChild(p, K::mdHeading);
      heading.level = static_cast<std::int32_t>(n);
      heading.content = headingText(std::string_view(p.line).substr(p.pos));
      moveToLineEnd(p);
      return 2;
    }
  }
  if (c == '<') {
    // The position is not moved, so the opening line goes into the block's content whole, leading
    // spaces included.
    const int type = htmlBlockStartType(rest, container.kind == K::mdParagraph);
    if (type > 0) {
      closeStaleBlocks(p);
      MdNode& html = addBlockChild(p, K::mdHtmlBlock);
      html.htmlBlockType = static_cast<std::int8_t>(type);
      return 2;
    }
  }
  if (c == '`' || c == '~') {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] == c) ++n;
    // A backtick fence may have no further backtick on its line, which leaves "```a```" to be read
    // as inline code. What follows the fence becomes the first content line, and closeMdBlock
    // turns it into the info string.
    if (n >= 3 && (c == '~' || rest.find('`', n) == std::string_view::npos)) {
      closeStaleBlocks(p);
      MdNode& code = addBlockChild(p, K::mdCodeBlock);
      code.fenced = true;
      code.fenceChar = c;
      code.fenceLength = static_cast<std::int32_t>(n);
      code.fenceOffset = static_cast<std::int32_t>(p.indent);
      moveToFirstNonSpace(p);
      advanceBy(p, static_cast<std::int64_t>(n), false);
      return 2;
    }
  }
  if (container.kind == K::mdParagraph && (c == '=' || c == '-')) {
    if (const int level = scanSetextUnderline(rest); level > 0) {
      closeStaleBlocks(p);
      // Definitions at the start of the paragraph are taken out first. If no text is left there is
      // nothing to make a heading of, and the line goes on to the tests below, where "---" becomes
      // a thematic break.
      if (takeReferenceDefs(container, p.refMap)) {
        container.kind = K::mdHeading;
        container.level = level;
        container.content = std::string(trimMdWhitespace(container.content));
        p.deepest = &container;
        moveToLineEnd(p);
        return 2;
      }
    }
  }
  // This has to come after the setext test, so that "---" under paragraph text makes a heading,
  // and before the list test, so that "* * *" is a break and not nested lists.
  if (scanThematicBreak(rest)) {
    closeStaleBlocks(p);
    addBlockChild(p, K::mdThematicBreak);
    moveToLineEnd(p);
    return 2;
  }
  if ((c == '*' || c == '+' || c == '-' || isAsciiDigit(c)) && roomForContainer) {
    const std::size_t savedPos = p.pos;
    const std::int64_t savedCol = p.col;
    const bool savedTab = p.tabPartlyUsed;
    if (std::optional<MdListMarker> marker = scanListMarker(p, container)) {
      closeStaleBlocks(p);
      // When the last item of a matching list wasn't continued, the list itself is the tip here
      // and takes the new item as a sibling.
      if (p.deepest->kind != K::mdList || !listsMatch(*p.deepest, *marker)) {
        MdNode& list = addBlockChild(p, K::mdList);
        list.ordered = marker->ordered;
        list.start = marker->start;
        list.delimiter = marker->delimiter;
        list.bulletChar = marker->bulletChar;
        list.tight = true;
      }
      MdNode& item = addBlockChild(p, K::mdListItem);
      item.markerOffset = marker->markerOffset;
      item.markerWidth = marker->markerWidth;
      item.ordered = marker->ordered;
      item.delimiter = marker->delimiter;
      item.bulletChar = marker->bulletChar;
      ++p.containerDepth;
      return 1;
    }
    p.pos = savedPos;
    p.col = savedCol;
    p.tabPartlyUsed = savedTab;
  }
  if (container.kind == K::mdParagraph && (c == '|' || c == ':' || c == '-')) {
    if (tryTableStart(p, container)) return 2;
  }
  return 0;
}

// A cheap filter that lets ordinary text lines skip tryBlockStarts. Each first character tested
// there must be listed here, or that block kind would not be recognised.
bool isBlockStartChar(char c) {
  return std::string_view("#*+-0123456789:<=>_`|~").find(c) != std::string_view::npos;
}

}  // namespace

// Gives the heading level, 1 for '=' and 2 for '-', or 0 if the line is no underline. The run must
// be unbroken, so "== =" gives 0.
int scanSetextUnderline(std::string_view text) {
  if (text.empty() || (text[0] != '=' && text[0] != '-')) return 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == text[0]) ++i;
  while (i < text.size() && isMdSpaceOrTab(text[i])) ++i;
  while (i < text.size() && isMdLineEnd(text[i])) ++i;
  if (i != text.size()) return 0;
  return text[0] == '=' ? 1 : 2;
}

bool scanThematicBreak(std::string_view text) {
  if (text.empty()) return false;
  const char c = text[0];
  if (c != '*' && c != '-' && c != '_') return false;
  int count = 0;
  for (char x : text) {
    if (x == c)
      ++count;
    else if (!isMdWhitespace(x))
      return false;
  }
  return count >= 3;
}

// Finishes a block by turning its collected content into its final fields, then makes the parent
// the tip. Because of that last step blocks must be closed from the tip upwards. Closing the root
// leaves the root as the tip.
void closeMdBlock(MdBlockParser& parser, MdNode& block) {
  block.open = false;
  MdNode* parent = block.parent;
  // Keeps the block alive if the paragraph case unlinks it.
  MdNodeRef keep = block.ref();
  switch (block.kind) {
    case K::mdList: {
      block.tight = true;
      for (const MdNode* item = block.firstChild.get(); item && block.tight;
           item = item->next.get()) {
        // A list is loose if a blank line separates two items or two direct children of one item.
        // A blank line after the very last child of the last item doesn't count, as it lies behind
        // the list.
        if (item->next && endsWithBlankLine(item)) {
          block.tight = false;
          break;
        }
        for (const MdNode* child = item->firstChild.get(); child; child = child->next.get()) {
          if (endsWithBlankLine(child) && (item->next || child->next)) {
            block.tight = false;
            break;
          }
        }
      }
      break;
    }
    case K::mdParagraph:
      if (!takeReferenceDefs(block, parser.refMap)) unlinkMdNode(block);
      break;
    case K::mdCodeBlock:
      if (block.fenced) {
        // The first line is the rest of the opening fence line. Content "js\nlet a;\n" gives the
        // info "js" and the literal "let a;\n".
        const std::size_t feed = block.content.find('\n');
        std::string_view first = std::string_view(block.content).substr(0, feed);
        while (!first.empty() && isMdWhitespace(first.front())) first.remove_prefix(1);
        while (!first.empty() && isMdWhitespace(first.back())) first.remove_suffix(1);
        block.info = unescapeMarkdown(first);
        block.literal = feed == std::string::npos ? std::string() : block.content.substr(feed + 1);
      } else {
        std::string_view text = block.content;
        // Trailing lines of only spaces, tabs and carriage returns go.
        while (!text.empty()) {
          // Searching without the final '\n' finds the start of the last line, so each round
          // removes one whole blank line.
          std::size_t lineStart = text.substr(0, text.size() - 1).rfind('\n');
          lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
          if (!trimMdWhitespace(text.substr(lineStart)).empty()) break;
          text = text.substr(0, lineStart);
        }
        block.literal = std::string(text);
        while (!block.literal.empty() && block.literal.back() == '\n') block.literal.pop_back();
        block.literal += '\n';
      }
      block.content.clear();
      block.content.shrink_to_fit();
      break;
    case K::mdHtmlBlock: {
      const std::string& text = block.content;
      // Trailing blank lines are dropped, but the last line with text keeps its own trailing
      // spaces.
      std::size_t keepTo = text.find_last_not_of(" \t\n");
      if (keepTo == std::string::npos) {
        block.literal.clear();
      } else {
        const std::size_t feed = text.find('\n', keepTo);
        block.literal = text.substr(0, feed);
      }
      block.content.clear();
      block.content.shrink_to_fit();
      break;
    }
    default:
      break;
  }
  parser.deepest = parent ? parent : parser.root.get();
}

// Places one line, given without its line end. Matching has to come first, because each continued
// container consumes its prefix and the next block is judged by what remains.
void feedMdLine(MdBlockParser& p, std::string_view line) {
  p.deepestAtLineStart = p.deepest;
  p.pos = 0;
  p.col = 0;
  p.blank = false;
  p.tabPartlyUsed = false;
  ++p.lineNumber;
  p.line.clear();
  // NUL bytes become U+FFFD; the runs between them are copied whole.
  for (std::size_t from = 0; from <= line.size();) {
    const std::size_t nul = std::min(line.find('\0', from), line.size());
    p.line.append(line, from, nul - from);
    if (nul < line.size()) p.line += "\xEF\xBF\xBD";
    from = nul + 1;
  }
  p.containerDepth = 0;

  MdNode* container = p.root.get();
  // The open blocks form a chain of last children. After the loop, container is the deepest block
  // that the line continues.
  while (container->lastChild && container->lastChild->open) {
    container = container->lastChild;
    scanIndent(p);
    const int matched = matchContinuation(p, *container);
    if (matched == 1) {
      container = container->parent;
      break;
    }
    if (matched == 2) return;
    if (isContainerKind(container->kind)) ++p.containerDepth;
  }

  p.staleClosed = container == p.deepestAtLineStart;
  p.lastMatched = container;

  // Code and HTML blocks take their lines raw, so no block starts are looked for inside them.
  if (container->kind != K::mdCodeBlock && container->kind != K::mdHtmlBlock) {
    for (;;) {
      scanIndent(p);
      const char c = charAt(p, p.firstNonSpace);
      if (!p.indented && (p.firstNonSpace >= p.line.size() || !isBlockStartChar(c))) {
        moveToFirstNonSpace(p);
        break;
      }
      const int started = tryBlockStarts(p, *container);
      if (started == 1) {
        // A new container may be followed by more on the same line, as in "> - x", so the rest is
        // scanned again from inside it.
        container = p.deepest;
        continue;
      }
      if (started == 2) {
        container = p.deepest;
        break;
      }
      moveToFirstNonSpace(p);
      break;
    }
  }

  // Lazy continuation: after "> a", a line "b" joins the quoted paragraph although its '>' is
  // missing. A block start would have set staleClosed, so reaching this means that none was found.
  if (!p.staleClosed && !p.blank && p.deepest->kind == K::mdParagraph) {
    appendLineToTip(p);
    return;
  }

  closeStaleBlocks(p);
  if (p.blank && container->lastChild) container->lastChild->lastLineBlank = true;

  // These flags decide later whether a list is loose. Blank lines in quotes and fenced code don't
  // separate items, and neither does the empty first line of a new item.
  const bool lineBlank = p.blank && container->kind != K::mdBlockQuote &&
                         !(container->kind == K::mdCodeBlock && container->fenced) &&
                         !(container->kind == K::mdListItem && !container->firstChild &&
                           container->startLine == p.lineNumber);
  for (MdNode* n = container; n; n = n->parent) n->lastLineBlank = lineBlank;

  switch (container->kind) {
    case K::mdParagraph:
    case K::mdCodeBlock:
      appendLineToTip(p);
      break;
    case K::mdHtmlBlock:
      appendLineToTip(p);
      if (container->htmlBlockType >= 1 && container->htmlBlockType <= 5) {
        // The line's own text from where the block began to take it.
        std::string_view text = container->content;
        // Only the line just appended is tested, after its '\n' is removed. The end text therefore
        // stays in the block, and a block may end on the line that opened it.
        text.remove_suffix(1);
        const std::size_t lineStart = text.rfind('\n');
        if (htmlBlockEnds(container->htmlBlockType, lineStart == std::string_view::npos
                                                        ? text
                                                        : text.substr(lineStart + 1))) {
          closeMdBlock(p, *container);
        }
      }
      break;
    case K::mdTable:
      if (!p.blank && p.pos < p.line.size()) {
        // The count runs over all tables of the document. A row with 2 cells under a header of 5
        // adds 3, and matchContinuation has already checked that the sum stays within the limit.
        p.madeUpCells += missingCells(*container, std::string_view(p.line).substr(p.pos));
        appendLineToTip(p);
      }
      break;
    default:
      if (p.pos < p.line.size() && !p.blank) {
        addBlockChild(p, K::mdParagraph);
        moveToFirstNonSpace(p);
        appendLineToTip(p);
      }
      break;
  }
}

// Each close moves the tip to its parent, which is what ends the loop. Lists work out their
// tightness here if they were still open at the end of the text.
void finishMdBlocks(MdBlockParser& parser) {
  while (parser.deepest != parser.root.get()) closeMdBlock(parser, *parser.deepest);
  if (parser.root->open) closeMdBlock(parser, *parser.root);
}

MdBlocks parseMdBlocks(std::string_view text) {
  MdBlockParser parser;
  std::size_t at = 0;
  std::string piece;
  while (at < text.size()) {
    // "\r\n" and a lone "\r" both end a line.
    std::size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    feedMdLine(parser, text.substr(at, end - at));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    // A line end at the very end of the text adds no empty line after it, and empty text feeds no
    // line at all.
    at = end + 1;
  }
  finishMdBlocks(parser);
  return {std::move(parser.root), std::move(parser.refMap), parser.madeUpCells};
}

}  // namespace torlen
