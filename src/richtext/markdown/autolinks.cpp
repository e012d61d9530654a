/*
 * Turns block text into inline nodes and finds the links written without link syntax.
 * processMdInlines walks the block tree and hands the text of paragraphs, headings and table cells
 * to parseInlineContent, which parses it, merges neighbouring text nodes and, when asked, searches
 * them for bare addresses. That search depends on the merge, since an address split over two text
 * nodes would not be seen whole. handleMdAutolink deals with the bracketed form at the parser's
 * current position. Tree walks use an explicit stack, so deep nesting does not deepen the call
 * stack.
 */
#include <algorithm>

#include "richtext/markdown/markdown_steps.h"

namespace torlen {

namespace {

using K = MdNodeKind;

MdNodeRef newLink(std::string url, std::string text) {
  MdNodeRef link = newMdNode(K::mdLink);
  link->open = false;
  link->url = std::move(url);
  appendMdChild(*link, newMdText(std::move(text)));
  return link;
}

bool isEmailLocalChar(char c) {
  return isAsciiAlnum(c) ||
         std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

// `at` may equal s.size(), which compares an empty piece, but must not exceed it, because substr
// throws then.
bool startsWith(std::string_view s, std::size_t at, std::string_view prefix) {
  return s.substr(at, prefix.size()) == prefix;
}

// The schemes an extended autolink may start with; 0 when none starts at `at`.
std::size_t urlSchemeLength(std::string_view s, std::size_t at) {
  for (std::string_view scheme : {"http://", "https://", "ftp://"}) {
    if (startsWith(s, at, scheme)) return scheme.size();
  }
  return 0;
}

bool qualifiesBefore(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '(' || c == '*' || c == '_' || c == '~';
}

// The '<' keeps a bare address from running into markup that follows it directly.
bool isCandidateStop(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '<'; }

// Facts of one text for the extended autolink search, each computed once so that many
// candidates in one run cost no more than the run.
struct LinkifyIndex {
  std::vector<std::uint32_t> candidateEnd;  // first stop at or after i
  std::vector<std::uint32_t> hostEnd;       // first '#', '/' or '?' at or after i
  std::vector<std::int64_t> lastDot;        // last '.' before i, or -1
  // First '_' at or after i, or the text's size when none follows.
  std::vector<std::uint32_t> nextUnderscore;
  // Running counts: opens[e] - opens[k] is the number of '(' in s[k, e), without rescanning it.
  std::vector<std::uint32_t> opens, closes;  // '(' and ')' before i

  explicit LinkifyIndex(std::string_view s) {
    const std::size_t n = s.size();
    // One entry more than there are characters, because lookups are also made at the end position
    // of the text.
    candidateEnd.resize(n + 1);
    hostEnd.resize(n + 1);
    nextUnderscore.resize(n + 1);
    lastDot.resize(n + 1);
    opens.resize(n + 1);
    closes.resize(n + 1);
    candidateEnd[n] = hostEnd[n] = nextUnderscore[n] = static_cast<std::uint32_t>(n);
    // Filled from the back, since each entry either names its own position or takes over its right
    // neighbour's answer.
    for (std::size_t i = n; i-- > 0;) {
      candidateEnd[i] = isCandidateStop(s[i]) ? static_cast<std::uint32_t>(i) : candidateEnd[i + 1];
      hostEnd[i] = (s[i] == '#' || s[i] == '/' || s[i] == '?') ? static_cast<std::uint32_t>(i)
                                                               : hostEnd[i + 1];
      nextUnderscore[i] = s[i] == '_' ? static_cast<std::uint32_t>(i) : nextUnderscore[i + 1];
    }
    lastDot[0] = -1;
    opens[0] = closes[0] = 0;
    for (std::size_t i = 0; i < n; ++i) {
      lastDot[i + 1] = s[i] == '.' ? static_cast<std::int64_t>(i) : lastDot[i];
      opens[i + 1] = opens[i] + (s[i] == '(' ? 1 : 0);
      closes[i + 1] = closes[i] + (s[i] == ')' ? 1 : 0);
    }
  }
};

// The trailing trim of s[k, end), with the parenthesis counts from the index.
std::size_t trimmedEnd(std::string_view s, std::size_t k, std::size_t end, const LinkifyIndex& ix) {
  std::size_t e = end;
  while (e > k) {
    const char c = s[e - 1];
    if (std::string_view("!\"'*,.:?_~").find(c) != std::string_view::npos) {
      --e;
    } else if (c == ')') {
      if (ix.opens[e] - ix.opens[k] < ix.closes[e] - ix.closes[k])
        --e;
      else
        break;
    } else if (c == ';') {
      std::size_t j = e - 1;
      while (j > k && isAsciiAlnum(s[j - 1])) --j;
      if (j < e - 1 && j > k && s[j - 1] == '&')
        e = j - 1;
      else
        break;
    } else {
      break;
    }
  }
  return e;
}

}  // namespace

// Returns how many characters to drop from the end, not the new length.
std::int64_t autolinkTrailingTrim(std::string_view candidate) {
  const LinkifyIndex index(candidate);
  return static_cast<std::int64_t>(candidate.size() -
                                   trimmedEnd(candidate, 0, candidate.size(), index));
}

// Expects p.pos on the '<'. The URI form is tried first, then the e-mail form. On false neither
// p.pos nor the container has changed, so the caller can treat the '<' otherwise; on true p.pos is
// just past the '>'.
bool handleMdAutolink(MdInlineParser& p, MdNode& container) {
  const std::string_view s = p.input;
  const std::size_t lt = p.pos;
  std::size_t i = lt + 1;
  if (i < s.size() && isAsciiLetter(s[i])) {
    while (i < s.size() && (isAsciiAlnum(s[i]) || s[i] == '+' || s[i] == '.' || s[i] == '-')) ++i;
    const std::size_t schemeLength = i - lt - 1;
    if (schemeLength >= 2 && schemeLength <= 32 && i < s.size() && s[i] == ':') {
      ++i;
      while (i < s.size()) {
        // As a plain char, bytes of non-ASCII characters could be negative and would pass for
        // control characters in the test below.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>') break;
        ++i;
      }
      if (i < s.size() && s[i] == '>') {
        std::string uri(s.substr(lt + 1, i - lt - 1));
        appendMdChild(container, newLink(uri, uri));
        p.pos = i + 1;
        return true;
      }
    }
  }
  // Starts over behind the '<', as the URI attempt may have moved i.
  i = lt + 1;
  while (i < s.size() && isEmailLocalChar(s[i])) ++i;
  if (i == lt + 1 || i >= s.size() || s[i] != '@') return false;
  ++i;
  for (;;) {
    // Each round reads one label of the domain. Reading stops at 64 characters, one more than
    // allowed, so an overlong label is recognised by its length without being read to its end. A
    // dot must be followed by another label, but none is required: "<a@b>" gives "mailto:a@b".
    const std::size_t labelStart = i;
    while (i < s.size() && (isAsciiAlnum(s[i]) || s[i] == '-') && i - labelStart < 64) ++i;
    const std::size_t length = i - labelStart;
    if (length == 0 || length > 63 || s[labelStart] == '-' || s[i - 1] == '-') return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      continue;
    }
    if (i < s.size() && s[i] == '>') break;
    return false;
  }
  std::string address(s.substr(lt + 1, i - lt - 1));
  appendMdChild(container, newLink("mailto:" + address, address));
  p.pos = i + 1;
  return true;
}

void mergeMdTexts(MdNode& root) {
  std::vector<MdNode*> stack{&root};
  while (!stack.empty()) {
    MdNode* node = stack.back();
    stack.pop_back();
    MdNode* child = node->firstChild.get();
    while (child) {
      if (child->kind == K::mdText) {
        MdNode* next = child->next.get();
        if (next && next->kind == K::mdText) {
          // The child is not advanced after a merge, so it takes in the whole run: "a", "b", "c"
          // become one "abc".
          child->literal += next->literal;
          unlinkMdNode(*next);
          continue;
        }
        // Reached only when no text node follows, so an empty text is removed only if merging gave
        // it nothing. The next pointer was read before the node is unlinked.
        if (child->literal.empty()) {
          unlinkMdNode(*child);
          child = next;
          continue;
        }
      } else if (child->firstChild) {
        stack.push_back(child);
      }
      child = child->next.get();
    }
  }
}

void linkifyMdTexts(MdNode& root) {
  std::vector<MdNode*> stack{&root};
  while (!stack.empty()) {
    MdNode* node = stack.back();
    stack.pop_back();
    for (MdNode* child = node->firstChild.get(); child;) {
      switch (child->kind) {
        // Skipped together with their children, which keeps links from being nested in a link's
        // own text.
        case K::mdCodeSpan:
        case K::mdLink:
        case K::mdImage:
        case K::mdHtmlInline:
          child = child->next.get();
          continue;
        case K::mdText:
          break;
        default:
          if (child->firstChild) stack.push_back(child);
          child = child->next.get();
          continue;
      }
      const std::string& literal = child->literal;
      if (literal.find("www.") == std::string::npos && literal.find("http") == std::string::npos &&
          literal.find("ftp://") == std::string::npos) {
        child = child->next.get();
        continue;
      }
      // A copy: the node is replaced by its pieces below.
      const std::string s = literal;
      const LinkifyIndex ix(s);
      // Pieces of the text: plain runs and links, in order.
      std::vector<MdNodeRef> pieces;
      std::size_t plainFrom = 0;
      std::size_t k = 0;
      while (k < s.size()) {
        const bool qualifies = k == 0 || k == plainFrom || qualifiesBefore(s[k - 1]);
        const bool www = startsWith(s, k, "www.");
        const std::size_t scheme = www ? 0 : urlSchemeLength(s, k);
        if (!qualifies || !(www || scheme > 0)) {
          ++k;
          continue;
        }
        const std::size_t end = trimmedEnd(s, k, ix.candidateEnd[k], ix);
        const std::size_t length = end - k;
        bool valid = true;
        std::size_t hostStart = k;
        if (www) {
          valid = length >= 4;
        } else {
          hostStart = k + scheme;
          valid = end >= hostStart;
        }
        if (valid) {
          const std::size_t hostEnd = std::min<std::size_t>(ix.hostEnd[hostStart], end);
          const std::int64_t dot = ix.lastDot[hostEnd];
          const bool hasDot = dot >= static_cast<std::int64_t>(hostStart);
          if (!hasDot && (www || hostEnd == hostStart)) valid = false;
          const std::size_t segment = hasDot ? static_cast<std::size_t>(dot) + 1 : hostStart;
          if (valid && ix.nextUnderscore[segment] < hostEnd) valid = false;
        }
        if (!valid) {
          ++k;
          continue;
        }
        if (k > plainFrom) pieces.push_back(newMdText(s.substr(plainFrom, k - plainFrom)));
        std::string candidate = s.substr(k, length);
        pieces.push_back(newLink(www ? "http://" + candidate : candidate, candidate));
        k = plainFrom = end;
      }
      if (pieces.empty()) {
        child = child->next.get();
        continue;
      }
      if (plainFrom < s.size()) pieces.push_back(newMdText(s.substr(plainFrom)));
      // The old node stays as the anchor until all pieces stand behind it in order. The walk then
      // resumes after the last piece, so the new nodes are not searched again.
      MdNode* at = child;
      for (MdNodeRef& piece : pieces) {
        MdNode* raw = piece.get();
        insertMdAfter(*at, std::move(piece));
        at = raw;
      }
      MdNode* next = at->next.get();
      unlinkMdNode(*child);
      child = next;
    }
  }
}

void parseInlineContent(MdNode& node, std::string_view text, const MdRefMap& refMap,
                        bool extendedAutolinks, std::int64_t* referenceBudget) {
  MdInlineParser parser;
  parser.input = std::string(text);
  parser.refMap = &refMap;
  parser.referenceBudget = referenceBudget;
  parseMdInlines(parser, node);
  mergeMdTexts(node);
  if (extendedAutolinks) linkifyMdTexts(node);
  disposeMdInlineParser(parser);
}

void processMdInlines(MdNode& root, const MdRefMap& refMap, bool extendedAutolinks,
                      std::int64_t* referenceBudget) {
  std::vector<MdNode*> stack{&root};
  while (!stack.empty()) {
    MdNode* node = stack.back();
    stack.pop_back();
    switch (node->kind) {
      case K::mdParagraph: {
        std::string_view content = node->content;
        MdNode* item = node->parent;
        // A task marker counts only at the start of an item's first paragraph, and must be the
        // whole text or be followed by a blank or line feed. The size test comes before content[3]
        // is read.
        if (item && item->kind == K::mdListItem && item->firstChild.get() == node &&
            content.size() >= 3 && content[0] == '[' && content[2] == ']' &&
            (content[1] == ' ' || content[1] == 'x' || content[1] == 'X') &&
            (content.size() == 3 || content[3] == ' ' || content[3] == '\t' ||
             content[3] == '\n')) {
          item->taskState = content[1] == ' ' ? 0 : 1;
          // Removes the marker and the character after it; the minimum covers a bare "[x]", which
          // has only three.
          content.remove_prefix(std::min<std::size_t>(4, content.size()));
        }
        parseInlineContent(*node, trimMdWhitespace(content), refMap, extendedAutolinks,
                           referenceBudget);
        break;
      }
      case K::mdHeading:
        parseInlineContent(*node, trimMdWhitespace(node->content), refMap, extendedAutolinks,
                           referenceBudget);
        break;
      case K::mdTable: {
        std::string_view content = node->content;
        while (!content.empty() && content.back() == '\n') content.remove_suffix(1);
        bool header = true;
        while (true) {
          const std::size_t feed = content.find('\n');
          const std::string_view line = content.substr(0, feed);
          MdNodeRef row = newMdNode(K::mdTableRow);
          row->open = false;
          row->isHeader = header;
          header = false;
          const std::vector<std::string> cells = splitTableCells(line);
          // The alignments fix the number of columns: with three of them, a row of two cells gets
          // an empty third and a row of four loses its last.
          for (std::size_t col = 0; col < node->alignments.size(); ++col) {
            MdNodeRef cell = newMdNode(K::mdTableCell);
            cell->open = false;
            if (col < cells.size()) {
              parseInlineContent(*cell, cells[col], refMap, extendedAutolinks, referenceBudget);
            }
            appendMdChild(*row, std::move(cell));
          }
          appendMdChild(*node, std::move(row));
          if (feed == std::string_view::npos) break;
          content.remove_prefix(feed + 1);
        }
        break;
      }
      default:
        // Pushed last to first, so that the first child is popped first and blocks are handled in
        // document order.
        for (MdNode* c = node->lastChild; c; c = c->prev) stack.push_back(c);
        break;
    }
    // Must come after the parsing above, whose views point into this string. It runs for every
    // node visited, whatever its kind, so content has to be read before this pass.
    node->content.clear();
    node->content.shrink_to_fit();
  }
}

}  // namespace torlen
