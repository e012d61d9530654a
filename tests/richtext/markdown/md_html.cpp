/*
 * Produces the two HTML strings that parser tests compare, and a form of them in which white space
 * matters less. One path walks a MdNode tree recursively and appends to a single string; the other
 * hands the Markdown source to cmark-gfm and copies its output. Block elements rely on the text
 * already written to decide whether a line break is needed, so the output must be built strictly
 * in document order. Raw HTML passes through unescaped on both paths, which keeps them comparable.
 */
#include "richtext/markdown/md_html.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstring>
#include <vector>

namespace torlen::test {

namespace {

using K = MdNodeKind;

// Quotes are escaped too, because the same function fills attribute values such as title, alt and
// class.
void escapeHtml(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

// The reference renderer's percent-encoding of link destinations.
void escapeHref(std::string& out, std::string_view s) {
  // '&' and the single quote are left out of this list because they are written as entities below,
  // not copied or percent-encoded.
  static const char kSafe[] = "-_.+!*(),%#@?=;:/$~";
  static const char kHex[] = "0123456789ABCDEF";
  // The bytes must be unsigned: isalnum is undefined for negative values, and c >> 4 has to stay
  // within 0 to 15 to index kHex. A blank, 0x20, becomes "%20".
  for (unsigned char c : s) {
    // strchr also finds the terminating zero of kSafe, so without the c != 0 test a zero byte
    // would be copied as it is instead of becoming "%00".
    if (std::isalnum(c) || (c != 0 && std::strchr(kSafe, c))) {
      out += static_cast<char>(c);
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '\'') {
      out += "&#x27;";
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// Starts a new line unless the output is empty or already at one, so neighbouring blocks can both
// ask for a break without producing a blank line.
void cr(std::string& out) {
  if (!out.empty() && out.back() != '\n') out += '\n';
}

// Flattens a subtree to escaped text for an alt attribute, where tags cannot stand. Emphasis or
// links inside add just their text, and both kinds of break become a blank. An explicit stack
// replaces recursion here.
void plainText(std::string& out, const MdNode& node) {
  std::vector<const MdNode*> stack{&node};
  while (!stack.empty()) {
    const MdNode* n = stack.back();
    stack.pop_back();
    switch (n->kind) {
      case K::mdText:
      case K::mdCodeSpan:
      case K::mdHtmlInline:
        escapeHtml(out, n->literal);
        // Inside the switch, continue moves on to the next loop round, so a leaf's children are
        // not pushed; a container leaves by break and reaches the push below.
        continue;
      case K::mdSoftBreak:
      case K::mdHardBreak:
        out += ' ';
        continue;
      default:
        break;
    }
    for (const MdNode* c = n->lastChild; c; c = c->prev) stack.push_back(c);
  }
}

// Tightness is stored on the list, two levels above the paragraph. A paragraph inside a quote
// inside a tight item has the quote as its parent, so it keeps its <p> tags.
bool tightParagraph(const MdNode& node) {
  const MdNode* item = node.parent;
  return item && item->kind == K::mdListItem && item->parent && item->parent->tight;
}

const char* alignAttribute(MdAlign a) {
  switch (a) {
    case MdAlign::alignLeft:
      return " align=\"left\"";
    case MdAlign::alignCenter:
      return " align=\"center\"";
    case MdAlign::alignRight:
      return " align=\"right\"";
    default:
      return "";
  }
}

// Declared ahead because render and renderChildren call each other.
void render(std::string& out, const MdNode& node);

void renderChildren(std::string& out, const MdNode& node) {
  for (const MdNode* c = node.firstChild.get(); c; c = c->next.get()) render(out, *c);
}

void render(std::string& out, const MdNode& node) {
  switch (node.kind) {
    case K::mdDocument:
      renderChildren(out, node);
      break;
    case K::mdBlockQuote:
      cr(out);
      out += "<blockquote>\n";
      renderChildren(out, node);
      cr(out);
      out += "</blockquote>\n";
      break;
    case K::mdList:
      cr(out);
      if (node.ordered) {
        out += node.start == 1 ? "<ol>\n" : "<ol start=\"" + std::to_string(node.start) + "\">\n";
      } else {
        out += "<ul>\n";
      }
      renderChildren(out, node);
      cr(out);
      out += node.ordered ? "</ol>\n" : "</ul>\n";
      break;
    case K::mdListItem:
      cr(out);
      out += "<li>";
      // A state of 1 is a checked box and 0 an unchecked one; other values, such as the -1 of an
      // ordinary item, write no box.
      if (node.taskState == 1) out += "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> ";
      if (node.taskState == 0) out += "<input type=\"checkbox\" disabled=\"\" /> ";
      renderChildren(out, node);
      out += "</li>\n";
      break;
    case K::mdParagraph:
      if (tightParagraph(node)) {
        renderChildren(out, node);
      } else {
        cr(out);
        out += "<p>";
        renderChildren(out, node);
        out += "</p>\n";
      }
      break;
    case K::mdHeading:
      cr(out);
      out += "<h" + std::to_string(node.level) + ">";
      renderChildren(out, node);
      out += "</h" + std::to_string(node.level) + ">\n";
      break;
    case K::mdThematicBreak:
      cr(out);
      out += "<hr />\n";
      break;
    case K::mdCodeBlock: {
      cr(out);
      // Only the first word of the info string names the language: "cpp x" gives "cpp". Without
      // white space find_first_of returns npos, and substr then takes the whole string.
      const std::string lang = node.info.substr(0, node.info.find_first_of(" \t\n"));
      out += "<pre><code";
      if (!lang.empty()) {
        out += " class=\"language-";
        escapeHtml(out, lang);
        out += "\"";
      }
      out += ">";
      escapeHtml(out, node.literal);
      out += "</code></pre>\n";
      break;
    }
    case K::mdHtmlBlock:
      cr(out);
      out += node.literal;
      cr(out);
      break;
    case K::mdTable: {
      cr(out);
      out += "<table>\n";
      // The body opens at the first row that is not a header, so a table with only a header gets
      // no <tbody> element.
      bool bodyOpen = false;
      for (const MdNode* row = node.firstChild.get(); row; row = row->next.get()) {
        if (row->isHeader) {
          out += "<thead>\n";
        } else if (!bodyOpen) {
          out += "<tbody>\n";
          bodyOpen = true;
        }
        out += "<tr>\n";
        std::size_t col = 0;
        for (const MdNode* cell = row->firstChild.get(); cell; cell = cell->next.get(), ++col) {
          const char* tag = row->isHeader ? "th" : "td";
          // The column number indexes the table's alignments, so a row must not have more cells
          // than the table has alignments.
          out += std::string("<") + tag + alignAttribute(node.alignments[col]) + ">";
          renderChildren(out, *cell);
          out += std::string("</") + tag + ">\n";
        }
        out += "</tr>\n";
        if (row->isHeader) out += "</thead>\n";
      }
      if (bodyOpen) out += "</tbody>\n";
      out += "</table>\n";
      break;
    }
    case K::mdText:
      escapeHtml(out, node.literal);
      break;
    case K::mdSoftBreak:
      out += "\n";
      break;
    case K::mdHardBreak:
      out += "<br />\n";
      break;
    case K::mdCodeSpan:
      out += "<code>";
      escapeHtml(out, node.literal);
      out += "</code>";
      break;
    case K::mdHtmlInline:
      out += node.literal;
      break;
    case K::mdEmphasis:
      out += "<em>";
      renderChildren(out, node);
      out += "</em>";
      break;
    case K::mdStrong:
      out += "<strong>";
      renderChildren(out, node);
      out += "</strong>";
      break;
    case K::mdStrikethrough:
      out += "<del>";
      renderChildren(out, node);
      out += "</del>";
      break;
    case K::mdLink:
      out += "<a href=\"";
      escapeHref(out, node.url);
      out += "\"";
      if (!node.title.empty()) {
        out += " title=\"";
        escapeHtml(out, node.title);
        out += "\"";
      }
      out += ">";
      renderChildren(out, node);
      out += "</a>";
      break;
    case K::mdImage:
      out += "<img src=\"";
      escapeHref(out, node.url);
      out += "\" alt=\"";
      // The image's children become its alt text here and are not rendered as elements.
      plainText(out, node);
      out += "\"";
      if (!node.title.empty()) {
        out += " title=\"";
        escapeHtml(out, node.title);
        out += "\"";
      }
      out += " />";
      break;
    default:
      break;
  }
}

}  // namespace

std::string mdHtml(const MdNode& root) {
  std::string out;
  render(out, root);
  return out;
}

// Runs the reference parser over the same source. The extensions must be registered before they
// can be found by name, and attached before any text is fed.
std::string cmarkHtml(const std::string& markdown, bool gfm) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE);
  const char* names[] = {"table", "strikethrough", "tasklist", "autolink"};
  for (const char* name : names) {
    // The table extension stays attached when gfm is false; the other three are skipped.
    if (!gfm && std::strcmp(name, "table") != 0) continue;
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* doc = cmark_parser_finish(parser);
  // The extension list belongs to the parser, so the parser has to outlive rendering. The returned
  // buffer belongs to the caller, hence the copy into a string before it is freed.
  char* html = cmark_render_html(doc, CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser));
  std::string out(html);
  free(html);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  return out;
}

// For example "<p>a \n b</p>\n" becomes "<p>a b</p>". Blanks beside inline tags go as well, so
// both sides of a comparison must pass through here.
std::string normalizeHtml(const std::string& html) {
  // Collapse white space runs, drop white space next to tags and at line ends, as the
  // specification's test runner compares.
  std::string out;
  std::size_t i = 0;
  while (i < html.size()) {
    if (html.compare(i, 4, "<pre") == 0) {
      // Code keeps its white space.
      const std::size_t end = html.find("</pre>", i);
      // The 6 is the length of "</pre>", which is copied with the code. Without a closing tag the
      // rest of the input is copied unchanged.
      const std::size_t stop = end == std::string::npos ? html.size() : end + 6;
      out.append(html, i, stop - i);
      i = stop;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(html[i]))) {
      std::size_t j = i;
      while (j < html.size() && std::isspace(static_cast<unsigned char>(html[j]))) ++j;
      const bool afterTag = !out.empty() && out.back() == '>';
      const bool beforeTag = j < html.size() && html[j] == '<';
      // A run becomes one blank only between two pieces of text; at the start, at the end or
      // beside a tag it vanishes.
      if (!afterTag && !beforeTag && j < html.size() && !out.empty()) out += ' ';
      i = j;
      continue;
    }
    out += html[i++];
  }
  return out;
}

}  // namespace torlen::test
