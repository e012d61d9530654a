/*
 * Recognises raw HTML by its syntax alone. One part classifies a line that may open an HTML block
 * and tells when blocks of types 1 to 5 end; the other measures a single open or closing tag. The
 * tag scanners serve both block starts of type 7 and inline HTML, and return a length counted from
 * the '<', with 0 for no match. They keep no state except in the optional memo, which belongs to
 * one text and must not be reused for another.
 */
#include <algorithm>
#include <array>

#include "richtext/markdown/markdown_steps.h"

namespace torlen {

namespace {

// The block-level element names that open an HTML block ended by a blank line.
constexpr std::array<std::string_view, 62> kBlockTagNames = {
    "address",  "article",  "aside",    "base",       "basefont", "blockquote", "body",   "caption",
    "center",   "col",      "colgroup", "dd",         "details",  "dialog",     "dir",    "div",
    "dl",       "dt",       "fieldset", "figcaption", "figure",   "footer",     "form",   "frame",
    "frameset", "h1",       "h2",       "h3",         "h4",       "h5",         "h6",     "head",
    "header",   "hr",       "html",     "iframe",     "legend",   "li",         "link",   "main",
    "menu",     "menuitem", "nav",      "noframes",   "ol",       "optgroup",   "option", "p",
    "param",    "search",   "section",  "summary",    "table",    "tbody",      "td",     "tfoot",
    "th",       "thead",    "title",    "tr",         "track",    "ul"};

constexpr std::array<std::string_view, 4> kRawTagNames = {"script", "pre", "textarea", "style"};

// Changes ASCII letters only, byte for byte, so offsets found in the copy also hold in the source
// text.
std::string lowerAscii(std::string_view text) {
  std::string low(text);
  for (char& c : low) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return low;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::size_t skipHtmlWhitespace(std::string_view text, std::size_t p) {
  while (p < text.size() && isHtmlWhitespace(text[p])) ++p;
  return p;
}

bool isAttributeNameStart(char c) { return isAsciiLetter(c) || c == '_' || c == ':'; }
bool isAttributeNameChar(char c) {
  return isAsciiAlnum(c) || c == '_' || c == '.' || c == ':' || c == '-';
}

}  // namespace

// Returns the position just past the name, or nullopt unless an ASCII letter stands at pos.
std::optional<std::size_t> scanTagName(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || !isAsciiLetter(text[pos])) return std::nullopt;
  ++pos;
  while (pos < text.size() && (isAsciiAlnum(text[pos]) || text[pos] == '-')) ++pos;
  return pos;
}

// The caller guarantees the '<' at lt. For <a b=1> the name ends at 2, the attribute value at 6,
// and the result is 7. Any syntax error gives 0.
std::int64_t scanOpenTag(std::string_view text, std::size_t lt, MdScanMemo* memo) {
  const auto name = scanTagName(text, lt + 1);
  if (!name) return 0;
  std::size_t p = *name;
  for (;;) {
    const std::size_t spaced = skipHtmlWhitespace(text, p);
    // An attribute needs whitespace before it. In <a b="1"c> none follows the quote, so the loop
    // ends and the 'c' fails the test for '>'.
    if (spaced == p || spaced >= text.size() || !isAttributeNameStart(text[spaced])) break;
    p = spaced + 1;
    while (p < text.size() && isAttributeNameChar(text[p])) ++p;
    const std::size_t beforeEq = skipHtmlWhitespace(text, p);
    // An attribute without a value: p stays at the end of the name, so the whitespace skipped here
    // still separates the next attribute.
    if (beforeEq >= text.size() || text[beforeEq] != '=') continue;
    std::size_t v = skipHtmlWhitespace(text, beforeEq + 1);
    if (v >= text.size()) return 0;
    const char q = text[v];
    if (q == '"' || q == '\'') {
      std::size_t* noQuote = memo ? &memo->noQuoteFrom[q == '"' ? 0 : 1] : nullptr;
      // A failed search proves that this quote does not occur from that point on. Later attempts
      // give up at once, so many unclosed tags do not rescan the rest of the text.
      if (noQuote && v + 1 >= *noQuote) return 0;
      const std::size_t close = text.find(q, v + 1);
      if (close == std::string_view::npos) {
        if (noQuote) *noQuote = v + 1;
        return 0;
      }
      p = close + 1;
    } else {
      const std::size_t from = v;
      while (v < text.size() && !isHtmlWhitespace(text[v]) &&
             std::string_view("\"'=<>`").find(text[v]) == std::string_view::npos) {
        ++v;
      }
      // An unquoted value must have at least one byte, so <a b=> is no tag.
      if (v == from) return 0;
      p = v;
    }
  }
  p = skipHtmlWhitespace(text, p);
  if (p < text.size() && text[p] == '/') ++p;
  if (p >= text.size() || text[p] != '>') return 0;
  return static_cast<std::int64_t>(p + 1 - lt);
}

// Closing tags take no attributes: </a > gives 5, </a b> gives 0.
std::int64_t scanClosingTag(std::string_view text, std::size_t lt) {
  if (lt + 1 >= text.size() || text[lt + 1] != '/') return 0;
  const auto name = scanTagName(text, lt + 2);
  if (!name) return 0;
  const std::size_t p = skipHtmlWhitespace(text, *name);
  if (p >= text.size() || text[p] != '>') return 0;
  return static_cast<std::int64_t>(p + 1 - lt);
}

// Returns the block type 1 to 7, or 0. The text must begin at the '<', so indentation has to be
// removed first. Tests run in type order and the first match wins.
int htmlBlockStartType(std::string_view text, bool inParagraph) {
  if (text.size() < 2 || text[0] != '<') return 0;
  // The longest string compared with this copy is "<textarea" at nine bytes, so a short prefix is
  // enough and a long line is not copied.
  const std::string low = lowerAscii(text.substr(0, std::min<std::size_t>(text.size(), 16)));
  const std::string_view lowView(low);
  for (std::string_view name : kRawTagNames) {
    if (lowView.substr(1, name.size()) == name) {
      const std::size_t after = 1 + name.size();
      // The name must end here, otherwise <prefix> would pass as "pre".
      if (after >= text.size() || isHtmlWhitespace(text[after]) || text[after] == '>') return 1;
    }
  }
  if (startsWith(lowView, "<!--")) return 2;
  if (startsWith(lowView, "<?")) return 3;
  if (text.size() > 2 && text[1] == '!' && isAsciiLetter(text[2])) return 4;
  // Compared with the source text because CDATA must be in capitals, which the lowered copy no
  // longer shows.
  if (startsWith(text, "<![CDATA[")) return 5;
  {
    std::size_t p = text[1] == '/' ? 2 : 1;
    const std::size_t from = p;
    std::string name;
    // The cap bounds the copy. A longer name leaves a letter or digit at p and is refused below,
    // and no listed name reaches 16 bytes.
    while (p < text.size() && isAsciiAlnum(text[p]) && name.size() < 16) {
      name += static_cast<char>(text[p] >= 'A' && text[p] <= 'Z' ? text[p] + 32 : text[p]);
      ++p;
    }
    if (p > from && (p >= text.size() || !isAsciiAlnum(text[p])) &&
        std::find(kBlockTagNames.begin(), kBlockTagNames.end(), name) != kBlockTagNames.end()) {
      const std::string_view rest = text.substr(p);
      // For <div-x> the name stops at the '-', so this is not type 6, though the complete tag can
      // still be type 7.
      if (rest.empty() || isHtmlWhitespace(rest[0]) || rest[0] == '>' || startsWith(rest, "/>")) {
        return 6;
      }
    }
  }
  // Type 7 is a complete tag with nothing but whitespace after it: <x-y> qualifies, <x-y> a does
  // not. It cannot interrupt a paragraph.
  if (!inParagraph) {
    const std::int64_t tag = text[1] == '/' ? scanClosingTag(text, 0) : scanOpenTag(text, 0);
    if (tag > 0) {
      std::size_t p = static_cast<std::size_t>(tag);
      while (p < text.size() && (isMdWhitespace(text[p]))) ++p;
      if (p == text.size()) return 7;
    }
  }
  return 0;
}

// Tests whether the end marker occurs anywhere in the line. Types 6 and 7 give false here, so the
// caller has to end them itself.
bool htmlBlockEnds(int type, std::string_view text) {
  if (type < 1 || type > 5) return false;
  const std::string low = lowerAscii(text);
  switch (type) {
    case 1:
      // Any of the four closing tags ends the block, whichever element opened it: a pre block also
      // ends at </style>.
      return low.find("</script>") != std::string::npos ||
             low.find("</pre>") != std::string::npos ||
             low.find("</textarea>") != std::string::npos ||
             low.find("</style>") != std::string::npos;
    case 2:
      return low.find("-->") != std::string::npos;
    case 3:
      return low.find("?>") != std::string::npos;
    case 4:
      return low.find('>') != std::string::npos;
    default:
      return low.find("]]>") != std::string::npos;
  }
}

}  // namespace torlen
