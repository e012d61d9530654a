// The heading, box and link passes over one chapter.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "help/book/book_steps.h"

namespace torlen {

namespace {

constexpr std::string_view kBoxOpener = "<!--torlen-box ";
constexpr std::string_view kBoxCloser = "<!--torlen-box-end-->";

std::string_view trimLeft(std::string_view text) {
  const std::string_view both = trimUnicodeSpace(text);
  return text.substr(both.data() - text.data());
}

std::string_view trimRight(std::string_view text) {
  const std::string_view both = trimUnicodeSpace(text);
  if (both.empty()) return {};
  return text.substr(0, both.data() - text.data() + both.size());
}

bool isAsciiSpace(char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// Calls visit with each line of the text, split at "\r\n", "\n" or "\r"; a trailing line end
// leaves an empty last line.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
  // The next line feed is searched once and kept until passed; a carriage return is looked for
  // only before it, so text with either kind of line end is read once.
  std::size_t start = 0;
  std::size_t feed = std::min(text.find('\n'), text.size());
  while (true) {
    if (feed < start) feed = std::min(text.find('\n', start), text.size());
    const std::size_t end = std::min(text.substr(0, feed).find('\r', start), feed);
    if (end == text.size()) break;
    visit(text.substr(start, end - start));
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  visit(text.substr(start));
}

// Lines joined by line feeds as they are added.
struct LineJoiner {
  std::string text;
  bool any = false;
  void add(std::string_view line) {
    if (any) text += '\n';
    any = true;
    text += line;
  }
};

// The first byte of the line after its leading ASCII white space, or 0 for a blank line. The
// passes look at lines led by '#', '`', '~' or ':' only; a line led by any other ASCII byte is
// none of theirs whatever Unicode white space could follow, so the full reading is skipped.
unsigned char leadByte(std::string_view line) {
  for (const char c : line)
    if (c != ' ' && (c < '\t' || c > '\r')) return static_cast<unsigned char>(c);
  return 0;
}

bool mayBeMarked(std::string_view line, std::string_view leads) {
  const unsigned char lead = leadByte(line);
  return lead >= 0x80 ||
         (lead != 0 && leads.find(static_cast<char>(lead)) != std::string_view::npos);
}

// An opener's kind and title: the inner text runs from the 16th character to before the last
// three. A hand-written comment too short for that is an opener of the empty kind.
RichBox openerBox(std::string_view marker, std::int64_t first) {
  const std::u32string chars = decodeUtf8(marker);
  std::string inner;
  if (chars.size() >= kBoxOpener.size() + 3)
    inner = encodeUtf8(
        std::u32string_view(chars).substr(kBoxOpener.size(), chars.size() - kBoxOpener.size() - 3));
  const std::string_view stripped = trimUnicodeSpace(inner);
  const std::size_t space = stripped.find(' ');
  std::string_view kind = stripped;
  std::string_view title;
  if (space != std::string_view::npos) {
    kind = stripped.substr(0, space);
    title = trimUnicodeSpace(stripped.substr(space + 1));
  }
  return RichBox{first, first - 1, std::string(title), helpBoxStyle(kind)};
}

}  // namespace

std::vector<std::string_view> splitHelpLines(std::string_view text) {
  std::vector<std::string_view> lines;
  forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

std::string richPlainText(const RichText& text) {
  // The leading run of ASCII, usually the whole text, is one byte per character.
  std::string out(text.size(), '\0');
  char* bytes = out.data();
  const RichChar* chars = text.data();
  std::size_t ascii = 0;
  while (ascii < text.size() && chars[ascii].rune >= 0 && chars[ascii].rune < 0x80) {
    bytes[ascii] = static_cast<char>(chars[ascii].rune);
    ++ascii;
  }
  out.resize(ascii);
  for (std::size_t i = ascii; i < text.size(); ++i) {
    const std::int32_t rune = text[i].rune;
    if (rune >= 0 && rune < 0x80)
      out += static_cast<char>(rune);
    else if (rune != richImageRune)
      appendUtf8(out, static_cast<char32_t>(rune));
  }
  return out;
}

bool isFenceLine(std::string_view line) {
  const std::string_view stripped = trimUnicodeSpace(line);
  return stripped.starts_with("```") || stripped.starts_with("~~~");
}

bool isHeadingLine(std::string_view line) {
  const std::string_view rest = trimLeft(line);
  if (line.size() - rest.size() > 3 || !rest.starts_with('#')) return false;
  const std::size_t run = std::min(rest.find_first_not_of('#'), rest.size());
  if (run > 6) return false;
  return run == rest.size() || rest[run] == ' ' || rest[run] == '\t';
}

HeadingAttrs parseHeadingAttrs(std::string_view line) {
  HeadingAttrs out{std::string(line), {}};
  const std::string_view body = trimRight(line);
  if (!body.ends_with('}')) return out;
  const std::size_t open = body.rfind('{');
  if (open == std::string_view::npos) return out;
  const std::string_view attrs = trimUnicodeSpace(body.substr(open + 1, body.size() - open - 2));
  if (!attrs.starts_with('#')) return out;
  std::size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && isAsciiSpace(attrs[i])) ++i;
    std::size_t end = i;
    while (end < attrs.size() && !isAsciiSpace(attrs[end])) ++end;
    const std::string_view word = attrs.substr(i, end - i);
    if (word.size() > 1 && word[0] == '#') out.ids.emplace_back(word.substr(1));
    i = end;
  }
  if (!out.ids.empty()) out.line = std::string(trimRight(body.substr(0, open)));
  return out;
}

HeadingIds extractHeadingIds(std::string_view markdown) {
  HeadingIds out;
  LineJoiner text;
  text.text.reserve(markdown.size());
  bool inFence = false;
  forEachLine(markdown, [&](std::string_view line) {
    if (!mayBeMarked(line, "#`~")) {
      text.add(line);
    } else if (isFenceLine(line)) {
      inFence = !inFence;
      text.add(line);
    } else if (inFence || !isHeadingLine(line)) {
      text.add(line);
    } else {
      HeadingAttrs attrs = parseHeadingAttrs(line);
      text.add(attrs.line);
      out.headingLines.push_back(std::move(attrs.line));
      out.idLists.push_back(std::move(attrs.ids));
    }
  });
  out.text = std::move(text.text);
  return out;
}

std::string headingLineTitle(std::string_view line) {
  std::string_view text = trimUnicodeSpace(line);
  text = trimUnicodeSpace(text.substr(std::min(text.find_first_not_of('#'), text.size())));
  // A closing run of '#' counts only after a space, or as the whole text.
  const std::size_t run = text.find_last_not_of('#');
  if (run == std::string_view::npos)
    text = {};
  else if (run + 1 < text.size() && (text[run] == ' ' || text[run] == '\t'))
    text = trimUnicodeSpace(text.substr(0, run));
  const RichDocRef doc = richDocFromMarkdown("# " + std::string(text));
  if (doc->blocks.empty() || doc->blocks[0]->kind != RichBlockKind::rbHeading) return {};
  return std::string(trimUnicodeSpace(richPlainText(doc->blocks[0]->text)));
}

std::string markHelpBoxes(std::string_view markdown) {
  LineJoiner out;
  out.text.reserve(markdown.size() + markdown.size() / 16);
  forEachLine(markdown, [&](std::string_view line) {
    const std::string_view stripped = mayBeMarked(line, ":") ? trimUnicodeSpace(line) : "";
    if (stripped == ":::") {
      out.add("");
      out.add(kBoxCloser);
      out.add("");
    } else if (stripped.starts_with(":::")) {
      out.add("");
      out.add(std::string(kBoxOpener) + std::string(trimUnicodeSpace(stripped.substr(3))) + "-->");
      out.add("");
    } else {
      out.add(line);
    }
  });
  return std::move(out.text);
}

HelpBoxes convertHelpBoxes(std::string_view markdown) {
  HelpBoxes out{richDocFromMarkdown(markHelpBoxes(markdown)), {}};
  std::vector<RichBlockRef> kept;
  std::vector<std::size_t> open;
  for (RichBlockRef& block : out.doc->blocks) {
    if (block->kind == RichBlockKind::rbHtml) {
      const std::string text = richPlainText(block->text);
      const std::string_view marker = trimUnicodeSpace(text);
      const auto count = static_cast<std::int64_t>(kept.size());
      if (marker.starts_with(kBoxOpener)) {
        open.push_back(out.boxes.size());
        out.boxes.push_back(openerBox(marker, count));
        continue;
      }
      if (marker == kBoxCloser) {
        if (!open.empty()) {
          out.boxes[open.back()].last = count - 1;
          open.pop_back();
        }
        continue;
      }
    }
    kept.push_back(std::move(block));
  }
  for (std::size_t index : open) out.boxes[index].last = static_cast<std::int64_t>(kept.size()) - 1;
  out.doc->blocks = std::move(kept);
  std::erase_if(out.boxes, [](const RichBox& box) { return box.last < box.first; });
  return out;
}

std::uint8_t helpBoxStyle(std::string_view kind) {
  std::string lower(kind);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "danger" || lower == "warning" || lower == "experimental" ? kHelpBoxWarning
                                                                            : kHelpBoxPlain;
}

std::string helpLinkTarget(std::string_view target) {
  if (target.find("://") != std::string_view::npos || target.starts_with('#') ||
      target.starts_with("mailto:") || target.starts_with("help:"))
    return std::string(target);
  if (target.starts_with("./")) target.remove_prefix(2);
  return "help:" + std::string(target);
}

}  // namespace torlen
