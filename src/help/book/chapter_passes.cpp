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

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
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
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string richPlainText(const RichText& text) {
  std::string out;
  for (const RichChar& c : text)
    if (c.rune != richImageRune) appendUtf8(out, static_cast<char32_t>(c.rune));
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
  std::vector<std::string> lines;
  bool inFence = false;
  for (std::string_view line : splitHelpLines(markdown)) {
    if (isFenceLine(line)) {
      inFence = !inFence;
      lines.emplace_back(line);
    } else if (inFence || !isHeadingLine(line)) {
      lines.emplace_back(line);
    } else {
      HeadingAttrs attrs = parseHeadingAttrs(line);
      lines.push_back(attrs.line);
      out.headingLines.push_back(std::move(attrs.line));
      out.idLists.push_back(std::move(attrs.ids));
    }
  }
  out.text = joinLines(lines);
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
  std::vector<std::string> lines;
  for (std::string_view line : splitHelpLines(markdown)) {
    const std::string_view stripped = trimUnicodeSpace(line);
    if (stripped == ":::") {
      lines.insert(lines.end(), {"", std::string(kBoxCloser), ""});
    } else if (stripped.starts_with(":::")) {
      const std::string_view rest = trimUnicodeSpace(stripped.substr(3));
      lines.insert(lines.end(), {"", std::string(kBoxOpener) + std::string(rest) + "-->", ""});
    } else {
      lines.emplace_back(line);
    }
  }
  return joinLines(lines);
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
