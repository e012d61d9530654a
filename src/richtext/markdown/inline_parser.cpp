/*
 * Parses the text of one block into inline nodes below a container. parseMdInlines picks a handler
 * by the byte at pos, and each handler consumes at least one byte, which is what ends the loop.
 * Brackets and emphasis marks first go in as plain text and are restructured once their closing
 * partner turns up; a last processEmphasis call settles what is left. Position, stacks,
 * failed-search memo and backtick index live in the parser and refer to offsets in its input, so
 * the input must not change during the parse.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "richtext/markdown/markdown_steps.h"

namespace torlen {

namespace {

using K = MdNodeKind;

void appendText(MdNode& container, std::string text) {
  appendMdChild(container, newMdText(std::move(text)));
}

// newMdNode hands out open nodes. An inline node is complete once built, so the flag is cleared at
// once.
MdNodeRef newClosed(K kind) {
  MdNodeRef node = newMdNode(kind);
  node->open = false;
  return node;
}

// The bytes that may start something other than plain text.
constexpr std::array<bool, 256> kSpecialBytes = [] {
  std::array<bool, 256> bytes{};
  // Must list each byte that has its own case in parseMdInlines. One left out would be swallowed
  // by handleMdText whenever it follows plain text.
  for (const char c : std::string_view("\n!&*<[\\]_`~"))
    bytes[static_cast<unsigned char>(c)] = true;
  return bytes;
}();

bool isSpecial(char c) { return kSpecialBytes[static_cast<unsigned char>(c)]; }

// Finds the end of the first "closer" at or after from, or npos. Remembers a failure, since
// the search from any later start fails as well.
std::size_t findCloser(MdInlineParser& p, std::size_t from, std::string_view closer, int slot) {
  // Each closer string needs a slot of its own, since a failure recorded for one says nothing
  // about another.
  std::size_t& noClose = p.memo.noHtmlCloseFrom[slot];
  if (from >= noClose) return std::string_view::npos;
  const std::size_t at = std::string_view(p.input).find(closer, from);
  if (at == std::string_view::npos) {
    noClose = from;
    return at;
  }
  return at + closer.size();
}

// Groups run starts by run length in ascending order, which the forward cursor relies on. For
// `a``b` length 1 gets 0 and 5, length 2 gets 2.
void indexBacktickRuns(MdInlineParser& p) {
  p.backticksIndexed = true;
  const std::string& s = p.input;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '`') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] == '`') ++j;
    p.backtickRuns[j - i].first.push_back(i);
    i = j;
  }
}

}  // namespace

MdNodeRef newMdText(std::string text) {
  MdNodeRef node = newClosed(K::mdText);
  node->literal = std::move(text);
  return node;
}

// Gives '\0' at the end of the input. A zero byte in the text looks the same, so compare pos with
// the size where the difference matters.
char peekMdChar(const MdInlineParser& parser) {
  return parser.pos < parser.input.size() ? parser.input[parser.pos] : '\0';
}

void handleMdText(MdInlineParser& p, MdNode& container) {
  const std::string_view input = p.input;
  const std::size_t from = p.pos;
  // The first byte is taken untested, so the handler moves forward whatever it is called on.
  std::size_t end = from + 1;
  while (end < input.size() && !isSpecial(input[end])) ++end;
  p.pos = end;
  appendText(container, std::string(input.substr(from, end - from)));
}

// Two or more spaces before the line feed make a hard break, and the spaces are removed either
// way. "a  " has size 3 and keep 1, so 2 are cut and the break is hard. Tabs do not count.
void handleMdNewline(MdInlineParser& p, MdNode& container) {
  ++p.pos;
  bool hard = false;
  MdNode* last = container.lastChild;
  // Only a text node is trimmed; a code span that ends in a space keeps it.
  if (last && last->kind == K::mdText && !last->literal.empty() && last->literal.back() == ' ') {
    std::string& s = last->literal;
    const std::size_t keep = s.find_last_not_of(' ') + 1;  // npos + 1 is 0
    hard = s.size() - keep >= 2;
    s.resize(keep);
  }
  appendMdChild(container, newClosed(hard ? K::mdHardBreak : K::mdSoftBreak));
  while (p.pos < p.input.size() && p.input[p.pos] == ' ') ++p.pos;
}

void handleMdBackslash(MdInlineParser& p, MdNode& container) {
  ++p.pos;
  const char c = peekMdChar(p);
  if (c == '\n') {
    ++p.pos;
    appendMdChild(container, newClosed(K::mdHardBreak));
  } else if (p.pos < p.input.size() && isAsciiPunct(c)) {
    ++p.pos;
    // The escaped character becomes text directly, so it does not reach the handler that would
    // treat it as markup.
    appendText(container, std::string(1, c));
  } else {
    appendText(container, "\\");
  }
}

void handleMdEntity(MdInlineParser& p, MdNode& container) {
  MdCharRef ref = scanCharRef(p.input, p.pos);
  if (ref.used > 0) {
    p.pos += static_cast<std::size_t>(ref.used);
    // The decoded text bypasses the dispatch, so an asterisk written as &#42; cannot start
    // emphasis.
    appendText(container, std::move(ref.text));
  } else {
    ++p.pos;
    appendText(container, "&");
  }
}

void handleMdBackticks(MdInlineParser& p, MdNode& container) {
  const std::size_t start = p.pos;
  while (p.pos < p.input.size() && p.input[p.pos] == '`') ++p.pos;
  const std::size_t n = p.pos - start;
  // A run that reaches the end of the input has no room for a closer, so the index is not needed.
  if (p.pos >= p.input.size()) {
    appendText(container, p.input.substr(start, n));
    return;
  }
  // Each run length keeps a cursor into its runs, which only moves forward as pos does, so
  // openers without closers cost nothing more than one index of the input.
  if (!p.backticksIndexed) indexBacktickRuns(p);
  std::size_t close = std::string::npos;
  const auto it = p.backtickRuns.find(n);
  if (it != p.backtickRuns.end()) {
    auto& [starts, cursor] = it->second;
    while (cursor < starts.size() && starts[cursor] < p.pos) ++cursor;
    if (cursor < starts.size()) close = starts[cursor];
  }
  // Without a run of exactly the same length, just the opening marks become text. pos already
  // stands after them, so what follows is parsed as usual.
  if (close == std::string::npos) {
    appendText(container, p.input.substr(start, n));
    return;
  }
  std::string code = p.input.substr(p.pos, close - p.pos);
  std::replace(code.begin(), code.end(), '\n', ' ');
  // One space is stripped from each side, so that `` `a` `` can hold backticks at its edges. Code
  // made up of spaces alone is kept whole.
  if (code.size() > 1 && code.front() == ' ' && code.back() == ' ' &&
      code.find_first_not_of(' ') != std::string::npos) {
    code = code.substr(1, code.size() - 2);
  }
  MdNodeRef span = newClosed(K::mdCodeSpan);
  span->literal = std::move(code);
  appendMdChild(container, std::move(span));
  p.pos = close + n;
}

// Returns the length from the '<' at pos, or 0. It leaves pos alone but may record failed searches
// in the memo.
std::int64_t scanInlineHtml(MdInlineParser& p, std::size_t pos) {
  const std::string_view s = p.input;
  if (pos + 1 >= s.size()) return 0;
  const char c = s[pos + 1];
  std::size_t end = std::string_view::npos;
  if (isAsciiLetter(c)) return scanOpenTag(s, pos, &p.memo);
  if (c == '/') return scanClosingTag(s, pos);
  if (c == '?') {
    end = findCloser(p, pos + 2, "?>", 0);
  } else if (c == '!') {
    if (s.substr(pos, 4) == "<!--") {
      // These two short comments are complete, but the search below starts after the opening
      // dashes and would miss their end.
      if (s.substr(pos + 4, 1) == ">") return 5;
      if (s.substr(pos + 4, 2) == "->") return 6;
      end = findCloser(p, pos + 4, "-->", 1);
    } else if (s.substr(pos, 9) == "<![CDATA[") {
      end = findCloser(p, pos + 9, "]]>", 2);
    } else if (pos + 2 < s.size() && isAsciiLetter(s[pos + 2])) {
      end = findCloser(p, pos + 2, ">", 3);
    }
  }
  return end == std::string_view::npos ? 0 : static_cast<std::int64_t>(end - pos);
}

// On false neither pos nor the container has changed, so the caller can fall back to a literal
// '<'.
bool handleMdInlineHtml(MdInlineParser& p, MdNode& container) {
  const std::int64_t length = scanInlineHtml(p, p.pos);
  if (length <= 0) return false;
  MdNodeRef html = newClosed(K::mdHtmlInline);
  html->literal = p.input.substr(p.pos, static_cast<std::size_t>(length));
  appendMdChild(container, std::move(html));
  p.pos += static_cast<std::size_t>(length);
  return true;
}

void parseMdInlines(MdInlineParser& p, MdNode& container) {
  while (p.pos < p.input.size()) {
    const char c = p.input[p.pos];
    switch (c) {
      case '\n':
        handleMdNewline(p, container);
        break;
      case '!':
        handleMdBang(p, container);
        break;
      case '&':
        handleMdEntity(p, container);
        break;
      case '*':
      case '_':
      case '~':
        handleMdDelimiter(p, c, container);
        break;
      case '<':
        // Both attempts must leave pos in place when they fail, because the fallback consumes just
        // the '<'.
        if (!handleMdAutolink(p, container) && !handleMdInlineHtml(p, container)) {
          ++p.pos;
          appendText(container, "<");
        }
        break;
      case '[':
        handleMdOpenBracket(p, container);
        break;
      case '\\':
        handleMdBackslash(p, container);
        break;
      case ']':
        handleMdCloseBracket(p, container);
        break;
      case '`':
        handleMdBackticks(p, container);
        break;
      default:
        handleMdText(p, container);
        break;
    }
  }
  // Runs after all links are built, as each link settles the emphasis inside it first. The null
  // bottom covers the whole remaining stack.
  processEmphasis(p, nullptr);
}

}  // namespace torlen
