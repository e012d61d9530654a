/*
 * Builds links and images when their closing bracket is reached. An opening bracket goes into the
 * tree as text and onto a bracket stack, together with the delimiter stack's top at that moment.
 * The ']' takes the newest bracket and tries an inline target, then a reference; on success the
 * nodes after the opening text move into the new link and their emphasis is settled. On failure
 * the ']' becomes text and both brackets stay literal. Either way the bracket leaves the stack.
 */
#include "richtext/markdown/markdown_steps.h"

namespace torlen {

namespace {

using K = MdNodeKind;

std::size_t skipSpacesAndOneFeed(std::string_view s, std::size_t p) {
  while (p < s.size() && isMdSpaceOrTab(s[p])) ++p;
  if (p < s.size() && s[p] == '\n') {
    ++p;
    while (p < s.size() && isMdSpaceOrTab(s[p])) ++p;
  }
  return p;
}

// The stack must not be empty. The entry itself stays in the pool, so pointers to it remain
// usable.
void popBracket(MdInlineParser& p) { p.brackets = p.brackets->previous; }

struct LinkTarget {
  std::string url;
  std::string title;
};

// The inline form "(destination title)" after the ']'; moves pos past it when it matches.
std::optional<LinkTarget> inlineTarget(MdInlineParser& p, std::size_t a) {
  const std::string_view s = p.input;
  if (a >= s.size() || s[a] != '(') return std::nullopt;
  std::size_t at = skipSpacesAndOneFeed(s, a + 1);
  MdScanned destination = scanLinkDestination(s, at, &p.memo);
  // Zero is a valid length here, which is how [a]() gets an empty address.
  if (destination.used < 0) return std::nullopt;
  at += static_cast<std::size_t>(destination.used);
  const std::size_t q = skipSpacesAndOneFeed(s, at);
  std::string title;
  // A title needs whitespace before it: in [a](<b>"c") none is found, the quote is not a ')', and
  // the inline form fails.
  if (q > at) {
    MdScanned scanned = scanLinkTitle(s, q, &p.memo);
    if (scanned.used > 0) {
      title = std::move(scanned.text);
      at = q + static_cast<std::size_t>(scanned.used);
    } else {
      at = q;
    }
  }
  at = skipSpacesAndOneFeed(s, at);
  if (at >= s.size() || s[at] != ')') return std::nullopt;
  p.pos = at + 1;
  return LinkTarget{std::move(destination.text), std::move(title)};
}

// The budget is tested before the cost is taken off, so one lookup may push it below zero. After
// that each lookup fails and the brackets stay as text.
std::optional<LinkTarget> lookupReference(MdInlineParser& p, std::string_view label) {
  // Nothing longer than a label's limit is a label, so long link texts are never folded.
  if (label.empty() || label.size() > static_cast<std::size_t>(kMdMaxLabelBytes)) {
    return std::nullopt;
  }
  if (!p.refMap) return std::nullopt;
  const auto it = p.refMap->find(foldLinkLabel(label));
  if (it == p.refMap->end()) return std::nullopt;
  if (p.referenceBudget) {
    // One long definition used many times must not multiply into the tree without bound.
    if (*p.referenceBudget < 0) return std::nullopt;
    *p.referenceBudget -=
        static_cast<std::int64_t>(it->second.url.size() + it->second.title.size());
  }
  // Copies both strings, so the definition stays whole for its next use.
  return LinkTarget{it->second.url, it->second.title};
}

}  // namespace

void pushMdBracket(MdInlineParser& p, MdNode* textNode, std::int64_t position, bool image) {
  // Tells the older bracket that another one opened inside it. Its text can then no longer serve
  // as a label, which may not contain brackets.
  if (p.brackets) p.brackets->bracketAfter = true;
  MdBracket& b = p.bracketPool.emplace_back();
  b.textNode = textNode;
  b.previous = p.brackets;
  // The bottom for processEmphasis later: entries above it were pushed after this bracket.
  b.previousDelimiter = p.delimiters;
  b.position = position;
  b.image = image;
  p.brackets = &b;
}

void handleMdOpenBracket(MdInlineParser& p, MdNode& container) {
  const std::size_t at = p.pos++;
  MdNodeRef text = newMdText("[");
  MdNode* raw = text.get();
  appendMdChild(container, std::move(text));
  pushMdBracket(p, raw, static_cast<std::int64_t>(at), false);
}

void handleMdBang(MdInlineParser& p, MdNode& container) {
  ++p.pos;
  if (peekMdChar(p) == '[') {
    // The position of the '[' and not of the '!', so that the content starts at position + 1 for
    // links and images alike.
    const std::size_t at = p.pos++;
    MdNodeRef text = newMdText("![");
    MdNode* raw = text.get();
    appendMdChild(container, std::move(text));
    pushMdBracket(p, raw, static_cast<std::int64_t>(at), true);
  } else {
    appendMdChild(container, newMdText("!"));
  }
}

void handleMdCloseBracket(MdInlineParser& p, MdNode& container) {
  const std::size_t c = p.pos;
  const std::size_t a = c + 1;
  p.pos = a;
  MdBracket* bracket = p.brackets;
  if (!bracket) {
    appendMdChild(container, newMdText("]"));
    return;
  }
  // An inactive bracket encloses a finished link, and links do not nest. In [a [b](u) c](v) the
  // outer pair stays text.
  if (!bracket->active) {
    appendMdChild(container, newMdText("]"));
    popBracket(p);
    return;
  }
  const std::string_view s = p.input;
  const std::size_t textStart = static_cast<std::size_t>(bracket->position) + 1;
  // Taken from the source and not from the parsed nodes, because reference labels are compared as
  // written.
  const std::string_view linkText = s.substr(textStart, c - textStart);
  std::optional<LinkTarget> target = inlineTarget(p, a);
  if (!target) {
    p.pos = a;
    if (s.substr(a, 2) == "[]") {
      p.pos = a + 2;
      if (!bracket->bracketAfter) target = lookupReference(p, linkText);
    } else {
      const std::int64_t n = scanLinkLabel(s, a);
      // In [text][label] an undefined label does not fall back to the text as label. The first
      // pair stays literal and [label] is then parsed on its own.
      if (n >= 3) {
        p.pos = a + static_cast<std::size_t>(n);
        target = lookupReference(p, s.substr(a + 1, static_cast<std::size_t>(n) - 2));
      } else if (n == 0 && !bracket->bracketAfter) {
        target = lookupReference(p, linkText);
      }
    }
    // Gives back what a failed reference form had consumed, so the following brackets are read
    // again.
    if (!target) p.pos = a;
  }
  if (!target) {
    appendMdChild(container, newMdText("]"));
    popBracket(p);
    return;
  }
  MdNodeRef link = newMdNode(bracket->image ? K::mdImage : K::mdLink);
  link->open = false;
  link->url = std::move(target->url);
  link->title = std::move(target->title);
  MdNode* opener = bracket->textNode;
  // The ']' was not appended, so the container's last child ends the link's content. With [](u)
  // nothing follows the opener and there is nothing to move.
  if (opener->next) moveMdSiblingsInto(opener->next.get(), container.lastChild, *link);
  appendMdChild(container, std::move(link));
  // Marks inside the link must not pair with marks outside: in *a [b*](u) the second asterisk
  // finds no opener above the bottom and stays text.
  processEmphasis(p, bracket->previousDelimiter);
  const bool image = bracket->image;
  popBracket(p);
  // Has to follow the move above, which finds the content through the opener's next pointer.
  unlinkMdNode(*opener);
  if (!image) {
    // Older link brackets go inactive; once one already is, every older one is too.
    for (MdBracket* b = p.brackets; b; b = b->previous) {
      // Image brackets stay active, since an image description may contain a link.
      if (b->image) continue;
      if (!b->active) break;
      b->active = false;
    }
  }
}

}  // namespace torlen
