/*
 * Flattens a parsed Markdown tree into a list of rich-text blocks. The nesting survives as data on
 * each block: its quote depth and the path of list levels around it, where a continued flag marks
 * a level whose item has already begun. appendRichBlocks recurses through the block structure and
 * hands paragraphs, headings and table cells to flattenInlines, which turns inline nodes into
 * characters that each carry a style and a link number. Links and pictures are added to the
 * document's link table on the way, and characters refer to them by number.
 */
#include <string>
#include <utility>
#include <vector>

#include "richtext/richdoc/richdoc.h"
#include "richtext/richdoc/richdoc_steps.h"

namespace torlen {
namespace {

struct BlockContext {
  std::int64_t quoteDepth = 0;
  std::vector<ListLevel> listPath;
};

RichBlockRef newRichBlock(RichBlockKind kind, const BlockContext& context) {
  auto block = std::make_shared<RichBlock>();
  block->kind = kind;
  block->quoteDepth = context.quoteDepth;
  block->listPath = context.listPath;
  return block;
}

// orderedListNumbers advances a count only where the innermost level is not continued, so this
// keeps the later blocks of an item from being numbered as new items.
void markContinued(std::vector<ListLevel>& path) {
  for (ListLevel& level : path) level.continued = true;
}

std::string asciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void appendText(RichText& target, std::string_view utf8, RichStyle style, std::int64_t link) {
  appendRichChars(target, utf8, style, link);
}

// At least the number of characters the container's inlines give: a character per byte of text,
// one per break or picture.
std::size_t inlineTextBound(const MdNode& container) {
  std::size_t bound = 0;
  std::vector<const MdNode*> pending{container.firstChild.get()};
  while (!pending.empty()) {
    const MdNode* node = pending.back();
    pending.pop_back();
    for (; node; node = node->next.get()) {
      // The extra one covers breaks, pictures and links without text, which produce a character
      // though their literal may be empty. Text inside a picture is counted too, although it ends
      // up in the link table, so the sum is an upper bound.
      bound += node->literal.size() + 1;
      if (node->firstChild) pending.push_back(node->firstChild.get());
    }
  }
  return bound;
}

// Inline trees nest as deep as the input's delimiters, so the walk keeps its own stack of
// containers, each with its running style and its link. A style never leaves its container.
void flattenInlines(RichDoc& doc, const MdNode& container, RichStyle style, std::int64_t link,
                    RichText& target) {
  // One allocation for the whole text: growing it character by character would move it over
  // and over.
  if (target.empty()) target.reserve(inlineTextBound(container));
  struct Frame {
    const MdNode* next;
    RichStyle style;
    std::int64_t link;
  };
  std::vector<Frame> stack{{container.firstChild.get(), style, link}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const MdNode* node = frame.next;
    if (!node) {
      stack.pop_back();
      continue;
    }
    // The frame is advanced, and its style and link copied, before the switch: a push there may
    // reallocate the stack and leave the frame reference dangling.
    frame.next = node->next.get();
    const RichStyle s = frame.style;
    const std::int64_t l = frame.link;
    switch (node->kind) {
      case MdNodeKind::mdText:
        appendText(target, node->literal, s, l);
        break;
      case MdNodeKind::mdSoftBreak:
        target.push_back(RichChar{' ', s, l});
        break;
      case MdNodeKind::mdHardBreak:
        target.push_back(RichChar{'\n', s, l});
        break;
      case MdNodeKind::mdCodeSpan:
        appendText(target, node->literal, static_cast<RichStyle>(s | rsCode), l);
        break;
      case MdNodeKind::mdEmphasis:
        stack.push_back({node->firstChild.get(), static_cast<RichStyle>(s | rsItalic), l});
        break;
      case MdNodeKind::mdStrong:
        stack.push_back({node->firstChild.get(), static_cast<RichStyle>(s | rsBold), l});
        break;
      case MdNodeKind::mdStrikethrough:
        stack.push_back({node->firstChild.get(), static_cast<RichStyle>(s | rsStrike), l});
        break;
      case MdNodeKind::mdLink: {
        const std::int64_t number = addRichLink(doc, RichLink{node->url, node->title, 0, {}});
        // A link without text keeps its place as one object character.
        if (!node->firstChild) target.push_back(RichChar{richImageRune, s, number});
        stack.push_back({node->firstChild.get(), s, number});
        break;
      }
      // The children become the picture's alternative text and are not walked. The character
      // carries the picture's own number, so the surrounding link is kept in the table entry
      // instead. For "[![a](p)](u)" at the start of a document, the link gets number 1, and the
      // picture gets number 2 with 1 stored as its link.
      case MdNodeKind::mdImage: {
        const std::int64_t number =
            addRichLink(doc, RichLink{node->url, node->title, 1, mdPlainText(*node), l});
        target.push_back(RichChar{richImageRune, s, number});
        break;
      }
      case MdNodeKind::mdHtmlInline: {
        // Style tags change the frame rather than the local copy, so they act on the siblings that
        // follow: in "x<b>y</b>z" only y is bold. The whole tag has to match, so one with
        // attributes, such as "<b class=x>", is kept as visible text in the HTML style.
        const std::string tag = asciiLower(node->literal);
        if (tag == "<b>" || tag == "<strong>")
          frame.style = static_cast<RichStyle>(frame.style | rsBold);
        else if (tag == "</b>" || tag == "</strong>")
          frame.style = static_cast<RichStyle>(frame.style & ~rsBold);
        else if (tag == "<i>" || tag == "<em>")
          frame.style = static_cast<RichStyle>(frame.style | rsItalic);
        else if (tag == "</i>" || tag == "</em>")
          frame.style = static_cast<RichStyle>(frame.style & ~rsItalic);
        else if (tag == "<s>" || tag == "<del>" || tag == "<strike>")
          frame.style = static_cast<RichStyle>(frame.style | rsStrike);
        else if (tag == "</s>" || tag == "</del>" || tag == "</strike>")
          frame.style = static_cast<RichStyle>(frame.style & ~rsStrike);
        else if (tag == "<br>" || tag == "<br/>" || tag == "<br />")
          target.push_back(RichChar{'\n', s, l});
        else
          appendText(target, node->literal, static_cast<RichStyle>(s | rsHtml), l);
        break;
      }
      default:
        break;
    }
  }
}

void appendRichBlocks(RichDoc& doc, const MdNode& node, std::int64_t quoteDepth,
                      const std::vector<ListLevel>& listPath) {
  // The path is copied, so marks made in this call do not reach the caller. Each loop below
  // therefore marks its own path after a child returns.
  BlockContext context{quoteDepth, listPath};
  auto append = [&](RichBlockRef block) { doc.blocks.push_back(std::move(block)); };
  switch (node.kind) {
    case MdNodeKind::mdDocument:
      for (const MdNode* c = node.firstChild.get(); c; c = c->next.get())
        appendRichBlocks(doc, *c, context.quoteDepth, context.listPath);
      break;
    case MdNodeKind::mdBlockQuote:
      // An empty quote still gives one empty paragraph, as no other block would carry its depth.
      if (!node.firstChild) {
        append(newRichBlock(RichBlockKind::rbParagraph, {quoteDepth + 1, context.listPath}));
        break;
      }
      for (const MdNode* c = node.firstChild.get(); c; c = c->next.get()) {
        appendRichBlocks(doc, *c, context.quoteDepth + 1, context.listPath);
        // When the quote lies inside a list item, its first block has already begun that item, so
        // the following ones only continue it.
        markContinued(context.listPath);
      }
      break;
    case MdNodeKind::mdList: {
      bool first = true;
      for (const MdNode* item = node.firstChild.get(); item; item = item->next.get()) {
        ListLevel level;
        if (item->taskState == 0 || item->taskState == 1) {
          level.kind = ListKind::lkTask;
          level.checked = item->taskState == 1;
        } else {
          level.kind = node.ordered ? ListKind::lkOrdered : ListKind::lkBullet;
        }
        // Only the first item carries a start. orderedListNumbers reads 0 as "count on", so a list
        // that really begins at 0 is stored as -1. A list beginning at 5 stores 5 on its first
        // item, and the second is counted on to 6.
        if (first && node.ordered) level.start = node.start == 0 ? -1 : node.start;
        first = false;
        std::vector<ListLevel> itemPath = context.listPath;
        itemPath.push_back(level);
        // An item without content becomes an empty paragraph; without it the item would vanish and
        // later numbers would shift.
        if (!item->firstChild) {
          append(newRichBlock(RichBlockKind::rbParagraph, {context.quoteDepth, itemPath}));
        } else {
          for (const MdNode* c = item->firstChild.get(); c; c = c->next.get()) {
            appendRichBlocks(doc, *c, context.quoteDepth, itemPath);
            // The second and later blocks of an item show no new marker and keep its number.
            markContinued(itemPath);
          }
        }
        // The levels around this list have begun with its first item, so its later items must not
        // begin them again.
        markContinued(context.listPath);
      }
      break;
    }
    case MdNodeKind::mdParagraph: {
      RichBlockRef block = newRichBlock(RichBlockKind::rbParagraph, context);
      flattenInlines(doc, node, 0, 0, block->text);
      append(std::move(block));
      break;
    }
    case MdNodeKind::mdHeading: {
      RichBlockRef block = newRichBlock(RichBlockKind::rbHeading, context);
      block->level = node.level;
      flattenInlines(doc, node, 0, 0, block->text);
      append(std::move(block));
      break;
    }
    case MdNodeKind::mdThematicBreak:
      append(newRichBlock(RichBlockKind::rbRule, context));
      break;
    case MdNodeKind::mdCodeBlock: {
      RichBlockRef block = newRichBlock(RichBlockKind::rbCodeBlock, context);
      block->info = node.info;
      std::string_view literal = node.literal;
      // Recorded before the newline is cut, because a code block with no lines and one with a
      // single empty line ("\n") both end up with empty text.
      block->noLines = literal.empty();
      // Drops only the newline that ends the last line; "a\n\n" becomes "a\n" and keeps its empty
      // last line.
      if (!literal.empty() && literal.back() == '\n') literal.remove_suffix(1);
      block->text = richTextFromString(literal, 0, 0);
      append(std::move(block));
      break;
    }
    case MdNodeKind::mdHtmlBlock: {
      RichBlockRef block = newRichBlock(RichBlockKind::rbHtml, context);
      block->text = richTextFromString(node.literal, 0, 0);
      append(std::move(block));
      break;
    }
    case MdNodeKind::mdTable: {
      RichBlockRef block = newRichBlock(RichBlockKind::rbTable, context);
      block->aligns = node.alignments;
      for (const MdNode* row = node.firstChild.get(); row; row = row->next.get()) {
        RichRow cells;
        for (const MdNode* cell = row->firstChild.get(); cell; cell = cell->next.get()) {
          RichText text;
          flattenInlines(doc, *cell, 0, 0, text);
          cells.push_back(std::move(text));
        }
        block->rows.push_back(std::move(cells));
      }
      append(std::move(block));
      break;
    }
    default:
      break;
  }
}

}  // namespace

RichDocRef richDocFromMarkdown(std::string_view markdown) {
  auto doc = std::make_shared<RichDoc>();
  {
    // The inner scope lets go of the syntax tree as soon as its blocks have been made.
    const MdNodeRef root = parseMarkdown(markdown, true);
    appendRichBlocks(*doc, *root, 0, {});
  }
  // Input that gives no blocks, such as an empty string, still yields one default block, so
  // position 0 exists in every result.
  if (doc->blocks.empty()) doc->blocks.push_back(std::make_shared<RichBlock>());
  return doc;
}

}  // namespace torlen
